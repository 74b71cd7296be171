// Number formats and the number parser.
//
// Decimal or hexadecimal by the caller's `hex`. Arithmetic that the formats
// define as wrapping is done on unsigned values, so it never overflows a
// signed type.
#include "core/numbers.h"

#include <algorithm>
#include <limits>

namespace {

// value right-aligned in width characters; a longer text is kept whole.
std::string padLeft(std::string text, std::size_t width)
{
    if (text.size() < width) {
        text.insert(0, width - text.size(), ' ');
    }
    return text;
}

// All the hex digits of value, without leading zeros.
std::string hexText(uint64_t value)
{
    std::string digits;
    do {
        digits.insert(digits.begin(), hexDigits[value % 16]);
        value /= 16;
    } while (value != 0);
    return digits;
}

// At least `digits` hex digits, with leading zeros.
std::string hexFixed(uint64_t value, int digits)
{
    std::string text = hexText(value);
    if (text.size() < static_cast<std::size_t>(digits)) {
        text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
    }
    return text;
}

// Signed hex for the values no field expects (negative sector numbers).
std::string signedHex(int64_t value)
{
    if (value >= 0) {
        return hexText(static_cast<uint64_t>(value));
    }
    return "-" + hexText(0 - static_cast<uint64_t>(value));
}

// Hex mode: every character is a digit, most significant first, summed
// modulo 2^64; a narrower reading keeps the low bits, which is the same sum
// modulo its own power of two. A character that is no hex digit counts as
// the digit 0, so the callers, which only clamp, always get a value.
uint64_t parseHexEntry(std::string_view text)
{
    uint64_t sum = 0;
    for (char c : text) {
        const int digit = hexDigitValue(c);
        sum = sum * 16 + static_cast<uint64_t>(digit < 0 ? 0 : digit);
    }
    return sum;
}

// The digits after the sign of a decimal-mode literal, as a magnitude;
// false when they are not all digits of the base or pass limit. Checked
// before each step, so no run of digits, leading zeros included, can wrap.
bool readMagnitude(std::string_view digits, uint64_t base, uint64_t limit, uint64_t& magnitude)
{
    if (digits.empty()) {
        return false;
    }
    magnitude = 0;
    for (char c : digits) {
        const int digit = base == 16 ? hexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0 || magnitude > (limit - static_cast<uint64_t>(digit)) / base) {
            return false;
        }
        magnitude = magnitude * base + static_cast<uint64_t>(digit);
    }
    return true;
}

// Decimal mode: a signed literal of `bits` bits (32 or 64), decimal or "$"
// hex, as its two's-complement bits; 0 on an error. "$" takes any value of
// the width read as unsigned, so only the top half comes out negative.
uint64_t parseLiteral(std::string_view text, int bits)
{
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        return 0;
    }
    text.remove_prefix(start);
    const bool negative = text.front() == '-';
    if (negative || text.front() == '+') {
        text.remove_prefix(1);
    }
    const uint64_t top = uint64_t{1} << (bits - 1);
    const uint64_t allBits = top | (top - 1);
    const bool dollar = !text.empty() && text.front() == '$';
    const uint64_t limit = dollar ? allBits : negative ? top : top - 1;
    uint64_t magnitude = 0;
    if (!readMagnitude(dollar ? text.substr(1) : text, dollar ? 16 : 10, limit, magnitude)) {
        return 0;
    }
    return negative ? 0 - magnitude : magnitude;
}

// The one reading of an entry, in `bits` bits; the caller keeps those bits.
uint64_t parseEntry(std::string_view text, bool hex, int bits)
{
    return hex ? parseHexEntry(text) : parseLiteral(text, bits);
}

}  // namespace

int hexDigitValue(char c)
{
    if (c >= 'a' && c <= 'f') {
        c = static_cast<char>(c - 'a' + 'A');
    }
    std::size_t place = hexDigits.find(c);
    return place == std::string_view::npos ? -1 : static_cast<int>(place);
}

std::string formatWord(uint16_t value, bool hex)
{
    if (hex) {
        return " " + hexFixed(value, 4);
    }
    return padLeft(std::to_string(value), 5);
}

std::string formatLong(int32_t value, bool hex)
{
    if (hex) {
        return hexFixed(static_cast<uint32_t>(value), 8);
    }
    return padLeft(std::to_string(value), 8);
}

std::string formatSectorNumber(int64_t value, bool hex)
{
    if (value >= 0 && value <= 0xFFFF) {
        return formatWord(static_cast<uint16_t>(value), hex);
    }
    if (hex) {
        return " " + signedHex(value);
    }
    return padLeft(std::to_string(value), 5);
}

std::string formatOffset(int64_t value, bool hex)
{
    if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()) {
        return formatLong(static_cast<int32_t>(value), hex);
    }
    if (hex) {
        return value >= 0 ? hexFixed(static_cast<uint64_t>(value), 8) : signedHex(value);
    }
    return padLeft(std::to_string(value), 8);
}

int32_t parseNumber(std::string_view text, bool hex)
{
    return static_cast<int32_t>(static_cast<uint32_t>(parseEntry(text, hex, 32)));
}

int64_t parseLongNumber(std::string_view text, bool hex) { return static_cast<int64_t>(parseEntry(text, hex, 64)); }

int numberFieldCapacity(int64_t largest, bool hex, int length)
{
    const uint64_t base = hex ? 16 : 10;
    uint64_t value = largest < 0 ? 0 : static_cast<uint64_t>(largest);
    int digits = 1;
    while (value >= base) {
        value /= base;
        ++digits;
    }
    return std::max(length, digits + 1);
}
