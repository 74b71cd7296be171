// The customization screen: the thirteen settings, a preview of the main
// screen and the colour picker.
//
// Items are numbered 1 to 13: the two switches, then colours 0 to 10 in
// the order of the colour table. Item n stands on row n + 3.
#pragma once

#include "core/state.h"

inline constexpr int firstColorItem = 3;

enum class CustomizeResult : uint8_t {
    done,            // Permanent or Temporary: the settings are in use
    left,            // left at the name prompt: nothing changed
    unknownVersion,  // the caller ends the program
};

// The whole screen, from finding the program file to putting the settings
// into use.
[[nodiscard]] CustomizeResult customizeSettings();

// The screen's parts, which its three files (customize, sample, picker)
// draw for one another.
void drawSettingLabel(int item, Attribute attribute);
void drawSample();
// The colour grid for colour item `item` (3 to 13).
void pickColor(int item);
