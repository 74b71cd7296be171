// The eleven colours every screen draws with, and the colour bytes in use.
//
// One table gives each entry its index, its label on the customization
// screen, the colour delivered in the program file and its monochrome
// value; the named indexes below are how the program picks an entry.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

using Attribute = uint8_t;

inline constexpr int colorCount = 11;
using ColorScheme = std::array<Attribute, colorCount>;

enum ColorEntry : uint8_t {
    colorFileName = 0,    // source name, status numbers, key names, input fields
    colorDialog = 1,      // row 2, status labels, dialog frames and texts
    colorOddBytes = 2,    // title, bytes at odd places, filled position bar
    colorEvenBytes = 3,   // main frame, bytes at even places, empty position bar
    colorWaitMark = 4,    // the " WAIT " mark
    colorChanged = 5,     // bytes changed in Edit mode
    colorBorder = 6,      // the screen border; the title box's background
    colorFound = 7,       // bytes found by a search or a seek
    colorHelpNormal = 8,  // help windows and the customization screen
    colorHelpBright = 9,  // key names in help windows
    colorEditCursor = 10  // the byte under the edit cursor, the browser's highlight
};

struct ColorItem {
    ColorEntry entry;
    std::string_view label;
    Attribute delivered;
    Attribute monochrome;
};

inline constexpr std::array<ColorItem, colorCount> colorItems = {{
    {colorFileName, "Filename Display", 79, 15},
    {colorDialog, "Sector # / Dialog Boxes", 78, 7},
    {colorOddBytes, "Heading / Odd Bytes", 31, 7},
    {colorEvenBytes, "Even Bytes / Main Window", 30, 15},
    {colorWaitMark, "Mode \"Wait\" Message", 47, 7},
    {colorChanged, "Bytes Changed in Edit mode", 29, 112},
    {colorBorder, "Border Color (CGA)", 1, 0},
    {colorFound, "Bytes Found by Search", 26, 143},
    {colorHelpNormal, "Help Windows Border/Normal", 78, 7},
    {colorHelpBright, "Help Windows Bright Text", 79, 15},
    {colorEditCursor, "Cursor in Edit mode (**)", 79, 112},
}};

static_assert(
    [] {
        for (int i = 0; i < colorCount; ++i) {
            if (colorItems[static_cast<std::size_t>(i)].entry != i) return false;
        }
        return true;
    }(),
    "colour items stand in the order of their indexes");

[[nodiscard]] constexpr ColorScheme schemeColumn(Attribute ColorItem::*column)
{
    ColorScheme scheme{};
    for (std::size_t i = 0; i < scheme.size(); ++i) scheme[i] = colorItems[i].*column;
    return scheme;
}

inline constexpr ColorScheme deliveredColors = schemeColumn(&ColorItem::delivered);
inline constexpr ColorScheme monochromeScheme = schemeColumn(&ColorItem::monochrome);

// The colour bytes in use: the stored ones from start-up on, changed by the
// customization screen.
struct ConfigBlock {
    std::string marker;
    ColorScheme colors{};
};

extern ConfigBlock configBlock;
