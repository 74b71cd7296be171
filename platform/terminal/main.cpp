// The terminal host's start: the host options of the command line, the
// checks that must pass before anything is drawn, then the program. This
// file owns the command line and the start; the end is end.cpp's, run at
// exit too.
//
// Host options come first, as getopt_long reads them (`--drive X=PATH`,
// `-R`, `-s N`, `-o N`, `--help`, `--version`, `--`); everything from the
// first other word on is the program's own parameters.
// Every line said here goes out as console.cpp writes the program's own: a
// word of the command line shown in it cannot reach the terminal raw.
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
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
    StartRequest start;
};

HostState host;

constexpr int usageError = 2;

constexpr std::string_view usageText[] = {
    "View and edit the 512-byte sectors of a file, disk image or block device.",
    "",
    "  --drive X=PATH    drive letter X is the disk image or block device PATH",
    "                    (may be given for several letters)",
    "  -R, --read-only   open the source for reading only",
    "  -s, --sector N    start at sector N",
    "  -o, --offset N    start at the sector holding byte offset N, the byte marked",
    "                    (N decimal, or hex with $ or 0x; k, M, G: times 1024^1..3)",
    "  -h, --help        show this help and exit",
    "  -V, --version     show the version and exit",
    "  --                end of the options; what follows is for the program",
    "  /I                change the colours and switches only",
    "  /B                use the black-and-white colours",
    "",
    "Alt-1 ... Alt-9, Alt-0 act as F1 ... F10, and Alt-$, Alt-&, Alt-* as",
    "Shift-F4, Shift-F7, Shift-F8, for terminals that keep their F-keys.",
    "In Read mode Ctrl-W tells the partition, file system and file that hold the",
    "sector shown, and Ctrl-F goes to a file by its path and lists its sectors.",
    "Exit: 0 done; 1 the file or drive named cannot be opened; 2 a wrong command line",
    "or --drive path. The keys, the settings: man bexlor",
};

std::string usageLine() { return "Usage: " + host.name + " [OPTION]... [--] [/I | [FILE | X:] [/B]]"; }

void printUsage()
{
    termhost::writeConsoleLine(stdout, usageLine());
    for (std::string_view line : usageText) termhost::writeConsoleLine(stdout, line);
}

[[noreturn]] void refuse(const std::string& message)
{
    termhost::writeConsoleLine(stderr, host.name + ": " + message);
    std::exit(usageError);
}

// A wrong command line: the reason, the usage line, and where more is said.
[[noreturn]] void refuseUsage(const std::string& message)
{
    termhost::writeConsoleLine(stderr, host.name + ": " + message);
    termhost::writeConsoleLine(stderr, usageLine());
    termhost::writeConsoleLine(stderr, "Try '" + host.name + " --help' for more.");
    std::exit(usageError);
}

// "X=PATH" with X a letter; anything else is refused before anything runs.
DriveOption parseDrive(const std::string& text)
{
    const bool letter = text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == '=';
    if (!letter) refuse("--drive wants X=PATH, a drive letter and a path: \"" + text + "\"");
    return DriveOption{static_cast<char>(std::toupper(static_cast<unsigned char>(text[0]))), text.substr(2)};
}

// A start position as the program reads numbers: decimal, or hex after "$"
// or "0x"; a suffix k, M or G multiplies by 1024, 1024^2 or 1024^3. Digits
// are checked before each step, so no value wraps.
bool parsePosition(std::string_view text, uint64_t& value)
{
    uint64_t base = 10;
    if (!text.empty() && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    int shift = 0;
    if (!text.empty()) {
        const std::string_view suffixes = "kMG";
        const std::size_t place = suffixes.find(text.back());
        if (place != std::string_view::npos) {
            shift = 10 * static_cast<int>(place + 1);
            text.remove_suffix(1);
        }
    }
    if (text.empty()) return false;
    value = 0;
    for (char c : text) {
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : base == 16 && std::isxdigit(static_cast<unsigned char>(c))
                              ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                              : -1;
        if (digit < 0 || value > (UINT64_MAX - static_cast<uint64_t>(digit)) / base) return false;
        value = value * base + static_cast<uint64_t>(digit);
    }
    if (shift > 0 && value > (UINT64_MAX >> shift)) return false;
    value <<= shift;
    return value <= static_cast<uint64_t>(INT64_MAX);
}

void takePosition(StartAt at, const char* option, const char* text)
{
    if (host.start.at != StartAt::firstSector) refuseUsage("give either --sector or --offset, once");
    if (!parsePosition(text, host.start.position))
        refuseUsage(std::string(option) + " wants a number (decimal, $hex or 0xhex, k/M/G): \"" + text + "\"");
    host.start.at = at;
}

enum : int { driveOption = 1000 };

constexpr option longOptions[] = {
    {"drive", required_argument, nullptr, driveOption}, {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},             {"read-only", no_argument, nullptr, 'R'},
    {"sector", required_argument, nullptr, 's'},        {"offset", required_argument, nullptr, 'o'},
    {nullptr, 0, nullptr, 0},
};

// One option getopt_long has read.
void takeOption(int code, const char* argument, const std::string& word)
{
    switch (code) {
    case 'h':
        printUsage();
        std::exit(0);
    case 'V':
        termhost::writeConsoleLine(stdout, host.name + " " + BEXLOR_VERSION);
        std::exit(0);
    case 'R':
        host.start.readOnly = true;
        return;
    case 's':
        return takePosition(StartAt::startSector, "--sector", argument);
    case 'o':
        return takePosition(StartAt::startOffset, "--offset", argument);
    case driveOption: {
        const DriveOption drive = parseDrive(argument);
        for (const DriveOption& mapped : host.drives)
            if (mapped.letter == drive.letter)
                refuse(std::string("--drive maps drive letter ") + drive.letter + " twice: \"" + mapped.path +
                       "\" and \"" + drive.path + "\"");
        host.drives.push_back(drive);
        return;
    }
    case ':':
        refuseUsage(std::string("option \"") + word + "\" wants a value");
    default:
        refuseUsage(std::string("unknown option \"") + word + "\"");
    }
}

// The option word getopt_long refused: a short option by its letter (it
// may stand in a cluster), a long one as written.
std::string refusedWord(int argc, char** argv)
{
    const std::string last = optind > 0 && optind - 1 < argc ? argv[optind - 1] : "";
    if (last.rfind("--", 0) == 0 || optopt <= 0 || optopt > 127) return last;
    return std::string("-") + static_cast<char>(optopt);
}

bool isSlashSwitch(const std::string& word, char letter)
{
    return word.size() == 2 && word[0] == '/' && std::toupper(static_cast<unsigned char>(word[1])) == letter;
}

// The program takes "/I", or a file or drive with "/B" before or after it
// (two parameters make the first the name): a second name is refused.
void checkParameters()
{
    const std::vector<std::string>& words = host.parameters;
    if (words.size() > 2 || (words.size() == 2 && !isSlashSwitch(words[1], 'B')))
        refuseUsage("one file or drive at most, then /B: \"" + words.back() + "\"");
}

// getopt_long stops at the first word that is not an option ("+"), so
// "/B" and "/I" and whatever follows them stay the program's own; its own
// messages are off (":"), the refusals below say it all through the
// console's glyph table.
void parseCommandLine(int argc, char** argv)
{
    opterr = 0;
    int code = 0;
    while ((code = getopt_long(argc, argv, "+:hVRs:o:", longOptions, nullptr)) != -1) {
        const std::string word = code == ':' || code == '?' ? refusedWord(argc, argv) : "";
        takeOption(code, optarg, word);
    }
    for (int i = optind; i < argc; ++i) host.parameters.emplace_back(argv[i]);
    checkParameters();
}

// A block device refused for access needs root or the disk group.
std::string blockDeviceNeeds(const std::string& path, IoResult code)
{
    struct stat info {};
    if (code == ioAccessDenied && stat(path.c_str(), &info) == 0 && S_ISBLK(info.st_mode))
        return " (a block device: run as root, or as a member of the disk group)";
    return {};
}

void mapDrives()
{
    for (const DriveOption& drive : host.drives) {
        const IoResult result = posixMapDrive(drive.letter, drive.path);
        if (result != ioOk)
            refuse(std::string("drive ") + drive.letter + ": \"" + drive.path + "\": " +
                   std::string(resultWords(result, ResultVoice::driveOption)) + blockDeviceNeeds(drive.path, result));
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
StartRequest startRequest() { return host.start; }

// The path behind a drive letter is the --drive option's; a block device
// refused for access needs root or the disk group.
std::string startFailureDetail(std::string_view name, IoResult code)
{
    std::string path(name);
    if (name.size() == 2 && name[1] == ':') {
        for (const DriveOption& drive : host.drives)
            if (drive.letter == std::toupper(static_cast<unsigned char>(name[0]))) path = drive.path;
    }
    return host.name + ": " + path + ": " + std::string(resultWords(code, ResultVoice::driveOption)) +
           blockDeviceNeeds(path, code);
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
