// Screen slots, frames and framed windows.
//
// A slot holds the whole video page with the console layer's cursor, text
// attribute and window, so a window vanishes without a trace when its slot
// goes back. The window at nesting level n (state.slotDepth) lives in slot
// n; slot 3 doubles as Edit mode's saved screen. Slots are copied from and
// to the page chosen once at start-up by colorVideo.
#include "screen/window.h"

#include <algorithm>
#include <cstring>

std::array<ScreenSlot, 4> screenSlots{};
bool colorVideo = true;

namespace {

struct BorderChars {
    uint8_t horizontal;
    uint8_t vertical;
    uint8_t topLeft;
    uint8_t topRight;
    uint8_t bottomLeft;
    uint8_t bottomRight;
};

// Indexed by FrameStyle; frameNone has no border.
constexpr std::array<BorderChars, 4> borderTable = {{
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
    {0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9},
    {0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC},
    {0xCD, 0xB3, 0xD5, 0xB8, 0xD4, 0xBE},
}};

bool validSlot(int slot) { return slot >= 0 && slot < static_cast<int>(screenSlots.size()); }

uint8_t* slotPage() { return videoPage(colorVideo ? colorSegment : monoSegment); }

// A slot keeps the console window's corners 0-based; the console counts
// them from 1.
uint8_t zeroBased(uint8_t corner) { return static_cast<uint8_t>(corner - 1); }
uint8_t oneBased(uint8_t corner) { return static_cast<uint8_t>(corner + 1); }

void drawBorder(int row, int column, int h, int w, Attribute attribute, const BorderChars& chars)
{
    writeChar(row, column, attribute, chars.topLeft);
    writeChar(row, column + w, attribute, chars.topRight);
    writeChar(row + h, column, attribute, chars.bottomLeft);
    writeChar(row + h, column + w, attribute, chars.bottomRight);
    fillBox(row, column + 1, 1, w - 1, attribute, chars.horizontal);
    fillBox(row + h, column + 1, 1, w - 1, attribute, chars.horizontal);
    fillBox(row + 1, column, h - 1, 1, attribute, chars.vertical);
    fillBox(row + 1, column + w, h - 1, 1, attribute, chars.vertical);
}

}  // namespace

// ---------------------------------------------------------------- slots

void saveScreen(int slot)
{
    if (!validSlot(slot)) {
        return;
    }
    ScreenSlot& saved = screenSlots[slot];
    uint8_t left = 1, top = 1, right = screenColumns, bottom = screenRows;
    consoleGetWindow(left, top, right, bottom);
    saved.cursorColumn = consoleWhereX();
    saved.cursorRow = consoleWhereY();
    saved.textAttribute = consoleTextAttribute();
    saved.windowLeft = zeroBased(left);
    saved.windowTop = zeroBased(top);
    saved.windowRight = zeroBased(right);
    saved.windowBottom = zeroBased(bottom);
    std::memcpy(saved.screen.data(), slotPage(), videoPageBytes);
}

void restoreScreen(int slot)
{
    if (!validSlot(slot)) {
        return;
    }
    const ScreenSlot& saved = screenSlots[slot];
    std::memcpy(slotPage(), saved.screen.data(), videoPageBytes);
    consoleSetTextAttribute(saved.textAttribute);
    consoleSetWindow(oneBased(saved.windowLeft), oneBased(saved.windowTop), oneBased(saved.windowRight),
                     oneBased(saved.windowBottom));
    consoleGotoXY(saved.cursorColumn, saved.cursorRow);
}

// ---------------------------------------------------------------- frames

// The frame covers rows row..row+h and columns column..column+w. A frame
// too small to have a border, or of an unknown style, draws nothing.
void drawFrame(int row, int column, int height, int width, Attribute attribute, FrameStyle style, bool shadow)
{
    if (height < 2 || width < 1 || style > frameDoubleHorizontal) {
        return;
    }
    if (style != frameNone) {
        drawBorder(row, column, height, width, attribute, borderTable[style]);
    }
    fillBox(row + 1, column + 1, height - 1, width - 1, attribute, 0x20);
    if (shadow && row + height < screenRows && column > 2) {
        paintBox(row + 1, column - 2, height + 1, 2, shadowAttribute);
        paintBox(row + height + 1, column, 1, width - 1, shadowAttribute);
    }
}

// The window grows from its centre: one row up and down per step and
// w div h + 1 columns (at most 4) left and right, until it reaches its size.
std::vector<FrameBox> explodeFrames(int row, int column, int height, int width)
{
    std::vector<FrameBox> frames;
    if (height < 2 || width < 1) {
        return frames;
    }
    int top = row + height / 2;
    int bottom = row + height - height / 2;
    int left = column + width / 2;
    int right = column + width - width / 2;
    const int step = std::min(width / height + 1, 4);
    do {
        if (top > row) {
            --top;
        }
        if (bottom < row + height) {
            ++bottom;
        }
        if (left > column) {
            left = std::max(left - step, column);
        }
        if (right < column + width) {
            right = std::min(right + step, column + width);
        }
        frames.push_back(FrameBox{.row = top, .column = left, .height = bottom - top, .width = right - left});
    } while (top != row || bottom != row + height || left != column || right != column + width);
    return frames;
}

// ---------------------------------------------------------------- windows

// The screen is saved before anything is drawn. Past the three window
// levels there is no slot left: the count still rises so that closing
// stays balanced, but nothing is saved or restored for that level.
void openWindow(int row, int column, int height, int width, Attribute frameAttribute, FrameStyle style,
                std::string_view title, Attribute titleAttribute, bool shadow, bool explode)
{
    ++state.slotDepth;
    saveScreen(state.slotDepth);
    if (explode) {
        for (const FrameBox& frame : explodeFrames(row, column, height, width)) {
            drawFrame(frame.row, frame.column, frame.height, frame.width, frameAttribute, style, shadow);
            if (videoMode() == 7) {
                delayMilliseconds(10);
            }
        }
    }
    drawFrame(row, column, height, width, frameAttribute, style, shadow);
    title = title.substr(0, maxText);
    if (!title.empty()) {
        writeText(row, column + 1, frameAttribute, "[ ");
        writeText(row, column + 3, titleAttribute, title);
        writeText(row, column + 3 + static_cast<int>(title.size()), frameAttribute, " ]");
    }
}

// With no window open there is no saved screen to bring back, so nothing
// happens.
void closeWindow()
{
    if (state.slotDepth <= 0) {
        return;
    }
    restoreScreen(state.slotDepth);
    --state.slotDepth;
}
