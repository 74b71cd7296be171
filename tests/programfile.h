// A program file for the customization screen to find: nine records, the
// settings record as built at record 8, every other byte a known pattern.
#pragma once

#include <string>

#include "config/settings.h"

inline constexpr std::size_t programFileSize = 9 * sectorSize + 100;

inline std::string programFileBytes()
{
    std::string bytes(programFileSize, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    for (std::size_t i = 0; i < settingsRecord.size(); ++i)
        bytes[settingsFileOffset + i] = static_cast<char>(settingsRecord[i]);
    return bytes;
}
