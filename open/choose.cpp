// Choosing the source: the title box, the source prompt, and opening the
// named file or drive.
//
// chooseSource returns with a source open, or false when the user chose to
// leave. A name from the command line that cannot be opened ends the
// program with a console line; a name typed at the prompt that cannot be
// opened is reported in a message window and the prompt comes back.
// Names are opened, shown and kept as typed (Linux names are case-
// sensitive); only the drive-letter test ignores case, so "a:" is drive A.
#include "open/choose.h"

#include "open/browse.h"
#include "screen/input.h"
#include "screen/message.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "source/sector.h"

namespace {

constexpr Attribute backgroundBits = 0x70;

constexpr std::string_view creditLine1 = "Raw sector viewer and editor for files and disks";
constexpr std::string_view creditLine2 = "Copyright (c) 2026 The Bexlor developers";

constexpr std::string_view readOnlyFile = "This is a Read-Only file!";
constexpr std::string_view deviceInUse = "Device in use (mounted):  Read-Only!";
constexpr std::string_view invalidDriveMessage = "Invalid disk letter:  try again!";
constexpr std::string_view invalidDriveLine = "Invalid disk letter or disk read error!";

// Why a file cannot be the source: the program's own reasons, apart from
// the result codes of the open that give most of them.
enum class Refusal : uint8_t { notAFile, accessDenied, nameTooLong, notFound };

// How each refusal is reported.
struct RefusalText {
    Refusal reason;
    std::string_view message;  // at the prompt
    std::string_view line;     // on the console, ending the program
};

static_assert(maxNameLength == 4095, "the refusal texts name the limit");
constexpr RefusalText refusalTexts[] = {
    {Refusal::notAFile, "Not a file or disk device:  try again!", "Bexlor Error:  Not a file or block device."},
    {Refusal::accessDenied, "Access denied:  try again!", "Bexlor Error:  Access denied."},
    {Refusal::nameTooLong, "Name longer than 4095 bytes:  try again!", "Bexlor Error:  Name longer than 4095 bytes."},
    {Refusal::notFound, "File not found:  try again!", "Bexlor Error:  File not found."},
};

// A source named on the command line that cannot be opened, file or drive:
// a script must be able to tell it from success.
constexpr int openFailedExitCode = 1;

// Every failed open but these two reads as a file that is not there.
Refusal refusalFor(IoResult code)
{
    if (code == ioNotAFile) {
        return Refusal::notAFile;
    }
    if (code == ioAccessDenied) {
        return Refusal::accessDenied;
    }
    return Refusal::notFound;
}

const RefusalText& textOf(Refusal reason)
{
    for (const RefusalText& text : refusalTexts) {
        if (text.reason == reason) {
            return text;
        }
    }
    return refusalTexts[std::size(refusalTexts) - 1];
}

// The start-up call with a name from the command line: failures end the program.
bool nameFromCommandLine() { return state.nameOnCommandLine && !state.selectNew; }

// The command-line failure: the line stays on the console, the screen is
// left as it is, and the palette and cursor shape go back as they were.
// The host's detail (path, cause) follows the program's own line.
[[noreturn]] void endAtStartUp(std::string_view line, std::string_view detail, int exitCode)
{
    consoleWriteLine(line);
    if (!detail.empty()) {
        consoleWriteLine(detail);
    }
    beep(1);
    writeColorSelect(state.savedPalette);
    setCursorShape(state.savedCursorShape);
    endProgram(exitCode);
}

// Each attempt starts without a source: on F5 the old file is closed at
// once, so a failed attempt leaves nothing open; the Recovery File too.
void beginAttempt()
{
    state.currentSector = 0;
    if (state.selectNew && !state.diskMode) {
        dosClose(state.sourceFile);
    }
    state.diskMode = false;
    state.sourceReadOnly = false;
    if (state.recoveryOpen) {
        dosClose(state.recoveryFile);
    }
    state.recoveryOpen = false;
}

// The screen behind the prompt, cleared to the border colour's background.
void drawTitleBox(int waitSeconds)
{
    consoleSetWindow(1, 1, screenColumns, screenRows);
    const auto background = static_cast<Attribute>((state.colorScheme[colorBorder] & 0x07) << 4);
    consoleSetTextAttribute(static_cast<Attribute>((consoleTextAttribute() & ~backgroundBits) | background));
    consoleClear();
    showCursor(false);
    const auto& cs = state.colorSwitch;
    drawFrame(1, 10, 4, 60, state.colorScheme[colorFileName], frameDouble, false);
    writeMarked(2, 29, state.colorScheme[colorFileName],
                "*****  " + cs[colorDialog] + "Bexlor  " + cs[colorFileName] + "*****");
    writeMarked(3, 18, state.colorScheme[colorDialog], creditLine1);
    writeText(4, 23, state.colorScheme[colorDialog], creditLine2);
    waitForKey(static_cast<int16_t>(waitSeconds));
}

void drawPrompt()
{
    const auto& cs = state.colorSwitch;
    drawFrame(7, 4, 4, 72, state.colorScheme[colorDialog], frameDoubleHorizontal, true);
    writeMarked(9, 6, state.colorScheme[colorDialog],
                "Enter file/disk (" + cs[colorFileName] + "Esc" + cs[colorDialog] + ":exit " + cs[colorFileName] +
                    "CR" + cs[colorDialog] + ":dir):");
}

// Asks until a name is given; false when the user leaves with Esc. The
// field edits sourceName, so it offers the previous entry again; an empty
// entry picks a name from the directory browser.
bool promptForName()
{
    do {
        drawTitleBox(0);
        drawPrompt();
        KeyCode exitKey = 0;
        inputName(9, 40, 35, state.colorScheme[colorFileName], state.sourceName, exitKey);
        if (exitKey == keyEsc) {
            return false;
        }
        if (state.sourceName.empty()) {
            readDirectory();
            if (!state.dirList.empty()) {
                browseDirectory(state.sourceName);
            }
        }
    } while (state.sourceName.empty());
    return true;
}

bool isDriveName(std::string_view name) { return name.size() == 2 && name[1] == ':'; }

// The drive letter of a letter-colon name, either case, as 0 = A; -1 when
// the first character is no letter.
int driveNumberOf(char letter)
{
    if (letter >= 'a' && letter <= 'z') {
        return letter - 'a';
    }
    if (letter >= 'A' && letter <= 'Z') {
        return letter - 'A';
    }
    return -1;
}

// A drive is valid when it exists and its sector 0 can be read.
bool driveUsable(int drive)
{
    if (drive < 0) {
        return false;
    }
    if (dosDiskFreeSpace(static_cast<uint8_t>(drive + 1)) == noSuchDrive) {
        return false;
    }
    state.diskError = absoluteRead(state.sectorBuffer.data(), static_cast<uint8_t>(drive), 1, 0);
    return state.diskError == 0;
}

bool openDrive()
{
    state.diskMode = true;
    const int drive = driveNumberOf(state.sourceName[0]);
    if (!driveUsable(drive)) {
        if (nameFromCommandLine()) {
            endAtStartUp(invalidDriveLine, startFailureDetail(state.sourceName, drive < 0 ? ioPathNotFound : ioOk),
                         openFailedExitCode);
        }
        state.sourceName.clear();
        showError(invalidDriveMessage);
        return false;
    }
    state.driveNumber = static_cast<int16_t>(drive);
    state.lastSector = driveLastSectorOfSize(state.sectorBuffer, driveSizeBytes(static_cast<uint8_t>(drive)));
    const IoResult readOnlyReason =
        startRequest().readOnly ? ioAccessDenied : driveReadOnlyReason(static_cast<uint8_t>(drive));
    state.sourceReadOnly = readOnlyReason != ioOk;
    if (readOnlyReason == ioSharingViolation) {
        showError(deviceInUse);
    } else if (readOnlyReason == ioAccessDenied) {
        showError(readOnlyFile);
    }
    return true;
}

// Opens the file for reading and writing, or for reading only when it
// refuses writing (a read-only file, or a device whose file system is
// mounted: writing its sectors would corrupt it, or -R asked for it). The notice is shown
// only once the file is open.
IoResult openSourceFile()
{
    // Asked for at start (-R): the source is read-only whatever its permissions.
    const IoResult code = startRequest().readOnly ? ioAccessDenied
                                                  : dosOpen(state.sourceName, OpenMode::readWrite, state.sourceFile);
    if (code != ioAccessDenied && code != ioSharingViolation) {
        return code;
    }
    const IoResult readOnly = dosOpen(state.sourceName, OpenMode::readOnly, state.sourceFile);
    if (readOnly == ioOk) {
        state.sourceReadOnly = true;
        showError(code == ioAccessDenied ? readOnlyFile : deviceInUse);
    }
    return readOnly;
}

IoResult openFile()
{
    IoResult code = openSourceFile();
    if (code != ioOk) {
        return code;
    }
    uint64_t size = 0;
    code = dosFileSize(state.sourceFile, size);
    if (code != ioOk) {
        dosClose(state.sourceFile);
        return code;
    }
    state.lastSector = fileLastSector(size);
    return ioOk;
}

// An over-long name is refused before any open: cut, it could name
// another file.
bool openFileOrRefuse()
{
    Refusal reason = Refusal::nameTooLong;
    IoResult code = ioOk;
    if (state.sourceName.size() <= maxNameLength) {
        code = openFile();
        if (code == ioOk) {
            return true;
        }
        reason = refusalFor(code);
    }
    const RefusalText& text = textOf(reason);
    if (nameFromCommandLine()) {
        // An over-long name is not worth repeating: the line says what is wrong with it.
        endAtStartUp(text.line, reason == Refusal::nameTooLong ? "" : startFailureDetail(state.sourceName, code),
                     openFailedExitCode);
    }
    if (reason == Refusal::nameTooLong) {
        state.sourceName.clear();
    }
    showError(text.message);
    return false;
}

enum class Attempt : uint8_t { opened, failed, left };

// One attempt: a name, then the drive or file it names.
Attempt attemptOpen()
{
    beginAttempt();
    if (nameFromCommandLine()) {
        state.sourceName = commandLineParameter(1);
    } else if (!promptForName()) {
        return Attempt::left;
    }
    const bool opened = isDriveName(state.sourceName) ? openDrive() : openFileOrRefuse();
    return opened ? Attempt::opened : Attempt::failed;
}

}  // namespace

bool chooseSource()
{
    Attempt attempt = Attempt::failed;
    while ((attempt = attemptOpen()) == Attempt::failed) {}
    if (attempt == Attempt::left) {
        return false;
    }
    if (nameFromCommandLine()) {
        drawTitleBox(1);
    }
    return true;
}
