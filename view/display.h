// The sector display: hex pane, character pane and the record highlight's colours.
//
// Byte i of the sector sits on row 3 + i / 24: its two hex digits at
// columns 4 + 2 (i mod 24) and 5 + 2 (i mod 24), its character at column
// 54 + i mod 24. The colours belong to the screen cells, not the bytes:
// drawing a sector writes characters only, and the colour passes
// (restorePaneColors, the record highlight) run only when colours change.
#pragma once

#include <cstdint>

#include "core/colors.h"

inline constexpr int hexPaneColumn = 4;
inline constexpr int charPaneColumn = 54;
inline constexpr int firstPaneRow = 3;
inline constexpr int bytesPerRow = 24;

// Screen places of byte i (0 to 511) of the sector.
[[nodiscard]] constexpr int byteRow(int i) { return firstPaneRow + i / bytesPerRow; }
[[nodiscard]] constexpr int byteHexColumn(int i) { return hexPaneColumn + 2 * (i % bytesPerRow); }
[[nodiscard]] constexpr int byteCharColumn(int i) { return charPaneColumn + i % bytesPerRow; }
// Colours byte i's two hex cells and its character cell.
void paintByte(int i, Attribute attribute);
// The character shown for a byte in the character pane.
[[nodiscard]] uint8_t paneCharacter(uint8_t byte, bool showNonAscii);

void showSector();
void restorePaneColors();

// --------------------------------------------------------------- for tests
// Used outside display.cpp by the tests only.

// Where, within its record, the first byte of sector lies (exact in 64 bits).
[[nodiscard]] int recordStart(int64_t sector, int16_t recordLength);
