// Names as shown: the UTF-8 of a real name read character by character
// into code page 437 codes, and names cut to a width at their end or at
// their start, the cut marked with "~".
#include "core/names.h"

#include <array>

#include "platform/platform.h"

namespace {

// The well-formed UTF-8 sequences of more than one byte, by their first
// byte: how many bytes they take and the range the second one lies in
// (every later byte is 80h-BFh). The narrow second ranges are what refuse
// the overlong forms (E0h, F0h), the surrogates (EDh) and what lies past
// U+10FFFF (F4h); C0h, C1h and F5h-FFh begin no sequence at all.
struct SequenceShape {
    uint8_t firstLow, firstHigh;
    uint8_t length;
    uint8_t secondLow, secondHigh;
};
constexpr std::array<SequenceShape, 7> sequenceShapes = {{
    {0xC2, 0xDF, 2, 0x80, 0xBF},
    {0xE0, 0xE0, 3, 0xA0, 0xBF},
    {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F},
    {0xEE, 0xEF, 3, 0x80, 0xBF},
    {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF4, 4, 0x80, 0xBF},
}};
constexpr uint8_t lastFourByteLead = 0xF4;
constexpr uint8_t lastFourByteSecond = 0x8F;  // F4h 8Fh BFh BFh is U+10FFFF

uint8_t byteAt(std::string_view text, std::size_t index) { return static_cast<uint8_t>(text[index]); }

bool isContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The shape whose sequence the name starts with, or null when it starts
// with no valid sequence of more than one byte.
const SequenceShape* sequenceAtStart(std::string_view name)
{
    const uint8_t first = byteAt(name, 0);
    for (const SequenceShape& shape : sequenceShapes) {
        if (first < shape.firstLow || first > shape.firstHigh || name.size() < shape.length) {
            continue;
        }
        const uint8_t second = byteAt(name, 1);
        const uint8_t secondHigh = first == lastFourByteLead ? lastFourByteSecond : shape.secondHigh;
        if (second < shape.secondLow || second > secondHigh) {
            return nullptr;
        }
        for (std::size_t i = 2; i < shape.length; ++i) {
            if (!isContinuation(byteAt(name, i))) {
                return nullptr;
            }
        }
        return &shape;
    }
    return nullptr;
}

char32_t codePointOf(std::string_view sequence)
{
    const auto leadBits = static_cast<uint8_t>(0x7F >> sequence.size());
    char32_t codePoint = byteAt(sequence, 0) & leadBits;
    for (std::size_t i = 1; i < sequence.size(); ++i) {
        codePoint = (codePoint << 6) | (byteAt(sequence, i) & 0x3F);
    }
    return codePoint;
}

}  // namespace

NameCharacter firstNameCharacter(std::string_view name)
{
    if (name.empty()) {
        return {};
    }
    const SequenceShape* shape = sequenceAtStart(name);
    if (shape == nullptr) {
        return {.length = 1, .shown = byteAt(name, 0)};
    }
    const int code = codePageCode(codePointOf(name.substr(0, shape->length)));
    const auto shown = code < 0 ? static_cast<uint8_t>(nameStandIn) : static_cast<uint8_t>(code);
    return {.length = shape->length, .shown = shown};
}

std::string nameAsShown(std::string_view name)
{
    std::string shown;
    shown.reserve(name.size());
    while (!name.empty()) {
        const NameCharacter character = firstNameCharacter(name);
        shown += static_cast<char>(character.shown);
        name.remove_prefix(character.length);
    }
    return shown;
}

std::string typedNameBytes(uint8_t code)
{
    constexpr uint8_t firstTyped = 0x20;
    constexpr uint8_t lastAscii = 0x7F;
    constexpr uint8_t blank = 0xFF;  // its glyph is a space, which is 20h
    if (code < firstTyped || code == blank) {
        return "";
    }
    return code <= lastAscii ? std::string(1, static_cast<char>(code)) : codePageGlyphUtf8(code);
}

std::string fitShownStart(std::string_view shown, std::size_t width)
{
    if (shown.size() <= width) {
        return std::string(shown);
    }
    if (width == 0) {
        return "";
    }
    return std::string(shown.substr(0, width - 1)) + "~";
}

std::string fitNameStart(std::string_view name, std::size_t width) { return fitShownStart(nameAsShown(name), width); }

std::string fitNameEnd(std::string_view name, std::size_t width)
{
    const std::string shown = nameAsShown(name);
    if (shown.size() <= width) {
        return shown;
    }
    if (width == 0) {
        return "";
    }
    return "~" + shown.substr(shown.size() - (width - 1));
}
