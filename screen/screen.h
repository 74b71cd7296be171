// Screen cells, the cursor and the keyboard.
//
// The bottom layer of the user interface: characters and attributes are
// stored straight into the text video page at absolute (row, column)
// positions counted from 1, with no clipping. Display strings may carry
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

void writeMarked(uint8_t row, uint8_t column, Attribute attribute, std::string_view text);
void writeText(uint8_t row, uint8_t column, Attribute attribute, std::string_view text);
void writeChars(uint8_t row, uint8_t column, std::string_view text);
// One cell: its character and its attribute.
void writeChar(uint8_t row, uint8_t column, Attribute attribute, uint8_t character);
void fillBox(uint8_t row, uint8_t column, uint8_t height, uint8_t width, Attribute attribute, uint8_t character);
void paintBox(uint8_t row, uint8_t column, uint8_t height, uint8_t width, Attribute attribute);
[[nodiscard]] uint8_t videoMode();
// The page the write operations store into, for a drawing that stores
// only the cells it would change.
[[nodiscard]] const uint8_t* shownCells();
void showCursor(bool visible);
void moveCursor(uint8_t row, uint8_t column);
[[nodiscard]] CursorShape getCursorShape();
void setCursorShape(CursorShape shape);
[[nodiscard]] KeyCode readKey();
[[nodiscard]] RawKey readRawKey();
void initScreen();

// --------------------------------------------------------------- for tests
// Used outside screen.cpp by the tests only.

// A colour adapter: any video mode but 7, the monochrome one.
[[nodiscard]] bool colorAdapter();
