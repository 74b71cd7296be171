// Names as the screen shows them, and kept to a width for a window, a
// field or a message, with "~" where they are cut.
//
// A name is the real name's bytes, as Linux keeps them (UTF-8); the screen
// shows code page 437, one code a character. Each character of a name is
// a valid UTF-8 sequence, shown as the code whose glyph it is, or as
// nameStandIn where the code page has no such glyph; or a single byte of
// no valid sequence (stray, truncated, overlong, a surrogate), shown as
// its own code's glyph. What is shown is only ever a picture: the real
// bytes are what is opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Shown for a character the code page has no glyph for, one a character.
inline constexpr char nameStandIn = '?';

struct NameCharacter {
    std::size_t length = 0;  // its bytes in the name: 1 to 4; 0 for an empty name
    uint8_t shown = 0;       // the code it shows as
};

// The character a name starts with.
[[nodiscard]] NameCharacter firstNameCharacter(std::string_view name);
// The whole name as shown: one code a character, so its length is the
// columns it takes.
[[nodiscard]] std::string nameAsShown(std::string_view name);
// The bytes a code typed into a name puts there: the code itself for
// 20h-7Fh, the UTF-8 of its glyph for 80h-FEh; none for any other code,
// which a name does not take.
[[nodiscard]] std::string typedNameBytes(uint8_t code);

// Shown text (one code a column) whole where it fits in width columns,
// else its first width - 1 codes and "~".
[[nodiscard]] std::string fitShownStart(std::string_view shown, std::size_t width);
// A name shown in at most `width` columns: whole when it fits, else its
// first characters and "~".
[[nodiscard]] std::string fitNameStart(std::string_view name, std::size_t width);
// The same, for a window or a message: "~" and the name's end, where
// names tell files apart.
[[nodiscard]] std::string fitNameEnd(std::string_view name, std::size_t width);
