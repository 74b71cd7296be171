// The US keyboard both hosts type on: the BIOS word (scan code << 8 |
// character code) of every character code 0-127, from one table of keys.
//
// A character two keys could type belongs to the key a user presses for it:
// Ctrl-H, Ctrl-I and Ctrl-M are Backspace, Tab and Enter; Ctrl-Backspace
// types 7Fh. NUL has no key here, so it stays the word 0000 (Ctrl-Break).
// A host whose input arrives otherwise (a terminal sends LF for Enter)
// puts its few overrides beside its use of this table.
#pragma once

#include <array>
#include <cstdint>

struct KeyCharacters {
    uint8_t scan;
    const char* characters;  // unshifted, shifted, with Ctrl (where the key has them)
};

// clang-format off
inline constexpr KeyCharacters usKeyboard[] = {
    {0x01, "\x1b"},         {0x02, "1!"},           {0x03, "2@"},       {0x04, "3#"},
    {0x05, "4$"},           {0x06, "5%"},           {0x07, "6^\x1e"},   {0x08, "7&"},
    {0x09, "8*"},           {0x0A, "9("},           {0x0B, "0)"},       {0x0C, "-_\x1f"},
    {0x0D, "=+"},           {0x0E, "\x08\x7f"},     {0x0F, "\t"},       {0x10, "qQ\x11"},
    {0x11, "wW\x17"},       {0x12, "eE\x05"},       {0x13, "rR\x12"},   {0x14, "tT\x14"},
    {0x15, "yY\x19"},       {0x16, "uU\x15"},       {0x17, "iI"},       {0x18, "oO\x0f"},
    {0x19, "pP\x10"},       {0x1A, "[{"},           {0x1B, "]}\x1d"},   {0x1C, "\r"},
    {0x1E, "aA\x01"},       {0x1F, "sS\x13"},       {0x20, "dD\x04"},   {0x21, "fF\x06"},
    {0x22, "gG\x07"},       {0x23, "hH"},           {0x24, "jJ\x0a"},   {0x25, "kK\x0b"},
    {0x26, "lL\x0c"},       {0x27, ";:"},           {0x28, "'\""},      {0x29, "`~"},
    {0x2B, "\\|\x1c"},      {0x2C, "zZ\x1a"},       {0x2D, "xX\x18"},   {0x2E, "cC\x03"},
    {0x2F, "vV\x16"},       {0x30, "bB\x02"},       {0x31, "nN\x0e"},   {0x32, "mM"},
    {0x33, ",<"},           {0x34, ".>"},           {0x35, "/?"},       {0x39, " "},
};
// clang-format on

// A character listed under two keys is a mistake in the table.
constexpr bool eachCharacterOnOneKey()
{
    std::array<int, 128> keys{};
    for (const KeyCharacters& key : usKeyboard) {
        for (const char* c = key.characters; *c != 0; ++c) {
            const auto code = static_cast<uint8_t>(*c);
            if (code >= 128 || ++keys[code] > 1) return false;
        }
    }
    return true;
}
static_assert(eachCharacterOnOneKey());

constexpr std::array<uint16_t, 128> makeUsKeyWords()
{
    std::array<uint16_t, 128> words{};
    for (const KeyCharacters& key : usKeyboard) {
        for (const char* c = key.characters; *c != 0; ++c) {
            const auto code = static_cast<uint8_t>(*c);
            words[code] = static_cast<uint16_t>(key.scan << 8 | code);
        }
    }
    return words;
}

inline constexpr std::array<uint16_t, 128> usKeyWords = makeUsKeyWords();
static_assert(usKeyWords['y'] == 0x1579 && usKeyWords['A'] == 0x1E41 && usKeyWords[0x03] == 0x2E03);
static_assert(usKeyWords['\r'] == 0x1C0D && usKeyWords[0x08] == 0x0E08 && usKeyWords[0x0A] == 0x240A);
static_assert(usKeyWords[0x7F] == 0x0E7F && usKeyWords[0x00] == 0x0000 && usKeyWords[0x1B] == 0x011B);
