// Writing the edited sector back: the confirmation, the write, and the
// read-back that proves the source now holds the bytes on the screen.
//
// A write refused or failed before any byte went out is reported as not
// written; one that may have changed the medium (a failed sync, a short
// write and then an error, a read-back that fails or differs) as written
// but not verified, since the source may now hold new bytes, old ones, or
// a mix. Either way a message says why, and Edit mode goes on with the
// edits in place, so the user can try again or leave with Esc.
#include "edit/write.h"

#include <algorithm>
#include <array>
#include <string>

#include "screen/message.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "source/sector.h"
#include "view/mainscreen.h"

namespace {

void reportNotWritten(IoResult code)
{
    const std::string text = "Sector NOT written:  " + std::string(resultWords(code, ResultVoice::writeBack)) + "!";
    showError(text);
}

void reportUnverified(IoResult code)
{
    const std::string text =
        "Sector written, NOT verified:  " + std::string(resultWords(code, ResultVoice::writeBack)) + "!";
    showError(text);
}

// What the question says the write replaces: every byte of a sector that
// could not be read, or for a file's short last sector the bytes the file
// holds there (the file never changes size).
std::string replacedBytes()
{
    if (state.bytesInSector >= sectorSize) {
        return "all 512 bytes of sector";
    }
    const std::string count = std::to_string(state.bytesInSector);
    return "the file's " + count + (state.bytesInSector == 1 ? " byte" : " bytes") + " of sector";
}

// The question's text: over a sector that could not be read it says that
// the bytes shown are not the sector's, which the write replaces.
void writeQuestion(Attribute text)
{
    if (!state.sectorUnread) {
        writeText(12, 26, text, "ARE YOU SURE you want to");
        writeText(14, 26, text, "make these changes to sector");
    } else {
        writeText(11, 26, text, "This sector could not be read:");
        writeText(12, 26, text, "the bytes shown are not its own.");
        writeText(14, 26, text, "ARE YOU SURE you want to replace");
        writeText(15, 26, text, replacedBytes());
    }
    writeText(16, 26, text, "number " + sectorText() + "?");
}

// True for Yes; the window is closed again before anything is written.
bool confirmWrite()
{
    if (state.noConfirm) {
        state.lastKey = 'Y';
        return true;
    }
    const auto& cs = state.colorSwitch;
    const Attribute text = state.colorScheme[colorFileName];
    openWindow(10, 20, 10, 40, state.colorScheme[colorDialog], frameDoubleHorizontal, "WRITE the Sector",
               state.colorScheme[colorDialog], true, true);
    writeQuestion(text);
    writeMarked(18, 26, text,
                "<" + cs[colorDialog] + "Y" + cs[colorFileName] + ">es or <" + cs[colorDialog] + "N" +
                    cs[colorFileName] + ">o:");
    showCursor(true);
    moveCursor(18, 41);
    state.lastKey = readKey();
    showCursor(false);
    closeWindow();
    return state.lastKey == 'Y' || state.lastKey == 'y';
}

// The sector read again from the source, compared byte for byte with what
// was written: the valid bytes of a file sector, all 512 of a drive's.
IoResult verifyWrite()
{
    std::array<uint8_t, sectorSize> readBack{};
    uint32_t validBytes = 0;
    const IoResult read = readBackCurrentSector(readBack, validBytes);
    if (read != ioOk) {
        return read == ioSizeChanged ? read : ioReadBackFailed;
    }
    const auto end = readBack.begin() + std::min<uint32_t>(validBytes, sectorSize);
    return std::equal(readBack.begin(), end, state.sectorBuffer.begin()) ? ioOk : ioReadBackDiffers;
}

}  // namespace

// A Read-Only source is refused before the question: the write could only
// fail. A write that failed with no byte gone out left the source as it
// was; one with any byte gone out may have changed it.
WriteBack writeSectorBack()
{
    if (state.sourceReadOnly) {
        reportNotWritten(ioSourceReadOnly);
        return WriteBack::notWritten;
    }
    if (!confirmWrite()) {
        return WriteBack::declined;
    }
    uint32_t bytesWritten = 0;
    const IoResult written = writeCurrentSector(bytesWritten);
    if (written != ioOk && bytesWritten == 0) {
        reportNotWritten(written);
        return WriteBack::notWritten;
    }
    const IoResult result = written != ioOk ? written : verifyWrite();
    if (result != ioOk) {
        reportUnverified(result);
        return WriteBack::unverified;
    }
    // The source holds what the screen shows: the sector is read now.
    state.sectorUnread = false;
    state.unreadMark = {};
    state.sectorWritten = true;
    return WriteBack::written;
}
