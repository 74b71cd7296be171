// Fuzz target: what the user types, before the program acts on it. The
// number parsers (parseNumber, parseLongNumber) on any text, the F6 hex
// entry's conversion (hexEntryBytes) on any entry, and the line input field
// (editLine, inputLine and the name fields) on any text and key stream.
//
// Input: a selector byte, then what that case reads (below).
#include <array>
#include <cstdint>
#include <string>

#include "core/names.h"
#include "core/numbers.h"
#include "core/state.h"
#include "screen/input.h"
#include "screen/screen.h"
#include "search/match.h"
#include "tests/fuzz/keystream.h"

namespace {

using fuzzing::check;

// Decimal mode's reading, told independently: blanks, a sign, then decimal
// digits or "$" and hex digits, all of them, in range of `bits` bits
// ("$" takes every value of the width read as unsigned); 0 otherwise.
int64_t literalValue(std::string_view text, int bits)
{
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    int sign = 1;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        sign = text.front() == '-' ? -1 : 1;
        text.remove_prefix(1);
    }
    const bool dollar = !text.empty() && text.front() == '$';
    if (dollar) text.remove_prefix(1);
    if (text.empty()) return 0;
    const __int128 top = static_cast<__int128>(1) << (bits - 1);
    const __int128 limit = dollar ? 2 * top - 1 : sign < 0 ? top : top - 1;
    __int128 value = 0;
    for (char c : text) {
        const int digit = dollar ? hexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0) return 0;
        value = value * (dollar ? 16 : 10) + digit;
        if (value > limit) return 0;
    }
    value *= sign;
    if (value >= top) value -= 2 * top;  // "$" past the top half: its two's complement
    return static_cast<int64_t>(value);
}

// Hex mode: each character a digit (0 for what is none), modulo 2^64.
uint64_t hexValue(std::string_view text)
{
    unsigned __int128 value = 0;
    for (char c : text) {
        const int digit = hexDigitValue(c);
        value = (value * 16 + static_cast<unsigned>(digit < 0 ? 0 : digit)) & ~uint64_t{0};
    }
    return static_cast<uint64_t>(value);
}

std::string trimmed(std::string text)
{
    text.erase(0, text.find_first_not_of(' '));
    return text;
}

// The parsers agree with the reading told above, with each other, and read
// back every number the program shows.
void checkNumbers(fuzzing::Reader& in)
{
    const int64_t shown = static_cast<int64_t>(in.quad());
    const std::string text = in.rest();
    for (const bool hex : {false, true}) {
        const int64_t wide = parseLongNumber(text, hex);
        const int32_t narrow = parseNumber(text, hex);
        if (hex) {
            check(static_cast<uint64_t>(wide) == hexValue(text), "parseLongNumber in hex: \"" + text + "\"");
            check(narrow == static_cast<int32_t>(static_cast<uint32_t>(wide)), "parseNumber keeps the low bits");
        } else {
            check(wide == literalValue(text, 64), "parseLongNumber: \"" + text + "\"");
            check(narrow == literalValue(text, 32), "parseNumber: \"" + text + "\"");
            // "$" reads the top half of 32 bits as negative; 64 bits hold it whole.
            const bool sameBits = wide == static_cast<int64_t>(static_cast<uint32_t>(narrow));
            const bool dollar = text.find('$') != std::string::npos;
            check(narrow == 0 || wide == narrow || (dollar && narrow < 0 && sameBits),
                  "parseNumber and parseLongNumber differ on \"" + text + "\"");
        }
        // A shown number typed back gives the number (hex shows no sign).
        if (hex && shown < 0) continue;
        check(parseLongNumber(trimmed(formatSectorNumber(shown, hex)), hex) == shown, "a sector number read back");
        check(parseLongNumber(trimmed(formatOffset(shown, hex)), hex) == shown, "an offset read back");
        check(static_cast<int>(formatSectorNumber(shown, hex).size()) <= numberFieldCapacity(shown, hex, 5) ||
                  shown < 0,
              "a sector number fits the field made for it");
    }
}

// The hex entry: at most a byte for each two characters, each pair as its
// digits say, and any bytes written as pairs with blanks between come back.
void checkHexEntry(fuzzing::Reader& in)
{
    const std::string entry = in.rest();
    const std::string bytes = hexEntryBytes(entry);
    check(bytes.size() <= (entry.size() + 1) / 2, "hexEntryBytes gives more bytes than pairs");
    std::string pairs;
    for (char byte : entry) {
        const auto value = static_cast<uint8_t>(byte);
        pairs += std::string(value % 3 == 0 ? " " : "") + hexPair(value);
    }
    check(hexEntryBytes(pairs) == entry, "hex pairs of the input do not read back as the input");
    check(hexEntryBytes(upperCased(pairs)) == entry, "upper-cased pairs read differently");
}


// Whether the cell (row, column) lies in the `count` cells from the
// field's first column on, running on into the rows below as text does.
bool inField(int row, int column, int fieldRow, int fieldColumn, std::size_t count)
{
    const int cell = (row - 1) * screenColumns + column - 1;
    const int first = (fieldRow - 1) * screenColumns + fieldColumn - 1;
    return cell >= first && static_cast<std::size_t>(cell - first) < count;
}

// A field at any place that fits the screen, over any text and keys: it
// ends on its own keys or when they run out; the text it gives is no longer
// than it holds and has no trailing blank; Esc gives back the text passed
// in; a plain field types only 20h-7Fh; nothing but the field's own
// columns changes on the screen once the field is gone, but after Esc,
// which writes the text passed in from the field's first column on.
void checkField(fuzzing::Reader& in, int kind)
{
    const uint8_t length = static_cast<uint8_t>(1 + in.byte() % 78);
    const uint8_t column = static_cast<uint8_t>(1 + in.byte() % (81 - length));
    const uint8_t row = static_cast<uint8_t>(1 + in.byte() % 25);
    const int capacity = in.byte() % 160;
    state.defaultKeysActive = in.byte() % 2 == 1;
    const std::string original = in.bytes(in.byte());
    while (!in.done()) scripted::pushKey(fuzzing::keyWordOf(in.byte()), scripted::atNextRead);

    const bool name = kind >= 2;
    const bool window = kind % 2 == 1;
    const auto before = scripted::screenCells();
    std::string text = original;
    KeyCode exitKey = 0xFFFF;
    const scripted::RunResult run = scripted::runCode([&] {
        if (name) {
            window ? inputName(row, column, length, 0x70, text, exitKey)
                   : editName(row, column, length, 0x70, text, exitKey);
        } else {
            window ? inputLine(row, column, length, 0x70, text, exitKey, capacity)
                   : editLine(row, column, length, 0x70, text, exitKey, capacity);
        }
    });
    check(run.returned || run.keysRanDry, "the field neither ended nor ran out of keys: " + run.failure);
    if (!run.returned) return;
    const std::size_t holds = name ? nameFieldCapacity : static_cast<std::size_t>(std::max<int>(capacity, length));
    std::string plain = original;
    plain.erase(plain.find_last_not_of(' ') + 1);
    if (exitKey == keyEsc) {
        check(text == plain, "Esc did not give back the text passed in");
    } else {
        check(text.size() <= std::max(holds, plain.size()), "the field gives more than it holds");
    }
    check(text.empty() || text.back() != ' ', "a trailing blank left in the field's text");
    for (char c : text) {
        const bool typable = static_cast<uint8_t>(c) >= 0x20 && static_cast<uint8_t>(c) <= 0x7F;
        check(name || typable || original.find(c) != std::string::npos, "a plain field took a byte no key types");
    }
    // A name is drawn as its characters are shown, one cell each.
    const std::size_t shownLength = name ? nameAsShown(original).size() : original.size();
    const auto after = scripted::screenCells();
    for (int r = 1; r <= screenRows; ++r) {
        for (int c = 1; c <= screenColumns; ++c) {
            const std::size_t drawn = exitKey == keyEsc ? std::max<std::size_t>(length, shownLength) : length;
            if (inField(r, c, row, column, drawn)) continue;
            const auto at = static_cast<std::size_t>(((r - 1) * screenColumns + c - 1) * 2);
            check(before[at] == after[at] && before[at + 1] == after[at + 1],
                  "the field changed the cell at row " + std::to_string(r) + ", column " + std::to_string(c));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::Reader in{data, size};
    const uint8_t selector = in.byte();
    switch (selector % 6) {
    case 0:
        checkNumbers(in);
        break;
    case 1:
        checkHexEntry(in);
        break;
    default:
        scripted::reset();
        state = ProgramState{};
        state.colorScheme = {0x30, 0x1F, 0x4E, 0x2F, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07};
        initScreen();
        checkField(in, selector % 6 - 2);
        break;
    }
    return 0;
}
