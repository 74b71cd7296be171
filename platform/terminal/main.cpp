// The terminal host's start: the host options of the command line, the
// checks that must pass before anything is drawn, then the program. This
// file owns the command line and the start; the end is end.cpp's, run at
// exit too.
//
// Host options come first (`--drive X=PATH`, `--help`, `--version`, `--`);
// everything from the first other word on is the program's own parameters.
// Every line said here goes out as console.cpp writes the program's own: a
// word of the command line shown in it cannot reach the terminal raw.
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "platform/common/installed.h"
#include "platform/common/posix.h"
#include "platform/platform.h"
#include "platform/terminal/terminal.h"

namespace {

struct DriveOption {
    char letter = 0;
    std::string path;
};

struct HostState {
    std::string name = "bexlor";  // for messages
    std::vector<std::string> parameters;
    std::vector<DriveOption> drives;
    std::string programFile;
};

HostState host;

constexpr int usageError = 2;

constexpr std::string_view usageText[] = {
    "View and edit the 512-byte sectors of a file, disk image or block device.",
    "",
    "  --drive X=PATH  drive letter X is the disk image or block device PATH",
    "                  (may be given for several letters)",
    "  -h, --help      show this help and exit",
    "  --version       show the version and exit",
    "  --              end of the options; what follows is for the program",
    "  /I              change the colours and switches only",
    "  /B              use the black-and-white colours",
    "",
    "Alt-1 ... Alt-9, Alt-0 act as F1 ... F10, and Alt-$, Alt-&, Alt-* as",
    "Shift-F4, Shift-F7, Shift-F8, for terminals that keep their F-keys.",
    "The keys, the settings, the exit codes: man bexlor",
};

void printUsage()
{
    termhost::writeConsoleLine(stdout, "Usage: " + host.name + " [--drive X=PATH]... [--] [/I | [FILE | X:] [/B]]");
    for (std::string_view line : usageText) termhost::writeConsoleLine(stdout, line);
}

[[noreturn]] void refuse(const std::string& message)
{
    termhost::writeConsoleLine(stderr, host.name + ": " + message);
    std::exit(usageError);
}

// "X=PATH" with X a letter; anything else is refused before anything runs.
DriveOption parseDrive(const std::string& text)
{
    const bool letter = text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == '=';
    if (!letter) refuse("--drive wants X=PATH, a drive letter and a path: \"" + text + "\"");
    return DriveOption{static_cast<char>(std::toupper(static_cast<unsigned char>(text[0]))), text.substr(2)};
}

void parseCommandLine(int argc, char** argv)
{
    int i = 1;
    for (; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--") {
            ++i;
            break;
        }
        if (word == "-h" || word == "--help") {
            printUsage();
            std::exit(0);
        }
        if (word == "--version") {
            termhost::writeConsoleLine(stdout, host.name + " " + BEXLOR_VERSION);
            std::exit(0);
        }
        if (word == "--drive") {
            if (i + 1 >= argc) refuse("--drive wants X=PATH");
            host.drives.push_back(parseDrive(argv[++i]));
        } else if (word.rfind("--drive=", 0) == 0) {
            host.drives.push_back(parseDrive(word.substr(8)));
        } else if (word.rfind("--", 0) == 0) {
            refuse("unknown option \"" + word + "\" (try --help)");
        } else {
            break;
        }
    }
    for (; i < argc; ++i) host.parameters.emplace_back(argv[i]);
}

void mapDrives()
{
    for (const DriveOption& drive : host.drives) {
        const IoResult result = posixMapDrive(drive.letter, drive.path);
        if (result != ioOk)
            refuse(std::string("drive ") + drive.letter + ": \"" + drive.path +
                   "\": " + std::string(resultWords(result, ResultVoice::driveOption)));
    }
}

// Resolved once: after a settings update renames a new file over the
// program, /proc/self/exe names the old, deleted one.
std::string resolveProgramFile(const char* argv0)
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0) return std::string(path, static_cast<std::size_t>(length));
    char* resolved = realpath(argv0, nullptr);
    if (resolved == nullptr) return argv0;
    std::string result = resolved;
    std::free(resolved);
    return result;
}

}  // namespace

// --------------------------------------------------- program environment

std::string dosProgramFileName() { return host.programFile; }

// The install's bin folder comes from the build (cmake/install.cmake).
bool programIsInstalled()
{
    static const bool installed = posixRunsFrom(host.programFile, BEXLOR_INSTALL_BINDIR);
    return installed;
}

std::string userSettingsFileName()
{
    return posixUserSettingsFile(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}
int commandLineCount() { return static_cast<int>(host.parameters.size()); }

std::string commandLineParameter(int index)
{
    if (index < 1 || index > commandLineCount()) return {};
    return host.parameters[static_cast<std::size_t>(index - 1)];
}

int main(int argc, char** argv)
{
    if (argc > 0 && argv[0] != nullptr) {
        const char* slash = std::strrchr(argv[0], '/');
        host.name = slash != nullptr ? slash + 1 : argv[0];
    }
    parseCommandLine(argc, argv);
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) refuse("standard input and output must be a terminal");
    const char* why = nullptr;
    if (!termhost::terminalTypeKnown(why)) refuse(why);
    mapDrives();
    host.programFile = resolveProgramFile(argc > 0 ? argv[0] : "bexlor");
    termhost::installSignalHandlers();
    std::atexit(termhost::leaveForShell);
    programMain();
    endProgram(0);
}
