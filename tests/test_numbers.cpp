// The number formats and the parser, in both bases, as tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/numbers.h"

namespace {

// Tables of values check the number formatters and the two parsers in decimal and hex, and a
// failing row is named by its value or text and its base. The formatters pad to a least width,
// decimal with blanks and hex with zeros, and those for wider values grow past it rather than cut
// digits. The parsers return a plain number with no error sign, so 0 stands both for a typed zero
// and for text that decimal mode rejects.
struct WordCase {
    uint16_t value;
    bool hex;
    const char* text;
};

// Decimal is set to the right in five columns; hex is one blank and four digits, so 511 gives "
// 511" or " 01FF" and columns stay aligned when the base changes.
TEST(Numbers, FormatWordIsFiveCharactersInEitherBase)
{
    // clang-format off
    constexpr WordCase cases[] = {
        {0, false, "    0"},  {511, false, "  511"}, {65535, false, "65535"},
        {0, true, " 0000"},   {511, true, " 01FF"},  {65535, true, " FFFF"}, {2879, true, " 0B3F"},
    };
    // clang-format on
    for (const WordCase& c : cases) {
        EXPECT_EQ(formatWord(c.value, c.hex), c.text) << c.value << (c.hex ? " hex" : " decimal");
    }
}

// The value is signed: decimal shows a minus, while hex shows the two's complement bits, so -1 is
// "FFFFFFFF".
struct LongCase {
    int32_t value;
    bool hex;
    const char* text;
};

// A decimal value longer than 8 characters is shown whole, not cut.
TEST(Numbers, FormatLongFillsEightCharactersAndWidensOnlyWhenItMust)
{
    // clang-format off
    constexpr LongCase cases[] = {
        {511, false, "     511"},        {-1, false, "      -1"},
        {12345678, false, "12345678"},   {123456789, false, "123456789"},
        {INT32_MIN, false, "-2147483648"}, {511, true, "000001FF"},
        {-1, true, "FFFFFFFF"},          {INT32_MIN, true, "80000000"},
    };
    // clang-format on
    for (const LongCase& c : cases) {
        EXPECT_EQ(formatLong(c.value, c.hex), c.text) << c.value << (c.hex ? " hex" : " decimal");
    }
}

// Shared by the sector and offset tests; 64 bits let a row hold values past 4294967295.
struct WideCase {
    int64_t value;
    bool hex;
    const char* text;
};

// Up to 65535 the text is the same five characters as formatWord gives. Beyond that, hex keeps its
// leading blank and grows, so 65536 takes six characters in hex, " 10000", but five in decimal.
TEST(Numbers, SectorNumbersAreShownWhole)
{
    // clang-format off
    constexpr WideCase cases[] = {
        {0, false, "    0"},          {65535, false, "65535"},       {65536, false, "65536"},
        {70000, false, "70000"},      {2097152, false, "2097152"},   {0, true, " 0000"},
        {65535, true, " FFFF"},       {65536, true, " 10000"},       {70000, true, " 11170"},
        {2097152, true, " 200000"},   {INT64_C(4294967296), true, " 100000000"},
    };
    // clang-format on
    for (const WideCase& c : cases) {
        EXPECT_EQ(formatSectorNumber(c.value, c.hex), c.text) << c.value << (c.hex ? " hex" : " decimal");
    }
}

// Offsets fill eight characters and hex has no leading blank: 4294967295 just fits as "FFFFFFFF",
// and 0x123456789 takes nine.
TEST(Numbers, OffsetsAreShownWhole)
{
    constexpr WideCase cases[] = {
        {511, false, "     511"},
        {INT64_C(2147483647), false, "2147483647"},
        {INT64_C(4294967296), false, "4294967296"},
        {511, true, "000001FF"},
        {INT64_C(4294967295), true, "FFFFFFFF"},
        {INT64_C(0x123456789), true, "123456789"},
    };
    for (const WideCase& c : cases) {
        EXPECT_EQ(formatOffset(c.value, c.hex), c.text) << c.value << (c.hex ? " hex" : " decimal");
    }
}

// Each entry read both ways: parseNumber in 32 bits, and parseLongNumber,
// the reading of every seek and search start, in 64.
struct ParseCase {
    const char* text;
    bool hex;
    // The two results part when the text needs more than 32 bits: decimal "2147483648" gives 0
    // here but its true value in longValue.
    int32_t value;
    int64_t longValue;
};

// In decimal mode a "$" literal may fill all the bits, so "$FFFFFFFF" is -1 in 32 bits, while a
// plain decimal must fit the signed range. Leading blanks are allowed, trailing ones make the text
// an error. Hex mode rejects nothing: "123456789" loses its top digit in 32 bits and gives
// 0x23456789.
TEST(Numbers, ParseNumberReadsTheBaseInUse)
{
    constexpr ParseCase cases[] = {
        // Decimal mode: a signed literal, or "$" and hex digits; errors give 0.
        {"31", false, 31, 31},
        {"  42", false, 42, 42},
        {"+7", false, 7, 7},
        {"-5", false, -5, -5},
        {"1F", false, 0, 0},
        {"$1F", false, 31, 31},
        {"$1f", false, 31, 31},
        {"-$10", false, -16, -16},
        {"$FFFFFFFF", false, -1, INT64_C(0xFFFFFFFF)},
        {"$100000000", false, 0, INT64_C(0x100000000)},
        {"2147483647", false, 2147483647, 2147483647},
        {"2147483648", false, 0, INT64_C(2147483648)},
        {"-2147483648", false, INT32_MIN, INT32_MIN},
        {"-2147483649", false, 0, INT64_C(-2147483649)},
        {"", false, 0, 0},
        {"   ", false, 0, 0},
        {"-", false, 0, 0},
        {"$", false, 0, 0},
        {"12 ", false, 0, 0},
        {"1 2", false, 0, 0},
        {"0x10", false, 0, 0},
        // The 64-bit limits; leading zeros never make a number too long.
        {"9223372036854775807", false, 0, INT64_MAX},
        {"9223372036854775808", false, 0, 0},
        {"-9223372036854775808", false, 0, INT64_MIN},
        {"-9223372036854775809", false, 0, 0},
        {"18446744073709551616", false, 0, 0},
        {"$FFFFFFFFFFFFFFFF", false, 0, -1},
        {"$7FFFFFFFFFFFFFFF", false, 0, INT64_MAX},
        {"$10000000000000000", false, 0, 0},
        {"-$8000000000000000", false, 0, INT64_MIN},
        {"00000000000000000000042", false, 42, 42},
        {"$00000000000000000001F", false, 31, 31},
        // Hex mode: digits only, either case, wrapping modulo 2^32 (2^64).
        {"1F", true, 31, 31},
        {"1f", true, 31, 31},
        {"0B3F", true, 2879, 2879},
        {"FFFFFFFF", true, -1, INT64_C(0xFFFFFFFF)},
        {"7FFFFFFF", true, INT32_MAX, INT32_MAX},
        {"123456789", true, 0x23456789, INT64_C(0x123456789)},
        {"FFFFFFFFFFFFFFFF", true, -1, -1},
        {"10000000000000001F", true, 31, 31},
        {"", true, 0, 0},
        // Not a digit: counts as the digit 0, so a value always comes back.
        {"-5", true, 5, 5},
        {"$1F", true, 0x01F, 0x01F},
    };
    for (const ParseCase& c : cases) {
        // Both parsers read the same text, so a row also fixes where they must differ.
        EXPECT_EQ(parseNumber(c.text, c.hex), c.value) << '"' << c.text << '"' << (c.hex ? " hex" : " decimal");
        EXPECT_EQ(parseLongNumber(c.text, c.hex), c.longValue)
            << '"' << c.text << '"' << (c.hex ? " hex" : " decimal") << " in 64 bits";
    }
}

TEST(Numbers, ParseNumberLeavesTheTextAsTyped)
{
    // Lower case on purpose: hex accepts either case, and the parser must not change the caller's
    // string to upper case on the way.
    const std::string typed = "ab";
    EXPECT_EQ(parseNumber(typed, true), 0xAB);
    EXPECT_EQ(typed, "ab");
}

}  // namespace
