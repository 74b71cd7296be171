// The Recovery File: opening it (a new file, or an existing one to append
// to or to overwrite), closing it, and saving the current sector into it.
//
// The file is a plain sequence of 512-byte records, record k at 512 x k,
// each an exact copy of the sector buffer. recoveryRecord is the record
// written last, counted in 64 bits, so records never wrap onto each other.
// Each record is on the medium before its confirmation shows.
#include "recovery/recovery.h"

#include "core/keys.h"
#include "core/names.h"
#include "screen/ask.h"
#include "screen/input.h"
#include "screen/message.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "view/mainscreen.h"

namespace {

// Every text shown in a window or message is kept to this many bytes, so
// that the window, centred on it, stays inside the screen with its shadow.
constexpr std::size_t maxShownLength = maxQuestionLength;

constexpr std::string_view writeError = "Error writing to Save file";
constexpr std::string_view unreadRefused = "Sector NOT saved:  it could not be read!";
constexpr std::string_view closeError = "Error closing Save file";
constexpr std::string_view sourceRefused = "The source itself cannot be the Recovery File!";
constexpr std::string_view closePrefix = "Do you want to close ";
constexpr std::string_view closeSuffix = "? (Y/N):";
constexpr std::string_view openRefusedPrefix = "Cannot open or create ";

// The name cut to what is left of a text of maxShownLength after `used`
// bytes: its end kept, the cut marked with "~".
std::string shownName(std::size_t used) { return fitNameEnd(state.recoveryName, maxShownLength - used); }

void drawRecoveryMark()
{
    if (state.recoveryOpen) {
        writeMarked(statusRow, recoveryMarkColumn, state.colorScheme[colorDialog],
                    "[" + state.colorSwitch[colorFileName] + "S" + state.colorSwitch[colorDialog] + "]");
    } else {
        writeText(statusRow, recoveryMarkColumn, state.colorScheme[colorFileName], "   ");
    }
}

// The name prompt, again while the name is empty; false on Esc.
bool askForName()
{
    KeyCode exitKey = 0;
    do {
        openWindow(7, 4, 4, 72, state.colorScheme[colorDialog], frameDoubleHorizontal, "Open a Recovery File",
                   state.colorScheme[colorFileName], true, true);
        writeText(9, 6, state.colorScheme[colorDialog], "File to use for saving (Esc to close):");
        inputLine(9, 45, 20, state.colorScheme[colorFileName], state.recoveryName, exitKey, nameFieldCapacity);
        closeWindow();
    } while (state.recoveryName.empty() && exitKey != keyEsc);
    return exitKey != keyEsc;
}

// An existing file: append after its data, or overwrite from record 0.
// Only the A and O keys answer, by their scan codes. False when the size
// to append after cannot be read: guessing it could write over records.
bool askAppendOrOverwrite()
{
    const auto& cs = state.colorSwitch;
    openWindow(10, 15, 4, 50, state.colorScheme[colorDialog], frameDoubleHorizontal, "", 0, true, true);
    beep(1);
    writeMarked(12, 18, state.colorScheme[colorDialog],
                "File found:  <" + cs[colorFileName] + "A" + cs[colorDialog] + ">ppend or <" + cs[colorFileName] + "O" +
                    cs[colorDialog] + ">verwrite? (A/O):");
    uint16_t scanCode = 0;
    do {
        scanCode = readRawKey().scanCode;
        state.lastKey = scanCode;
    } while (scanCode != scanA && scanCode != scanO);
    closeWindow();
    if (scanCode == scanO) {
        return true;
    }
    uint64_t size = 0;
    if (dosFileSize(state.recoveryFile, size) != ioOk) {
        return false;
    }
    state.recoveryRecord = static_cast<int64_t>((size + sectorSize - 1) / sectorSize) - 1;
    return true;
}

// The source being viewed under any of its names: saving into it would
// change what is being rescued.
bool isTheSource(std::string_view name)
{
    if (state.diskMode) {
        return driveSameFile(static_cast<uint8_t>(state.driveNumber), name);
    }
    return dosSameFile(state.sourceFile, name);
}

// Opens the named file as the recovery file. An existing one is only ever
// opened, never emptied: a new file is created only where the name names
// nothing, so a failed open of a file that is there cannot truncate it.
bool openNamedFile()
{
    const std::string& name = state.recoveryName;
    if (isTheSource(name)) {
        showError(sourceRefused);
        return false;
    }
    state.recoveryRecord = -1;
    const IoResult opened = dosOpen(name, OpenMode::readWrite, state.recoveryFile);
    if (opened == ioOk) {
        if (askAppendOrOverwrite()) {
            return true;
        }
        dosClose(state.recoveryFile);
    } else if (opened == ioFileNotFound && dosCreateNew(name, state.recoveryFile) == ioOk) {
        return true;
    }
    showError(std::string(openRefusedPrefix) + shownName(openRefusedPrefix.size()));
    return false;
}

void offerToClose()
{
    const std::string question =
        std::string(closePrefix) + shownName(closePrefix.size() + closeSuffix.size()) + std::string(closeSuffix);
    if (askYesNo(question)) {
        closeRecoveryFile();
    }
}

}  // namespace

void openRecoveryDialog()
{
    if (state.recoveryOpen) {
        offerToClose();
    } else {
        while (askForName()) {
            if (openNamedFile()) {
                state.recoveryOpen = true;
                break;
            }
        }
    }
    drawRecoveryMark();
}

// A failed record still takes its number, so the next save goes to the
// following record and never over one the user was told was saved. A
// sector that could not be read is no record: its zeros are refused.
void saveSectorToRecovery()
{
    if (!state.recoveryOpen) {
        openRecoveryDialog();
        return;
    }
    if (state.sectorUnread) {
        showError(unreadRefused);
        return;
    }
    ++state.recoveryRecord;
    constexpr int64_t lastRecord = INT64_MAX / sectorSize - 1;
    IoResult result = state.recoveryRecord > lastRecord ? ioShortWrite : ioOk;
    if (result == ioOk) {
        result = dosSeek(state.recoveryFile, static_cast<uint64_t>(state.recoveryRecord) * sectorSize);
    }
    if (result == ioOk) {
        result = dosWrite(state.recoveryFile, state.sectorBuffer.data(), sectorSize);
    }
    if (result != ioOk) {
        showError(writeError);
        return;
    }
    showMessage(savedMessage(), state.colorScheme[colorEvenBytes], state.colorScheme[colorOddBytes], 0, 1);
}

void closeRecoveryFile()
{
    if (!state.recoveryOpen) {
        return;
    }
    state.recoveryOpen = false;
    if (dosClose(state.recoveryFile) != ioOk) {
        showError(closeError);
    }
}

std::string savedMessage()
{
    const std::string head = "Sector #" + sectorText() + " written to ";
    if (head.size() >= maxShownLength) {
        return head;
    }
    return head + shownName(head.size());
}
