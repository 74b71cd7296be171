// The console layer: a text window with 1-based corners, a text attribute,
// and a cursor reported relative to the window.
//
// Positions are computed modulo 256, the width of the bytes the program
// stores them in, so a cursor the program moved outside the window still
// reads back and comes back exactly through a saved screen slot.
#include "platform/common/console.h"

#include "platform/platform.h"

namespace {

struct ConsoleState {
    uint8_t left = 1;
    uint8_t top = 1;
    uint8_t right = screenColumns;
    uint8_t bottom = screenRows;
    uint8_t attribute = 0x07;
};

ConsoleState console;

}  // namespace

void consoleReset() { console = ConsoleState{}; }

// Corners that do not make a window on the screen are ignored, as the DOS
// console did; a valid window homes the cursor.
void consoleSetWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom)
{
    if (left < 1 || top < 1 || left > right || top > bottom) return;
    if (right > screenColumns || bottom > screenRows) return;
    console.left = left;
    console.top = top;
    console.right = right;
    console.bottom = bottom;
    consoleGotoXY(1, 1);
}

void consoleGetWindow(uint8_t& left, uint8_t& top, uint8_t& right, uint8_t& bottom)
{
    left = console.left;
    top = console.top;
    right = console.right;
    bottom = console.bottom;
}

void consoleSetTextAttribute(uint8_t attribute) { console.attribute = attribute; }

uint8_t consoleTextAttribute() { return console.attribute; }

// A position that lands off the screen is ignored; one on the screen but
// outside the window is still taken (see the file comment).
void consoleGotoXY(uint8_t column, uint8_t row)
{
    const uint8_t column0 = static_cast<uint8_t>(console.left - 1 + column - 1);
    const uint8_t row0 = static_cast<uint8_t>(console.top - 1 + row - 1);
    if (column0 >= screenColumns || row0 >= screenRows) return;
    biosSetCursorPosition(row0, column0);
}

uint8_t consoleWhereX()
{
    uint8_t row0 = 0;
    uint8_t column0 = 0;
    biosGetCursorPosition(row0, column0);
    return static_cast<uint8_t>(column0 - (console.left - 1) + 1);
}

uint8_t consoleWhereY()
{
    uint8_t row0 = 0;
    uint8_t column0 = 0;
    biosGetCursorPosition(row0, column0);
    return static_cast<uint8_t>(row0 - (console.top - 1) + 1);
}

void consoleClear()
{
    uint8_t* page = videoPage(biosVideoMode() == 7 ? monoSegment : colorSegment);
    for (int row = console.top; row <= console.bottom; ++row) {
        for (int column = console.left; column <= console.right; ++column) {
            const int offset = ((row - 1) * screenColumns + (column - 1)) * 2;
            page[offset] = ' ';
            page[offset + 1] = console.attribute;
        }
    }
    consoleGotoXY(1, 1);
}
