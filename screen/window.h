// Saved screens and framed windows.
//
// Before a window is drawn, the whole page with the cursor and the console
// window and attribute goes into a screen slot; closing the window puts
// the slot back. The window opened at nesting level n uses slot n; slot 3
// is also Edit mode's saved Read-mode screen.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "screen/screen.h"

struct ScreenSlot {
    uint8_t cursorColumn = 0;  // relative to the console window, 1-based
    uint8_t cursorRow = 0;
    uint8_t textAttribute = 0;
    uint8_t windowLeft = 0;  // console window corners, 0-based
    uint8_t windowTop = 0;
    uint8_t windowRight = 0;
    uint8_t windowBottom = 0;
    std::array<uint8_t, videoPageBytes> screen{};
};

enum FrameStyle : uint8_t { frameNone = 0, frameSingle = 1, frameDouble = 2, frameDoubleHorizontal = 3 };

extern std::array<ScreenSlot, 4> screenSlots;
extern bool colorVideo;

void saveScreen(int slot);
void restoreScreen(int slot);
void drawFrame(int row, int column, int height, int width, Attribute attribute, FrameStyle style, bool shadow);
void openWindow(int row, int column, int height, int width, Attribute frameAttribute, FrameStyle style,
                std::string_view title, Attribute titleAttribute, bool shadow, bool explode);
void closeWindow();

// --------------------------------------------------------------- for tests
// Used outside window.cpp by the tests only.

// The attribute a window's shadow gives the cells under it.
inline constexpr Attribute shadowAttribute = 0x08;

// One frame of the opening animation: top row, left column, height, width.
struct FrameBox {
    int row = 0;
    int column = 0;
    int height = 0;
    int width = 0;
};

// The frames the opening animation draws, in order, for a window at
// (row, column) of height and width; openWindow then draws the window
// once more. Empty when the window is too small to frame.
[[nodiscard]] std::vector<FrameBox> explodeFrames(int row, int column, int height, int width);
