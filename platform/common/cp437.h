// The code page 437 glyph table: every byte the program stores into a video
// cell is shown as one of these 256 glyphs, so no data byte ever reaches a
// terminal as a control character.
//
// Both hosts draw through it; the terminal host also uses the reverse lookup
// to turn a typed non-ASCII character into the character code a PC keyboard
// would have delivered.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The glyph of a code, as a Unicode code point. Codes 00h, 20h and FFh
// are blanks (shown as a space).
[[nodiscard]] char32_t cp437ToUnicode(uint8_t code);
// The glyph of one code, encoded as UTF-8 (one to three bytes).
[[nodiscard]] std::string cp437ToUtf8(uint8_t code);
// A run of codes (a screen row, a stored field), glyph by glyph.
[[nodiscard]] std::string cp437ToUtf8(std::string_view codes);
// The code whose glyph is this code point, or -1 when the code page has none.
// A plain ASCII character (20h-7Eh) is its own code; the blank glyph maps to
// 20h, never to 00h or FFh.
[[nodiscard]] int unicodeToCp437(char32_t codePoint);
// The UTF-8 encoding of any code point (used for the glyphs and by tests).
[[nodiscard]] std::string utf8Encode(char32_t codePoint);
