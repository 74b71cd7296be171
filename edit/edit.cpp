// Edit mode: the key loop over the bytes of the current sector, its cursor,
// its key bar and its position line.
//
// The cursor stands on one byte (editPosition, 1 to bytesInSector) and, in
// the hex pane, on its high or low digit. The cursor colour is painted over
// the byte's three cells (two digits, one character); the colour it covers
// is read back from the screen and put back when the cursor moves on, so a
// typed byte keeps the changed colour and every other byte its own.
#include "edit/edit.h"

#include <algorithm>

#include "core/numbers.h"
#include "edit/write.h"
#include "screen/message.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "view/display.h"
#include "view/mainscreen.h"

// The loop and its drawing, used before they are defined below.
static void editLoop();
static void drawEditCursor();
static void drawEditKeyBar();

namespace {

constexpr int editSlot = 3;
constexpr int positionRow = 24;
// Row 24 holds the sector's last 8 bytes: hex digits to column 19, the
// characters from column 54 to 61. The line keeps a blank column on
// either side, 20 and 53, so no number runs into a pane.
constexpr int lineColumn = 21;
constexpr int lineEndColumn = charPaneColumn - 2;
constexpr std::size_t lineWidth = lineEndColumn - lineColumn + 1;
// Where "Sector:" goes when the offset leaves it no room: past the last
// row's characters and a blank.
constexpr int lastRowCharEnd = charPaneColumn + sectorSize % bytesPerRow - 1;
constexpr int movedSectorColumn = lastRowCharEnd + 2;
// The blanks from the "Abs.:" value's field (8 places) to "Sector:".
constexpr std::size_t absFieldAndGap = 12;
// "Sector:" and the offset within the sector, where they stand apart.
constexpr std::size_t sectorPartWidth = 7 + 5;

constexpr std::string_view readOnlyNotice = "Read-Only source:  this sector cannot be written back!";
constexpr std::string_view emptySectorNotice = "This sector holds no bytes:  nothing to edit!";
constexpr std::string_view unreadNotice = "Unread sector:  these are not its bytes; a write replaces ";

// The edit session; it lives from F3 to the end of Edit mode.
struct EditState {
    int editPosition = 1;
    int editRow = firstPaneRow;
    int editHexColumn = hexPaneColumn;
    int editCharColumn = charPaneColumn;
    int previousPosition = 1;
    Attribute previousAttribute = 0;
    bool lowNibble = false;
    bool hexPane = true;
    bool leaveRequested = false;
    int64_t sectorBase = 0;
    int sectorColumnUsed = 0;  // where the position line's "Sector:" stood
    // The sector as it was at F3: what the saved screen shows.
    std::array<uint8_t, sectorSize> savedBuffer{};
    // A write went out that could not be verified: the source may no
    // longer hold what savedBuffer holds.
    bool sourceMayDiffer = false;
};

EditState edit;

void placeCursor()
{
    const int i = edit.editPosition - 1;
    edit.editRow = byteRow(i);
    edit.editHexColumn = byteHexColumn(i);
    edit.editCharColumn = byteCharColumn(i);
}

void drawModeMark(std::string_view mark)
{
    writeText(statusRow, modeMarkColumn + 1, state.colorScheme[colorDialog], std::string(11, ' '));
    writeText(statusRow, modeMarkColumn, state.colorScheme[colorFileName], mark);
    drawEndMarks();
}

// Typing past the last byte goes on at the first; moving before the first
// goes to the last.
void wrapPosition()
{
    if (edit.editPosition > state.bytesInSector) {
        edit.editPosition = 1;
    } else if (edit.editPosition < 1) {
        edit.editPosition = state.bytesInSector;
    }
}

void showTypedByte(uint8_t byte)
{
    const std::string character(1, static_cast<char>(paneCharacter(byte, state.showNonAscii)));
    writeText(edit.editRow, edit.editCharColumn, state.colorScheme[colorChanged], character);
    edit.previousAttribute = state.colorScheme[colorChanged];
}

// A hex digit (either case) replaces the nibble under the cursor; any other
// character is ignored.
void typeHexDigit(KeyCode key)
{
    const int digit = key <= 0xFF ? hexDigitValue(static_cast<char>(key)) : -1;
    if (digit < 0) {
        return;
    }
    uint8_t& byte = state.sectorBuffer[static_cast<std::size_t>(edit.editPosition - 1)];
    const auto value = static_cast<uint8_t>(digit);
    byte = edit.lowNibble ? static_cast<uint8_t>((byte & 0xF0) | value)
                          : static_cast<uint8_t>((value << 4) | (byte & 0x0F));
    placeCursor();
    const int column = edit.editHexColumn + (edit.lowNibble ? 1 : 0);
    writeText(edit.editRow, column, state.colorScheme[colorChanged],
              std::string(1, hexDigits[static_cast<std::size_t>(digit)]));
    showTypedByte(byte);
    if (edit.lowNibble) {
        ++edit.editPosition;
    }
    edit.lowNibble = !edit.lowNibble;
}

// A printable ASCII key is stored as typed; nothing else is.
void typeCharacter(KeyCode key)
{
    if (key < 32 || key > 127) {
        return;
    }
    const auto byte = static_cast<uint8_t>(key);
    state.sectorBuffer[static_cast<std::size_t>(edit.editPosition - 1)] = byte;
    placeCursor();
    writeText(edit.editRow, edit.editHexColumn, state.colorScheme[colorChanged], hexPair(byte));
    showTypedByte(byte);
    ++edit.editPosition;
}

// Extended keys never change a byte.
void typeKey(KeyCode key)
{
    if (key >= 256) {
        return;
    }
    if (edit.hexPane) {
        typeHexDigit(key);
    } else {
        typeCharacter(key);
    }
    wrapPosition();
}

void moveLeft()
{
    if (edit.hexPane && edit.lowNibble) {
        edit.lowNibble = false;
        return;
    }
    --edit.editPosition;
    edit.lowNibble = edit.hexPane;
    wrapPosition();
}

void moveRight()
{
    if (edit.hexPane && !edit.lowNibble) {
        edit.lowNibble = true;
        return;
    }
    ++edit.editPosition;
    edit.lowNibble = false;
    wrapPosition();
}

// Leaving with nothing written: the copy taken at F3 goes back into the
// buffer with no read, so the buffer is what the restored screen shows
// even when the source could no longer be read. After a write that may
// have changed the source the copy is no longer what it holds, and
// enterEditMode reads the sector again instead.
void leaveEdit()
{
    showCursor(false);
    edit.leaveRequested = true;
    if (!edit.sourceMayDiffer) {
        state.sectorBuffer = edit.savedBuffer;
    }
}

void writeBack()
{
    if (writeSectorBack() == WriteBack::unverified) {
        edit.sourceMayDiffer = true;
    }
}

void runEditCommand(KeyCode key)
{
    switch (key) {
    case keyEsc:
    case keyF3:
        leaveEdit();
        break;
    case keyF4:
        writeBack();
        break;
    case keyF10:
        showEditHelp();
        break;
    case keyHome:
        edit.editPosition = 1;
        edit.lowNibble = false;
        break;
    case keyEnd:
        edit.editPosition = state.bytesInSector;
        edit.lowNibble = false;
        break;
    case keyUp:
        edit.lowNibble = false;
        if (edit.editPosition - bytesPerRow >= 1) {
            edit.editPosition -= bytesPerRow;
        }
        break;
    case keyDown:
        edit.lowNibble = false;
        if (edit.editPosition + bytesPerRow <= state.bytesInSector) {
            edit.editPosition += bytesPerRow;
        }
        break;
    case keyLeft:
        moveLeft();
        break;
    case keyRight:
        moveRight();
        break;
    default:
        break;
    }
}

void drawPositionLine()
{
    const PositionLine line =
        positionLine(edit.sectorBase + edit.editPosition - 1, edit.editPosition - 1, state.hexNumbers);
    const auto& cs = state.colorSwitch;
    edit.sectorColumnUsed = line.sectorColumn;
    writeMarked(positionRow, line.column, state.colorScheme[colorDialog],
                line.absLabel + cs[colorFileName] + line.absValue);
    writeMarked(positionRow, line.sectorColumn, state.colorScheme[colorDialog],
                line.sectorLabel + cs[colorFileName] + line.sectorValue);
}

// The line keeps its shape through a session: within a sector an offset
// widens only at 10^8, where the gap before "Sector:" gives the column
// back; 10^9 and up, like 16^3 and up, are multiples of 512.
void erasePositionLine()
{
    const Attribute blank = state.colorScheme[colorOddBytes];
    writeText(positionRow, lineColumn, blank, std::string(lineWidth, ' '));
    if (edit.sectorColumnUsed == movedSectorColumn) {
        writeText(positionRow, movedSectorColumn, blank, std::string(sectorPartWidth, ' '));
    }
}

void startEditLoop()
{
    state.sectorWritten = false;
    edit.leaveRequested = false;
    edit.hexPane = true;
    edit.lowNibble = false;
    edit.sectorBase = state.currentSector * sectorSize;
    edit.editPosition = edit.previousPosition = 1;
    placeCursor();
    moveCursor(firstPaneRow, hexPaneColumn);
    edit.previousAttribute = biosReadCharAttr().attribute;
    setCursorShape(cursorBlock);
    drawEditCursor();
}

// The bytes of a sector that could not be read are not the sector's, and
// a write puts them in its place: all 512, or the bytes a file holds in
// its short last sector. Writing over a bad sector is how a disk is made
// to remap it, so Edit mode goes on after the notice.
std::string unreadSectorNotice()
{
    const int16_t bytes = state.bytesInSector;
    if (bytes >= sectorSize) {
        return std::string(unreadNotice) + "all 512 bytes!";
    }
    return std::string(unreadNotice) + "its " + std::to_string(bytes) + (bytes == 1 ? " byte!" : " bytes!");
}

// Back in Read mode: the screen of before F3 when the source holds what it
// showed; else the sector as written, or as the source holds it now, read
// again (a failure there is shown, and the sector marked unread).
void returnToReadMode()
{
    drawReadKeyBar();
    if (edit.leaveRequested && !edit.sourceMayDiffer) {
        restoreScreen(editSlot);
        return;
    }
    if (edit.leaveRequested) {
        readCurrentSector();
    }
    restorePaneColors();
    state.foundShown = false;
    showSector();
}

}  // namespace

// A sector with no valid bytes offers nothing to edit: there is no byte
// for the cursor to stand on, and writing it could change nothing.
void enterEditMode()
{
    if (state.bytesInSector <= 0) {
        showError(emptySectorNotice);
        return;
    }
    if (state.sectorUnread) {
        showError(unreadSectorNotice());
    }
    if (state.sourceReadOnly) {
        showError(readOnlyNotice);
    }
    edit.savedBuffer = state.sectorBuffer;
    edit.sourceMayDiffer = false;
    saveScreen(editSlot);
    drawModeMark(" Edit ");
    drawEditKeyBar();
    editLoop();
    drawModeMark(" Read ");
    returnToReadMode();
}

static void editLoop()
{
    startEditLoop();
    do {
        drawPositionLine();
        state.lastKey = readKey();
        if (state.lastKey == keyTab) {
            edit.hexPane = !edit.hexPane;
            edit.lowNibble = false;
        } else {
            typeKey(state.lastKey);
            runEditCommand(state.lastKey);
        }
        drawEditCursor();
    } while (!state.sectorWritten && !edit.leaveRequested);
    erasePositionLine();
    showCursor(false);
}

// The covered colour is read back after the old place is repainted, so it
// is the cell's own colour even when the cursor has not moved.
static void drawEditCursor()
{
    showCursor(true);
    paintByte(edit.previousPosition - 1, edit.previousAttribute);
    placeCursor();
    moveCursor(edit.editRow, edit.editHexColumn);
    edit.previousAttribute = biosReadCharAttr().attribute;
    paintByte(edit.editPosition - 1, state.colorScheme[colorEditCursor]);
    if (edit.hexPane) {
        moveCursor(edit.editRow, edit.editHexColumn + (edit.lowNibble ? 1 : 0));
    } else {
        moveCursor(edit.editRow, edit.editCharColumn);
    }
    edit.previousPosition = edit.editPosition;
}

static void drawEditKeyBar()
{
    const auto& cs = state.colorSwitch;
    writeMarked(25, 3, state.colorScheme[colorFileName],
                " Tab" + cs[colorDialog] + ":Hex " + cs[colorFileName] + "\x1D" + cs[colorDialog] + " ASCII  " +
                    cs[colorFileName] + "F3" + cs[colorDialog] + ":Return to Read mode  " + cs[colorFileName] + "F4" +
                    cs[colorDialog] + ":Write sector to disk  " + cs[colorFileName] + "F10" + cs[colorDialog] +
                    ":Help ");
}

// Blanks of the line give way, one at a time, to a wider offset: the gap
// before "Sector:" down to one, the blank before "Abs.:", then one of the
// two blanks that no offset within a sector fills in decimal. An offset
// wider still keeps the line to itself, and "Sector:" with its number
// moves past the last row's characters.
PositionLine positionLine(int64_t absoluteOffset, int offsetInSector, bool hex)
{
    PositionLine line;
    line.column = lineColumn;
    line.absLabel = " Abs.: ";
    line.absValue = formatOffset(absoluteOffset, hex);
    line.sectorValue = formatWord(static_cast<uint16_t>(offsetInSector), hex);
    const std::size_t gap = absFieldAndGap - std::min(absFieldAndGap - 1, line.absValue.size());
    line.sectorLabel = std::string(gap, ' ') + "Sector:";
    const auto width = [&] {
        return line.absLabel.size() + line.absValue.size() + line.sectorLabel.size() + line.sectorValue.size();
    };
    if (width() > lineWidth) {
        line.absLabel.erase(0, 1);
    }
    if (width() > lineWidth && line.sectorValue.starts_with("  ")) {
        line.sectorValue.erase(0, 1);
    }
    if (width() > lineWidth) {
        line.absLabel = " Abs.: ";
        line.sectorLabel = "Sector:";
        line.sectorValue = formatWord(static_cast<uint16_t>(offsetInSector), hex);
        line.sectorColumn = movedSectorColumn;
        return line;
    }
    line.sectorColumn = line.column + static_cast<int>(line.absLabel.size() + line.absValue.size());
    return line;
}
