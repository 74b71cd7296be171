// Names as shown: the real name's UTF-8 read into code page 437 codes, the
// bytes a typed code stands for, and names fitted to a width by the
// characters they show; and on the scripted host, such names typed at the
// source prompt, picked in the browser and offered again by F5, each
// opening the real file and shown on row 2.
#include <gtest/gtest.h>

#include <string>

#include "core/names.h"
#include "readmode.h"

namespace {

// Each case: the real name's bytes, and the codes it shows as (code page
// 437: 82h is é, C4h ─, 01h ☺, 7Fh ⌂, E9h Θ, C0h └, AFh », 80h Ç ...).
TEST(NameAsShown, EachCharacterIsOneCodeAndEveryStrayByteItsOwnGlyph)
{
    struct Case {
        const char* what;
        std::string name;
        std::string shown;
    };
    // clang-format off
    const Case cases[] = {
        {"ASCII", "plain-name_01.bin", "plain-name_01.bin"},
        {"control bytes are their glyphs", "a\x01\x1F\x7F", "a\x01\x1F\x7F"},
        {"two bytes the code page holds", "caf\xC3\xA9.bin", "caf\x82.bin"},
        {"two bytes, first and last of 80h-9Fh", "\xC3\x87\xC3\xBF", "\x80\x98"},
        {"a glyph typed under its neighbour (mu)", "\xCE\xBC", "\xE6"},
        {"three bytes the code page holds", "\xE2\x94\x80\xE2\x82\xA7", "\xC4\x9E"},
        {"three bytes of a glyph below 20h and at 7Fh", "\xE2\x98\xBA\xE2\x8C\x82", "\x01\x7F"},
        {"two bytes it does not hold", "\xC5\x91", "?"},
        {"a control character past 7Fh", "\xC2\x80", "?"},
        {"no-break space", "\xC2\xA0", "?"},
        {"three bytes it does not hold", "\xE2\x82\xAC.txt", "?.txt"},
        {"one stand-in a character", "\xE6\x97\xA5\xE6\x9C\xAC.img", "??.img"},
        {"four bytes", "\xF0\x9F\x98\x80", "?"},
        {"the last code point", "\xF4\x8F\xBF\xBF", "?"},
        {"the last before the surrogates", "\xED\x9F\xBF", "?"},
        {"a stray continuation byte", "a\x80z\xBF", "a\x80z\xBF"},
        {"Latin-1, not UTF-8", "caf\xE9.bin", "caf\xE9.bin"},
        {"truncated at the end", "caf\xC3", "caf\xC3"},
        {"truncated three bytes", "\xE2\x94", "\xE2\x94"},
        {"truncated before ASCII", "\xE2\x94x", "\xE2\x94x"},
        {"a first byte before a whole character", "\xC3\xC3\xA9", "\xC3\x82"},
        {"overlong slash", "\xC0\xAF", "\xC0\xAF"},
        {"overlong with C1h", "\xC1\xBF", "\xC1\xBF"},
        {"overlong three bytes", "\xE0\x80\xAF", "\xE0\x80\xAF"},
        {"overlong four bytes", "\xF0\x80\x80\xAF", "\xF0\x80\x80\xAF"},
        {"a surrogate", "\xED\xA0\x80", "\xED\xA0\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},
        {"no sequence begins with F5h-FFh", "\xF5\x80\xFF", "\xF5\x80\xFF"},
        {"a mix", "/d/\xC3\xA9\xE2\x82\xAC\xC0\xAF\xE9-\xE2\x94", "/d/\x82?\xC0\xAF\xE9-\xE2\x94"},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(nameAsShown(c.name), c.shown) << c.what;
    }
    EXPECT_EQ(firstNameCharacter("").length, 0u);
}

// What a name field puts into a name for a typed code, and that the name
// shows as the code typed: the name opened is the one the user saw.
TEST(TypedNameBytes, ACodeStandsForItsGlyphInUtf8)
{
    struct Case {
        uint8_t code;
        std::string bytes;
    };
    const Case cases[] = {
        {'a', "a"},
        {' ', " "},
        {0x7F, "\x7F"},
        {0x82, "\xC3\xA9"},
        {0xE1, "\xC3\x9F"},
        {0xC4, "\xE2\x94\x80"},
        {0xFE, "\xE2\x96\xA0"},
        {0x01, ""},
        {0x1F, ""},
        {0xFF, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(typedNameBytes(c.code), c.bytes) << int{c.code};
    }
    for (int code = 0x20; code <= 0xFE; ++code) {
        EXPECT_EQ(nameAsShown(typedNameBytes(static_cast<uint8_t>(code))), std::string(1, static_cast<char>(code)))
            << code;
    }
}

// Widths count the characters shown, not the bytes.
TEST(FitName, CountsCharactersAndCutsBetweenThem)
{
    struct Case {
        std::string name;
        std::size_t width;
        std::string start;
        std::string end;
    };
    const std::string e = "\xC3\xA9";
    const Case cases[] = {
        {"caf" + e + ".bin", 8, "caf\x82.bin", "caf\x82.bin"}, {"caf" + e + ".bin", 7, "caf\x82.b~", "~f\x82.bin"},
        {e + e + e + e, 3, "\x82\x82~", "~\x82\x82"},          {"\xE2\x82\xAC\xE9xyz", 5, "?\xE9xyz", "?\xE9xyz"},
        {"\xE2\x82\xAC\xE9xyz", 4, "?\xE9x~", "~xyz"},         {"abc", 0, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fitNameStart(c.name, c.width), c.start) << c.name << " in " << c.width;
        EXPECT_EQ(fitNameEnd(c.name, c.width), c.end) << c.name << " in " << c.width;
    }
}

class NamesProgramTest : public ReadModeTest {
protected:
    void prepare() override { scripted::setCurrentDirectory(directory); }
};

// Typed at F5 as the screen shows it (82h for é), a name opens its UTF-8
// file, not the one the name without é would name.
TEST_F(NamesProgramTest, TypedAtF5ItOpensTheRealName)
{
    const std::string start = makeFile("start.bin", std::string(600, 'S'));
    makeFile("caf\xC3\xA9.bin", std::string(600, 'E'));
    makeFile("caf.bin", std::string(600, 'X'));
    press({keyF5});
    type("caf\x82.bin");
    press({keyEnter});
    START_ON(start);
    EXPECT_EQ(state.sourceName, "caf\xC3\xA9.bin");
    EXPECT_TEXT_AT(2, 4, " café.bin ");
    EXPECT_TEXT_AT(3, 4, "4545");
}

// The list shows each name's characters; the one picked opens by its
// real bytes, UTF-8 or not, and row 2 shows it as the list did.
TEST_F(NamesProgramTest, PickedInTheBrowserItOpensByItsBytes)
{
    makeFile("caf\xC3\xA9.bin", std::string(600, 'E'));
    makeFile("caf\xE9.bin", std::string(600, 'L'));
    makeFile("\xE6\x97\xA5.img", std::string(600, 'J'));
    struct Case {
        std::vector<uint16_t> keys;
        std::string name;
        std::string row2;
        std::string bytes;
    };
    const Case cases[] = {
        {{keyEnter}, "caf\xC3\xA9.bin", " café.bin ", "4545"},
        {{keyRight, keyEnter}, "caf\xE9.bin", " cafΘ.bin ", "4C4C"},
        {{keyRight, keyRight, keyEnter}, "\xE6\x97\xA5.img", " ?.img ", "4A4A"},
    };
    for (const Case& c : cases) {
        scripted::reset();
        scripted::setCurrentDirectory(directory);
        press({keyEnter, keyEnter});
        for (uint16_t key : c.keys) {
            press({key});
        }
        START_ON();
        EXPECT_EQ(state.sourceName, directory + "/" + c.name);
        EXPECT_TEXT_AT(2, 4, c.row2);
        EXPECT_TEXT_AT(3, 4, c.bytes);
    }
    scripted::reset();
    scripted::setCurrentDirectory(directory);
    press({keyEnter, keyEnter});
    START_ON();
    EXPECT_TEXT_AT(7, 11, "café    .bin   cafΘ    .bin   ?       .img");
}

// F5 offers the name shown, and Enter opens that very name again: never
// the name its picture would spell (a stray F9h is no fill, a stand-in no
// "?", a Latin-1 byte no UTF-8 glyph).
TEST_F(NamesProgramTest, OfferedAgainByF5TheSameNameOpens)
{
    struct Case {
        std::string name;
        std::string decoy;
    };
    const Case cases[] = {
        {"o\xF9.txt", "o .txt"},
        {"\xE6\x97\xA5.img", "?.img"},
        {"caf\xE9.bin", "caf\xC3\xA9.bin"},
    };
    for (const Case& c : cases) {
        nextCase();
        const std::string real = makeFile(c.name, std::string(600, 'R'));
        makeFile(c.decoy, std::string(600, 'D'));
        press({keyF5, keyEnter});
        START_ON(real);
        EXPECT_EQ(state.sourceName, real);
        EXPECT_TEXT_AT(3, 4, "5252");
    }
}

}  // namespace
