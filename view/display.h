// The sector display: hex pane, character pane and the record highlight.
#pragma once

#include <cstdint>

inline constexpr int hexPaneColumn = 4;
inline constexpr int charPaneColumn = 54;
inline constexpr int firstPaneRow = 3;
inline constexpr int bytesPerRow = 24;

// Screen places of byte i (0 to 511) of the sector.
[[nodiscard]] constexpr int byteRow(int i) { return firstPaneRow + i / bytesPerRow; }
[[nodiscard]] constexpr int byteHexColumn(int i) { return hexPaneColumn + 2 * (i % bytesPerRow); }
[[nodiscard]] constexpr int byteCharColumn(int i) { return charPaneColumn + i % bytesPerRow; }
// The character shown for a byte in the character pane.
[[nodiscard]] uint8_t paneCharacter(uint8_t byte, bool showNonAscii);

void showSector();
void restorePaneColors();
void highlightRecords();
