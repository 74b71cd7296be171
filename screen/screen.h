// Screen cells, the cursor and the keyboard.
//
// The bottom layer of the user interface: characters and attributes are
// stored straight into the text video page at absolute (row, column)
// positions counted from 1. Rows, columns, heights and widths are plain
// ints; a call that starts off the 80 x 25 screen draws nothing, so a
// coordinate never wraps onto another cell. Display strings may carry
// attribute switches: the byte FFh followed by the attribute of the
// characters after it.
#pragma once

#include <string_view>

#include "core/state.h"

inline constexpr CursorShape cursorUnderlineMono = 0x0C0D;
inline constexpr CursorShape cursorUnderlineColor = 0x0607;
inline constexpr CursorShape cursorBlock = 0x000D;

inline constexpr uint8_t switchByte = 0xFF;

struct RawKey {
    uint16_t scanCode = 0;
    uint16_t charCode = 0;
};

void writeMarked(int row, int column, Attribute attribute, std::string_view text);
void writeText(int row, int column, Attribute attribute, std::string_view text);
void writeChars(int row, int column, std::string_view text);
// One cell: its character and its attribute.
void writeChar(int row, int column, Attribute attribute, uint8_t character);
void fillBox(int row, int column, int height, int width, Attribute attribute, uint8_t character);
void paintBox(int row, int column, int height, int width, Attribute attribute);
[[nodiscard]] uint8_t videoMode();
// The page the write operations store into, for a drawing that stores
// only the cells it would change.
[[nodiscard]] const uint8_t* shownCells();
void showCursor(bool visible);
void moveCursor(int row, int column);
[[nodiscard]] CursorShape getCursorShape();
void setCursorShape(CursorShape shape);
[[nodiscard]] KeyCode readKey();
[[nodiscard]] RawKey readRawKey();
void initScreen();

// --------------------------------------------------------------- for tests
// Used outside screen.cpp by the tests only.

// A colour adapter: any video mode but 7, the monochrome one.
[[nodiscard]] bool colorAdapter();
