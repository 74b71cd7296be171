// The code page 437 glyph table and its lookups; see cp437.h.
#include "platform/common/cp437.h"

#include "platform/platform.h"

namespace {

// Row n holds codes n*16 .. n*16+15.
// clang-format off
constexpr std::array<char32_t, 256> glyphs = {
    // 00h-0Fh: 00h blank, then the face, card-suit and symbol glyphs
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    // 10h-1Fh: arrows and marks
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    // 20h-7Fh: ASCII, with the house at 7Fh
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    // 80h-AFh: accented letters, currency and punctuation
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    // B0h-DFh: shades, box drawing and blocks
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    // E0h-FFh: Greek and mathematical signs, FFh blank
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U' ',
};
// clang-format on

static_assert(glyphs[0x00] == U' ' && glyphs[0x20] == U' ' && glyphs[0xFF] == U' ');
static_assert(glyphs[0x41] == U'A' && glyphs[0x7F] == U'⌂' && glyphs[0xDB] == U'█');

// Characters typed for a glyph that the table holds under a neighbouring
// code point: the Greek mu for the micro sign, beta for the sharp s.
struct Alias {
    char32_t codePoint;
    uint8_t code;
};
constexpr std::array<Alias, 2> aliases = {{
    {U'μ', 0xE6},  // GREEK SMALL LETTER MU for MICRO SIGN
    {U'β', 0xE1},  // GREEK SMALL LETTER BETA for SHARP S
}};

}  // namespace

char32_t cp437ToUnicode(uint8_t code) { return glyphs[code]; }

std::string utf8Encode(char32_t cp)
{
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

std::string cp437ToUtf8(uint8_t code) { return utf8Encode(glyphs[code]); }

std::string cp437ToUtf8(std::string_view codes)
{
    std::string out;
    out.reserve(codes.size());
    for (char c : codes) out += cp437ToUtf8(static_cast<uint8_t>(c));
    return out;
}

// A linear walk is fine: it runs once per typed non-ASCII character.
int unicodeToCp437(char32_t cp)
{
    if (cp == U' ') return 0x20;
    for (int code = 1; code < 0xFF; ++code) {
        if (glyphs[code] == cp) return code;
    }
    for (const Alias& alias : aliases) {
        if (alias.codePoint == cp) return alias.code;
    }
    return -1;
}

std::string codePageGlyphUtf8(uint8_t code) { return cp437ToUtf8(code); }

int codePageCode(char32_t codePoint) { return unicodeToCp437(codePoint); }
