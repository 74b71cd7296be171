// Choosing the source: the title box, the source prompt, and opening the
// named file or drive.
//
// chooseSource returns only with a source open; every other way out ends
// the program. A name from the command line that cannot be opened ends the
// program with a console line; a name typed at the prompt that cannot be
// opened is reported in a message window and the prompt comes back.
// Names are opened, shown and kept as typed (Linux names are case-
// sensitive); only the drive-letter test ignores case, so "a:" is drive A.
#include "source/choose.h"

#include "screen/input.h"
#include "screen/message.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "shell/shell.h"
#include "source/sector.h"

namespace {

constexpr int16_t messageSeconds = 3;
constexpr int16_t messageBeeps = 3;
constexpr Attribute backgroundBits = 0x70;

constexpr std::string_view creditLine1 = "Raw sector viewer and editor for files and disks";
constexpr std::string_view creditLine2 = "Copyright (c) 2026 The Bexlor developers";

constexpr std::string_view readOnlyFile = "This is a Read-Only file!";
constexpr std::string_view deviceInUse = "Device in use (mounted):  Read-Only!";
constexpr std::string_view invalidDriveMessage = "Invalid disk letter:  try again!";
constexpr std::string_view invalidDriveLine = "Invalid disk letter or disk read error!";

// How a file that cannot be a source is reported, by the open's result.
struct Refusal {
    IoResult code;
    std::string_view message;  // at the prompt
    std::string_view line;     // on the console, ending the program
};

constexpr IoResult nameTooLong = 0xFFFF;  // ours: refused before any open

constexpr Refusal refusals[] = {
    {ioNotAFile, "Not a file or disk device:  try again!", "Bexlor Error:  Not a file or block device."},
    {ioAccessDenied, "Access denied:  try again!", "Bexlor Error:  Access denied."},
    {nameTooLong, "Name longer than 120 bytes:  try again!", "Bexlor Error:  Name longer than 120 bytes."},
};
constexpr Refusal notFound = {ioFileNotFound, "File not found:  try again!", "Bexlor Error:  File not found."};

constexpr int notFoundExitCode = 1;

const Refusal& refusalFor(IoResult code)
{
    for (const Refusal& refusal : refusals) {
        if (refusal.code == code) {
            return refusal;
        }
    }
    return notFound;
}

// The start-up call with a name from the command line: failures end the program.
bool nameFromCommandLine()
{
    return state.nameOnCommandLine && !state.selectNew;
}

void showFailure(std::string_view text)
{
    showMessage(text, state.colorScheme[3], state.colorScheme[2], messageSeconds, messageBeeps);
}

// The command-line failure: the line stays on the console, the screen is
// left as it is, and the palette and cursor shape go back as they were.
[[noreturn]] void endAtStartUp(std::string_view line, int exitCode)
{
    consoleWriteLine(line);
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
    if (state.recoveryOpen) {
        dosClose(state.recoveryFile);
    }
    state.recoveryOpen = false;
}

void drawPrompt()
{
    const auto& cs = state.colorSwitch;
    drawFrame(7, 4, 4, 72, state.colorScheme[1], frameDoubleHorizontal, true);
    writeMarked(9, 6, state.colorScheme[1],
                "Enter file/disk (" + cs[0] + "Esc" + cs[1] + ":exit " + cs[0] + "CR" + cs[1] + ":dir):");
}

// Asks until a name is given; Esc ends the program. The field edits
// sourceName, so it offers the previous entry again.
void promptForName()
{
    do {
        drawTitleBox(0);
        drawPrompt();
        KeyCode exitKey = 0;
        inputLine(9, 40, 35, state.colorScheme[0], state.sourceName, exitKey);
        if (exitKey == keyEsc) {
            shutDown();
        }
    } while (state.sourceName.empty());
}

bool isDriveName(std::string_view name)
{
    return name.size() == 2 && name[1] == ':';
}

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
            endAtStartUp(invalidDriveLine, 0);
        }
        state.sourceName.clear();
        showFailure(invalidDriveMessage);
        return false;
    }
    state.driveNumber = static_cast<int16_t>(drive);
    state.lastSector = driveLastSectorOfSize(state.sectorBuffer, driveSizeBytes(static_cast<uint8_t>(drive)));
    const IoResult readOnlyReason = driveReadOnlyReason(static_cast<uint8_t>(drive));
    if (readOnlyReason == ioSharingViolation) {
        showFailure(deviceInUse);
    } else if (readOnlyReason == ioAccessDenied) {
        showFailure(readOnlyFile);
    }
    return true;
}

// Opens the file for reading and writing, or for reading only when it
// refuses writing (a read-only file, or a device whose file system is
// mounted: writing its sectors would corrupt it). The notice is shown
// only once the file is open.
IoResult openSourceFile()
{
    const IoResult code = dosOpen(state.sourceName, OpenMode::readWrite, state.sourceFile);
    if (code != ioAccessDenied && code != ioSharingViolation) {
        return code;
    }
    const IoResult readOnly = dosOpen(state.sourceName, OpenMode::readOnly, state.sourceFile);
    if (readOnly == ioOk) {
        showFailure(code == ioAccessDenied ? readOnlyFile : deviceInUse);
    }
    return readOnly;
}

IoResult openFile()
{
    if (state.sourceName.size() > maxText) {
        return nameTooLong;
    }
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

bool openFileOrRefuse()
{
    const IoResult code = openFile();
    if (code == ioOk) {
        return true;
    }
    const Refusal& refusal = refusalFor(code);
    if (nameFromCommandLine()) {
        endAtStartUp(refusal.line, notFoundExitCode);
    }
    if (code == nameTooLong) {
        state.sourceName.clear();
    }
    showFailure(refusal.message);
    return false;
}

// One attempt: a name, then the drive or file it names.
bool attemptOpen()
{
    beginAttempt();
    if (nameFromCommandLine()) {
        state.sourceName = commandLineParameter(1);
    } else {
        promptForName();
    }
    return isDriveName(state.sourceName) ? openDrive() : openFileOrRefuse();
}

}  // namespace

// The screen behind the prompt, cleared to the border colour's background.
void drawTitleBox(int waitSeconds)
{
    consoleSetWindow(1, 1, 80, 25);
    const auto background = static_cast<Attribute>((state.colorScheme[6] & 0x07) << 4);
    consoleSetTextAttribute(static_cast<Attribute>((consoleTextAttribute() & ~backgroundBits) | background));
    consoleClear();
    showCursor(false);
    const auto& cs = state.colorSwitch;
    drawFrame(1, 10, 4, 60, state.colorScheme[0], frameDouble, false);
    writeMarked(2, 29, state.colorScheme[0], "*****  " + cs[1] + "Bexlor  " + cs[0] + "*****");
    writeMarked(3, 18, state.colorScheme[1], creditLine1);
    writeText(4, 23, state.colorScheme[1], creditLine2);
    waitForKey(static_cast<int16_t>(waitSeconds));
}

void chooseSource()
{
    while (!attemptOpen()) {
    }
    if (nameFromCommandLine()) {
        drawTitleBox(1);
    }
}
