// Numbers in decimal and hexadecimal; `hex` chooses the base (the program
// passes state.hexNumbers).
//
// Every number the program shows or reads goes through these procedures.
// A value that fits its field is shown in the field's exact form; a larger
// one is shown whole, wider than the field, never cut.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view hexDigits = "0123456789ABCDEF";
// 0 to 15 for a hex digit in either case, -1 for any other character.
[[nodiscard]] int hexDigitValue(char c);
// A byte as the two hex digits the panes show it in, high digit first.
// Inline: the sector display builds its rows from 512 of them.
[[nodiscard]] inline std::string hexPair(uint8_t byte) { return {hexDigits[byte >> 4], hexDigits[byte & 0x0F]}; }

// 5 characters: decimal right-aligned, or a blank and four hex digits.
[[nodiscard]] std::string formatWord(uint16_t value, bool hex);
// A sector number: formatWord's form while the value fits it (0 to 65535),
// otherwise the whole value, wider than 5 characters, never cut; in hex a
// blank and all the digits.
[[nodiscard]] std::string formatSectorNumber(int64_t value, bool hex);
// A byte offset: formatLong's form (below) while the value fits its 8
// characters, otherwise the whole value, never cut.
[[nodiscard]] std::string formatOffset(int64_t value, bool hex);
// Never fails: an entry that is not a number gives 0.
[[nodiscard]] int32_t parseNumber(std::string_view text, bool hex);
// parseNumber for sector numbers and byte offsets, in 64 bits: hex-mode
// digits sum modulo 2^64, decimal mode is a signed 64-bit literal (decimal
// or "$" hex) and 0 on an error. An entry that parseNumber reads without
// wrapping gives the same value here.
[[nodiscard]] int64_t parseLongNumber(std::string_view text, bool hex);
// The characters a number field must hold so that every value from 0 to
// largest can be typed in the base, a sign or "$" included; never fewer
// than the field shows.
[[nodiscard]] int numberFieldCapacity(int64_t largest, bool hex, int length);

// --------------------------------------------------------------- for tests
// Used outside numbers.cpp by the tests only.

// Signed decimal right-aligned in 8 characters (wider when it needs more),
// or 8 hex digits of the value read as unsigned.
[[nodiscard]] std::string formatLong(int32_t value, bool hex);
