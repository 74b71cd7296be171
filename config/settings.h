// The settings kept inside the program's own executable file.
//
// The build places `settingsRecord`, 512 bytes, at file offset 4096 of the
// executable (record 8); the stored stretch begins at record offset 320
// (file offset 4416) with the marker "Data goes here:" after its length
// byte. The thirteen setting bytes sit at fixed record offsets.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "shell/state.h"

inline constexpr int settingsRecordNumber = 8;
inline constexpr int settingsFileOffset = settingsRecordNumber * sectorSize;  // 4096
inline constexpr int stretchOffset = 320;                                    // file offset 4416
inline constexpr int noConfirmOffset = 362;
inline constexpr int hexNumbersOffset = 367;
inline constexpr int firstColorOffset = 372;  // colour i at 372 + 5 i
inline constexpr int colorStride = 5;
inline constexpr std::string_view settingsMarker = "Data goes here:";
inline constexpr ColorScheme deliveredColors = {79, 78, 31, 30, 47, 29, 1, 26, 78, 79, 79};

struct ConfigBlock {
    std::string marker;
    ColorScheme colors{};
};

extern ConfigBlock configBlock;

// The record as built into the executable, in its own section.
extern "C" const uint8_t settingsRecord[sectorSize];

void loadStartupSettings();
