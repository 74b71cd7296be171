// The colour picker: a 16 x 16 grid of every text attribute, background by
// row and foreground by column, with arrows on the frame marking the row
// and column of the choice and the item's label previewing it.
#include "config/customize.h"
#include "config/store.h"
#include "screen/screen.h"
#include "screen/window.h"

namespace {

constexpr Attribute pickerAttribute = 14;
constexpr int gridRow = 5;      // grid row 0
constexpr int gridColumn = 32;  // grid column 0
constexpr int gridSize = 16;
constexpr uint8_t cellGlyph = 0xFE;
constexpr uint8_t firstColorMark = 0x0F;
constexpr uint8_t rowArrow = 0x1A;
constexpr uint8_t columnArrow = 0x18;
constexpr uint8_t leftBorder = 0xB3;
constexpr uint8_t bottomBorder = 0xC4;

void drawGrid()
{
    for (int r = 0; r < gridSize; ++r) {
        for (int k = 0; k < gridSize; ++k) {
            writeChar(gridRow + r, gridColumn + k, static_cast<Attribute>(16 * r + k), cellGlyph);
        }
    }
}

// The arrows move with the choice; the frame comes back where they were.
void moveMarkers(int oldRow, int oldColumn, int r, int k)
{
    writeChar(gridRow + oldRow, gridColumn - 1, pickerAttribute, leftBorder);
    writeChar(gridRow + gridSize, gridColumn + oldColumn, pickerAttribute, bottomBorder);
    writeChar(gridRow + r, gridColumn - 1, pickerAttribute, rowArrow);
    writeChar(gridRow + gridSize, gridColumn + k, pickerAttribute, columnArrow);
}

// One arrow key moves the choice within the grid; there is no wrap-around.
void step(KeyCode key, int& r, int& k)
{
    if (key == keyUp && r > 0) --r;
    if (key == keyDown && r < gridSize - 1) ++r;
    if (key == keyRight && k < gridSize - 1) ++k;
    if (key == keyLeft && k > 0) --k;
}

bool endsPicker(KeyCode key) { return key == keyEnter || key == keyEsc || key == 'B' || key == 'b'; }

}  // namespace

// Enter, B or b keeps the choice; Esc puts back the colour the item had.
void pickColor(int item)
{
    Attribute& color = workingSettings.colors[static_cast<std::size_t>(item - firstColorItem)];
    openWindow(4, 31, 17, 17, pickerAttribute, frameSingle, "Pick a Color", pickerAttribute, false, true);
    writeText(22, 28, pickerAttribute, " CR accepts, ESC aborts ");
    drawGrid();
    setCursorShape(cursorBlock);
    showCursor(true);
    const Attribute first = color;
    int r = first / gridSize;
    int k = first % gridSize;
    writeChar(gridRow + r, gridColumn + k, first, firstColorMark);
    int oldRow = r;
    int oldColumn = k;
    KeyCode key = 0;
    do {
        drawSettingLabel(item, static_cast<Attribute>(gridSize * r + k));
        moveMarkers(oldRow, oldColumn, r, k);
        oldRow = r;
        oldColumn = k;
        moveCursor(gridRow + r, gridColumn + k);
        key = readKey();
        step(key, r, k);
    } while (!endsPicker(key));
    color = key == keyEsc ? first : static_cast<Attribute>(gridSize * r + k);
    showCursor(false);
    closeWindow();
    drawSettingLabel(item, color);
}
