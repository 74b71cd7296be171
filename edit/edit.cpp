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

namespace {

constexpr int editSlot = 3;
constexpr int positionRow = 24;
constexpr int lineColumn = 21;
constexpr int wideLineColumn = 20;
constexpr int lineEndColumn = 53;
constexpr std::size_t lineWidth = lineEndColumn - lineColumn + 1;
constexpr std::size_t wideLineWidth = lineEndColumn - wideLineColumn + 1;
// The blanks from the "Abs.:" value's field (8 places) to "Sector:".
constexpr std::size_t absFieldAndGap = 12;

constexpr std::string_view readOnlyNotice = "Read-Only source:  this sector cannot be written back!";
constexpr std::string_view emptySectorNotice = "This sector holds no bytes:  nothing to edit!";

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
    int lineColumnUsed = lineColumn;
    // The sector as it was at F3: what the saved screen shows.
    std::array<uint8_t, sectorSize> savedBuffer{};
};

EditState edit;

void placeCursor()
{
    const int i = edit.editPosition - 1;
    edit.editRow = byteRow(i);
    edit.editHexColumn = byteHexColumn(i);
    edit.editCharColumn = byteCharColumn(i);
}

void paintByte(int position, Attribute attribute)
{
    const int i = position - 1;
    paintBox(static_cast<uint8_t>(byteRow(i)), static_cast<uint8_t>(byteHexColumn(i)), 1, 2, attribute);
    paintBox(static_cast<uint8_t>(byteRow(i)), static_cast<uint8_t>(byteCharColumn(i)), 1, 1, attribute);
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
    writeText(static_cast<uint8_t>(edit.editRow), static_cast<uint8_t>(edit.editCharColumn),
              state.colorScheme[colorChanged], character);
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
    writeText(static_cast<uint8_t>(edit.editRow), static_cast<uint8_t>(column), state.colorScheme[colorChanged],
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
    writeText(static_cast<uint8_t>(edit.editRow), static_cast<uint8_t>(edit.editHexColumn),
              state.colorScheme[colorChanged], hexPair(byte));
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

// Leaving without a write: the copy taken at F3 goes back into the buffer
// with no read, so the buffer is what the restored screen shows even when
// the source could no longer be read.
void leaveEdit()
{
    showCursor(false);
    edit.leaveRequested = true;
    state.sectorBuffer = edit.savedBuffer;
}

void runEditCommand(KeyCode key)
{
    switch (key) {
    case keyEsc:
    case keyF3:
        leaveEdit();
        break;
    case keyF4:
        writeSectorBack();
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
    edit.lineColumnUsed = line.column;
    writeMarked(positionRow, static_cast<uint8_t>(line.column), state.colorScheme[colorDialog],
                line.absLabel + cs[colorFileName] + line.absValue + cs[colorDialog] + line.sectorLabel +
                    cs[colorFileName] + line.sectorValue);
}

void erasePositionLine()
{
    const std::size_t width = edit.lineColumnUsed == wideLineColumn ? wideLineWidth : lineWidth;
    writeText(positionRow, static_cast<uint8_t>(edit.lineColumnUsed), state.colorScheme[colorOddBytes],
              std::string(width, ' '));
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

}  // namespace

// A sector with no valid bytes offers nothing to edit: there is no byte
// for the cursor to stand on, and writing it could change nothing.
void enterEditMode()
{
    if (state.bytesInSector <= 0) {
        showError(emptySectorNotice);
        return;
    }
    if (state.sourceReadOnly) {
        showError(readOnlyNotice);
    }
    edit.savedBuffer = state.sectorBuffer;
    saveScreen(editSlot);
    drawModeMark(" Edit ");
    drawEditKeyBar();
    editLoop();
    drawModeMark(" Read ");
    drawReadKeyBar();
    if (edit.leaveRequested) {
        restoreScreen(editSlot);
    } else {
        restorePaneColors();
        state.foundShown = false;
        showSector();
    }
}

void editLoop()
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
void drawEditCursor()
{
    showCursor(true);
    paintByte(edit.previousPosition, edit.previousAttribute);
    placeCursor();
    moveCursor(static_cast<uint8_t>(edit.editRow), static_cast<uint8_t>(edit.editHexColumn));
    edit.previousAttribute = biosReadCharAttr().attribute;
    paintByte(edit.editPosition, state.colorScheme[colorEditCursor]);
    if (edit.hexPane) {
        moveCursor(static_cast<uint8_t>(edit.editRow),
                   static_cast<uint8_t>(edit.editHexColumn + (edit.lowNibble ? 1 : 0)));
    } else {
        moveCursor(static_cast<uint8_t>(edit.editRow), static_cast<uint8_t>(edit.editCharColumn));
    }
    edit.previousPosition = edit.editPosition;
}

void drawEditKeyBar()
{
    const auto& cs = state.colorSwitch;
    writeMarked(25, 3, state.colorScheme[colorFileName],
                " Tab" + cs[colorDialog] + ":Hex " + cs[colorFileName] + "\x1D" + cs[colorDialog] + " ASCII  " +
                    cs[colorFileName] + "F3" + cs[colorDialog] + ":Return to Read mode  " + cs[colorFileName] + "F4" +
                    cs[colorDialog] + ":Write sector to disk  " + cs[colorFileName] + "F10" + cs[colorDialog] +
                    ":Help ");
}

// Blanks of the line give way, one at a time, to a wider offset: the gap
// before "Sector:", then the line moves to column 20, then the blanks
// around "Abs.:", then the padding of the offset within the sector.
PositionLine positionLine(int64_t absoluteOffset, int offsetInSector, bool hex)
{
    PositionLine line;
    line.column = lineColumn;
    line.absLabel = " Abs.: ";
    line.absValue = formatOffset(absoluteOffset, hex);
    line.sectorValue = formatWord(static_cast<uint16_t>(offsetInSector), hex);
    std::size_t gap = absFieldAndGap - std::min(absFieldAndGap - 1, line.absValue.size());
    const auto width = [&] { return line.absLabel.size() + line.absValue.size() + gap + 7 + line.sectorValue.size(); };
    if (width() > lineWidth) {
        line.column = wideLineColumn;
    }
    while (width() > wideLineWidth) {
        if (line.absLabel.size() > 5) {
            line.absLabel.erase(line.absLabel.front() == ' ' ? 0 : line.absLabel.size() - 1, 1);
        } else if (line.sectorValue.front() == ' ') {
            line.sectorValue.erase(0, 1);
        } else {
            gap = 0;
            break;
        }
    }
    line.sectorLabel = std::string(gap, ' ') + "Sector:";
    return line;
}
