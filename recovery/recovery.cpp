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
constexpr std::string_view cutError = "Error writing to Save file:  part of a record is left at its end!";

// The name cut to what is left of a text of maxShownLength after `used`
// bytes: its end kept, the cut marked with "~".
std::string shownName(std::size_t used) { return fitNameEnd(state.recoveryName, maxShownLength - used); }

// The name prompt, again while the name is empty; false on Esc.
bool askForName()
{
    KeyCode exitKey = 0;
    do {
        openWindow(7, 4, 4, 72, state.colorScheme[colorDialog], frameDoubleHorizontal, "Open a Recovery File",
                   state.colorScheme[colorFileName], true, true);
        writeText(9, 6, state.colorScheme[colorDialog], "File to use for saving (Esc to close):");
        inputName(9, 45, 20, state.colorScheme[colorFileName], state.recoveryName, exitKey);
        closeWindow();
    } while (state.recoveryName.empty() && exitKey != keyEsc);
    return exitKey != keyEsc;
}

// An existing file: append after its data, or overwrite from record 0.
// Only the A and O keys answer, by their scan codes. Refused when the size
// to append after cannot be read: guessing it could write over records.
IoResult askAppendOrOverwrite()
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
        return ioOk;
    }
    uint64_t size = 0;
    const IoResult sized = dosFileSize(state.recoveryFile, size);
    if (sized == ioOk) {
        state.recoveryRecord = static_cast<int64_t>((size + sectorSize - 1) / sectorSize) - 1;
    }
    return sized;
}

// Whether the name is the source being viewed under any of its names:
// saving into it would change what is being rescued.
IoResult compareWithSource(std::string_view name, bool& same)
{
    if (state.diskMode) {
        return driveSameFile(static_cast<uint8_t>(state.driveNumber), name, same);
    }
    return dosSameFile(state.sourceFile, name, same);
}

void showOpenRefused(IoResult result)
{
    const std::string_view cause = resultWords(result, ResultVoice::recoveryOpen);
    showError(std::string(openRefusedPrefix) + shownName(openRefusedPrefix.size() + cause.size() + 3) + " (" +
              std::string(cause) + ")");
}

// Opens the named file as the recovery file. An existing one is only ever
// opened, never emptied: a new file is created only where the name names
// nothing, so a failed open of a file that is there cannot truncate it. A
// name that cannot be told from the source is refused with the reason.
bool openNamedFile()
{
    const std::string& name = state.recoveryName;
    bool same = false;
    IoResult result = compareWithSource(name, same);
    if (result == ioOk && same) {
        showError(sourceRefused);
        return false;
    }
    state.recoveryRecord = -1;
    if (result == ioOk) {
        result = dosOpen(name, OpenMode::readWrite, state.recoveryFile);
        if (result == ioOk) {
            result = askAppendOrOverwrite();
            if (result == ioOk) {
                return true;
            }
            dosClose(state.recoveryFile);
        } else if (result == ioFileNotFound) {
            result = dosCreateNew(name, state.recoveryFile);
            if (result == ioOk) {
                return true;
            }
        }
    }
    showOpenRefused(result);
    return false;
}

// The file back at its size before a failed save, judged by the size it
// then has: a cut whose sync fails has still taken the part of a record
// away, and one that fails may have had nothing to take.
bool cutBack(uint64_t size)
{
    (void)dosTruncate(state.recoveryFile, size);
    uint64_t sizeNow = 0;
    return dosFileSize(state.recoveryFile, sizeNow) == ioOk && sizeNow == size;
}

// One record at `position`. A write that fails past the old end of the
// file may leave part of the record there: it is cut back to its size
// before the save (cut false when part of the record may still be there).
IoResult writeRecord(uint64_t position, bool& cut)
{
    cut = true;
    uint64_t sizeBefore = 0;
    IoResult result = dosFileSize(state.recoveryFile, sizeBefore);
    if (result != ioOk) {
        return result;
    }
    result = dosSeek(state.recoveryFile, position);
    if (result == ioOk) {
        result = dosWrite(state.recoveryFile, state.sectorBuffer.data(), sectorSize);
    }
    if (result != ioOk && position + sectorSize > sizeBefore) {
        cut = cutBack(sizeBefore);
    }
    return result;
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
// following record and never over one the user was told was saved. The
// file keeps whole records: what a failed save wrote past its end goes. A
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
    bool cut = true;
    IoResult result = ioShortWrite;
    if (state.recoveryRecord <= lastRecord) {
        result = writeRecord(static_cast<uint64_t>(state.recoveryRecord) * sectorSize, cut);
    }
    if (result != ioOk) {
        showError(cut ? writeError : cutError);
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
