// Numbers in decimal and hexadecimal, in the base chosen by state.hexNumbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// 5 characters: decimal right-aligned, or a blank and four hex digits.
[[nodiscard]] std::string formatWord(uint16_t value);
// At most 8 characters: signed decimal right-aligned (cut to 8), or 8 hex digits.
[[nodiscard]] std::string formatLong(int32_t value);
// A sector number: formatWord's form while the value fits it (0 to 65535),
// otherwise the whole value, wider than 5 characters, never cut.
[[nodiscard]] std::string formatSectorNumber(int64_t value);
// A byte offset: formatLong's form while the value fits its 8 characters,
// otherwise the whole value, never cut.
[[nodiscard]] std::string formatOffset(int64_t value);
// Never fails: an entry that is not a number gives 0.
[[nodiscard]] int32_t parseNumber(std::string_view text);
[[nodiscard]] int32_t intPower(int32_t base, int exponent);
