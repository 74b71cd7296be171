// Screen cells, the cursor and the keyboard.
//
// Cells are stored straight into the video page that belongs to the current
// video mode, looked up afresh on every call. Cell (row, column) lies at
// byte (row - 1) * 160 + (column - 1) * 2; text running past column 80
// simply continues on the next row. Coordinates are ints, checked in one
// place (cellOffset): a text or a box row that starts off the 80 x 25
// screen is left out, so a stray coordinate never lands on another cell,
// and no store ever lands outside the 4000-byte page: a write that would
// pass its end stops there. The retrace wait of a colour adapter costs nothing
// on the hosts, so cells are stored at once on either adapter.
#include "screen/screen.h"

#include <bit>
#include <cstring>

#include "screen/window.h"

namespace {

constexpr int bytesPerRow = screenColumns * 2;
// A cell is stored as one 16-bit word: character in the low byte.
static_assert(std::endian::native == std::endian::little);

// The page the write operations store into, chosen by the mode byte.
uint8_t* currentPage() { return videoPage(biosVideoMode() == 7 ? monoSegment : colorSegment); }

constexpr int offScreen = -1;

// The one door from the API's coordinates to the host's cells: the byte
// offset of cell (row, column), or offScreen for a cell off the screen.
int cellOffset(int row, int column)
{
    if (row < 1 || row > screenRows || column < 1 || column > screenColumns) {
        return offScreen;
    }
    return (row - 1) * bytesPerRow + (column - 1) * 2;
}

bool insidePage(int offset) { return offset >= 0 && offset + 1 < videoPageBytes; }

// Writes cells of text from offset on, with or without attribute switches.
// A lone FFh at the end of a marked text is dropped.
void writeCells(int offset, Attribute attribute, std::string_view text, bool marked)
{
    if (offset == offScreen) {
        return;
    }
    uint8_t* page = currentPage();
    text = text.substr(0, maxText);
    // Plain text wholly on the page: one tight loop, as the status line is
    // drawn for every sector of a scan.
    if (!marked && offset >= 0 && offset + 2 * static_cast<int>(text.size()) <= videoPageBytes) {
        uint8_t* cell = page + offset;
        for (const char c : text) {
            const auto word = static_cast<uint16_t>(static_cast<uint8_t>(c) | attribute << 8);
            std::memcpy(cell, &word, 2);
            cell += 2;
        }
        return;
    }
    for (std::size_t i = 0; i < text.size() && offset < videoPageBytes; ++i) {
        uint8_t byte = static_cast<uint8_t>(text[i]);
        if (marked && byte == switchByte) {
            if (i + 1 < text.size()) {
                attribute = static_cast<uint8_t>(text[++i]);
            }
            continue;
        }
        if (insidePage(offset)) {
            page[offset] = byte;
            page[offset + 1] = attribute;
        }
        offset += 2;
    }
}

// Stores into the rectangle's cells: the character byte when character is
// given, the attribute byte when attribute is given.
void storeBox(int row, int column, int height, int width, const uint8_t* character, const uint8_t* attribute)
{
    uint8_t* page = currentPage();
    const int first = cellOffset(row, column);
    if (character != nullptr && attribute != nullptr && first != offScreen && column + width - 1 <= screenColumns &&
        first + (height - 1) * bytesPerRow + 2 * width <= videoPageBytes) {
        const auto word = static_cast<uint16_t>(*character | *attribute << 8);
        for (int r = 0; r < height; ++r) {
            uint8_t* cell = page + first + r * bytesPerRow;
            for (int c = 0; c < width; ++c, cell += 2) {
                std::memcpy(cell, &word, 2);
            }
        }
        return;
    }
    for (int r = 0; r < height; ++r) {
        int offset = cellOffset(row + r, column);
        if (offset == offScreen) {
            continue;
        }
        for (int c = 0; c < width && offset < videoPageBytes; ++c, offset += 2) {
            if (!insidePage(offset)) {
                continue;
            }
            if (character) {
                page[offset] = *character;
            }
            if (attribute) {
                page[offset + 1] = *attribute;
            }
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- cells

void writeMarked(int row, int column, Attribute attribute, std::string_view text)
{
    writeCells(cellOffset(row, column), attribute, text, true);
}

void writeText(int row, int column, Attribute attribute, std::string_view text)
{
    writeCells(cellOffset(row, column), attribute, text, false);
}

// Characters only: the sector panes keep their colours under new bytes.
void writeChars(int row, int column, std::string_view text)
{
    uint8_t* page = currentPage();
    text = text.substr(0, maxText);
    int offset = cellOffset(row, column);
    if (offset == offScreen) {
        return;
    }
    // Wholly on the page: one tight loop, as a sector's rows are written at
    // every key.
    if (offset + 2 * static_cast<int>(text.size()) <= videoPageBytes) {
        uint8_t* cell = page + offset;
        for (const char c : text) {
            *cell = static_cast<uint8_t>(c);
            cell += 2;
        }
        return;
    }
    for (std::size_t i = 0; i < text.size() && offset < videoPageBytes; ++i, offset += 2) {
        if (insidePage(offset)) {
            page[offset] = static_cast<uint8_t>(text[i]);
        }
    }
}

void writeChar(int row, int column, Attribute attribute, uint8_t character)
{
    storeBox(row, column, 1, 1, &character, &attribute);
}

void fillBox(int row, int column, int height, int width, Attribute attribute, uint8_t character)
{
    storeBox(row, column, height, width, &character, &attribute);
}

void paintBox(int row, int column, int height, int width, Attribute attribute)
{
    storeBox(row, column, height, width, nullptr, &attribute);
}

// ---------------------------------------------------------------- video

uint8_t videoMode() { return biosVideoMode(); }

const uint8_t* shownCells() { return currentPage(); }

bool colorAdapter() { return videoMode() != 7; }

// ---------------------------------------------------------------- cursor

// Only the hidden bit changes, so hiding and showing again keeps the scan
// lines; hiding also clears the blink-control bit.
void showCursor(bool visible)
{
    uint16_t shape = biosCursorShape();
    if (visible) {
        shape &= ~uint16_t{0x2000};
    } else {
        shape = static_cast<uint16_t>((shape & ~uint16_t{0x4000}) | 0x2000);
    }
    biosSetCursorShape(shape);
}

// A cursor off the screen is not moved.
void moveCursor(int row, int column)
{
    if (cellOffset(row, column) == offScreen) {
        return;
    }
    biosSetCursorPosition(static_cast<uint8_t>(row - 1), static_cast<uint8_t>(column - 1));
}

CursorShape getCursorShape() { return biosCursorShape(); }

void setCursorShape(CursorShape shape) { biosSetCursorShape(shape); }

// ---------------------------------------------------------------- keys

// The character code when there is one, else 256 + the scan code; the
// word 0000 (Ctrl-Break) gives 0.
KeyCode readKey()
{
    uint16_t word = biosReadKey();
    uint8_t character = static_cast<uint8_t>(word & 0xFF);
    uint8_t scan = static_cast<uint8_t>(word >> 8);
    if (character != 0) {
        return character;
    }
    if (scan != 0) {
        return static_cast<KeyCode>(0x100 + scan);
    }
    return keyCtrlBreak;
}

RawKey readRawKey()
{
    uint16_t word = biosReadKey();
    return RawKey{.scanCode = static_cast<uint16_t>(word >> 8), .charCode = static_cast<uint16_t>(word & 0xFF)};
}

// ---------------------------------------------------------------- start

void initScreen()
{
    for (ScreenSlot& slot : screenSlots) {
        slot = ScreenSlot{};
    }
    colorVideo = colorAdapter();
    state.slotDepth = 0;
}
