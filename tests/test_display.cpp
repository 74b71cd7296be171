// The sector panes: hex digits and characters, short and empty sectors,
// the byte colours, and the record highlight (Ctrl-R).
#include "tests/readmode.h"

#include "screen/screen.h"
#include "view/display.h"

namespace {

constexpr Attribute even = deliveredColors[3];
constexpr Attribute odd = deliveredColors[2];

class DisplayTest : public ReadModeTest {
protected:
    // The two hex cells and the character cell of byte i have this colour.
    static ::testing::AssertionResult byteColored(int i, Attribute wanted)
    {
        const int r = byteRow(i);
        const Attribute shown[] = {attr(r, byteHexColumn(i)), attr(r, byteHexColumn(i) + 1),
                                   attr(r, byteCharColumn(i))};
        for (Attribute a : shown) {
            if (a != wanted) {
                return ::testing::AssertionFailure() << "byte " << i << " has " << int(a) << ", wanted " << int(wanted);
            }
        }
        return ::testing::AssertionSuccess();
    }

    // Every cell of the panes' rows from column 2 to 78 past the first
    // `bytes` bytes is blank.
    static void expectBlankAfter(int bytes)
    {
        for (int r = 3; r <= 24; ++r) {
            for (int c = 2; c <= 78; ++c) {
                const bool used = [&] {
                    for (int i = 0; i < bytes; ++i) {
                        if (byteRow(i) == r &&
                            (c == byteHexColumn(i) || c == byteHexColumn(i) + 1 || c == byteCharColumn(i))) {
                            return true;
                        }
                    }
                    return false;
                }();
                if (!used) {
                    ASSERT_EQ(scripted::cellChar(r, c), ' ') << "row " << r << " column " << c << "\n"
                                                             << scripted::dumpScreen();
                }
            }
        }
    }
};

TEST_F(DisplayTest, FullSectorShowsHexAndCharacters)
{
    START_ON(makeFile("data.bin", 1024, [](std::size_t i) { return static_cast<uint8_t>('A' + i % 26); }));
    EXPECT_ROW(3, glyphs("\xB2  4142434445464748494A4B4C4D4E4F505152535455565758  ABCDEFGHIJKLMNOPQRSTUVWX  \xBA"));
    // Bytes 504 to 511 on row 24: 504 mod 26 = 10, so K to R.
    EXPECT_ROW(24, glyphs("\xB0  4B4C4D4E4F505152                                  KLMNOPQR                  \xBA"));
    EXPECT_TEXT_AT(2, 64, " Read ");
    EXPECT_TRUE(byteColored(0, even));
    EXPECT_TRUE(byteColored(1, odd));
    EXPECT_TRUE(byteColored(511, odd));
    EXPECT_EQ(attr(3, 53), odd);
}

// A 513-byte file ends in a sector of one byte, a 1024-byte file in an
// empty one, and an empty file is one empty sector.
TEST_F(DisplayTest, ShortAndEmptyLastSectorsLeaveThePanesBlank)
{
    struct Case {
        std::size_t size;
        int bytesShown;
        const char* mark;
    };
    constexpr Case cases[] = {{513, 1, "(EOF)"}, {1024, 0, "(EOF)"}, {0, 0, "(TOF)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        scripted::reset();
        press({keyEnd});
        START_ON(makeFile("short.bin", c.size, [](std::size_t) { return uint8_t{0x41}; }));
        EXPECT_TEXT_AT(2, 64, std::string(" Read ") + c.mark);
        expectBlankAfter(c.bytesShown);
        if (c.bytesShown == 1) {
            EXPECT_TEXT_AT(3, 4, "41");
            EXPECT_TEXT_AT(3, 54, "A");
        }
        EXPECT_EQ(attr(3, 2), odd & 0x7F);
        EXPECT_EQ(attr(24, 78), odd & 0x7F);
        EXPECT_EQ(attr(3, 52), odd & 0x7F);
        EXPECT_TRUE(byteColored(0, even));
        EXPECT_TRUE(byteColored(511, odd));
    }
}

// Back from a short sector, a full one fills the panes again.
TEST_F(DisplayTest, FullSectorAfterAShortOneIsWhole)
{
    press({keyPgDn, keyPgUp});
    START_ON(makeFile("data.bin", 530, [](std::size_t) { return uint8_t{0x42}; }));
    for (int i = 0; i < 512; ++i) {
        ASSERT_EQ(scripted::cellChar(byteRow(i), byteCharColumn(i)), 'B') << i;
        ASSERT_EQ(scripted::cellChar(byteRow(i), byteHexColumn(i)), '4') << i;
        ASSERT_EQ(scripted::cellChar(byteRow(i), byteHexColumn(i) + 1), '2') << i;
    }
}

// 24 bytes fill row 3 exactly and leave row 4 blank.
TEST_F(DisplayTest, ExactlyOneRow)
{
    START_ON(makeFile("row.bin", 24, [](std::size_t i) { return static_cast<uint8_t>('a' + i); }));
    EXPECT_ROW(3, glyphs("\xB2  6162636465666768696A6B6C6D6E6F707172737475767778  abcdefghijklmnopqrstuvwx  \xBA"));
    expectBlankAfter(24);
}

TEST_F(DisplayTest, NonAsciiBytesShowAsDotsUntilF7)
{
    const std::string bytes = std::string("\x00\x1F\x7F\x80\xFF\x20\x41\x0D", 8);
    const uint8_t off[] = {'.', '.', 0x7F, '.', '.', ' ', 'A', '.'};
    const uint8_t on[] = {0x00, 0x1F, 0x7F, 0x80, 0xFF, ' ', 'A', 0x0D};
    const std::string file = makeFile("chars.bin", bytes);
    START_ON(file);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(scripted::cellChar(3, 54 + i), off[i]) << i;
        EXPECT_EQ(paneCharacter(static_cast<uint8_t>(bytes[static_cast<std::size_t>(i)]), false), off[i]) << i;
    }
    EXPECT_TEXT_AT(3, 4, "001F7F80FF20410D");
    scripted::reset();
    press({keyF7});
    START_ON(file);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(scripted::cellChar(3, 54 + i), on[i]) << i;
    }
}

// Sector 0 with records of 100 bytes changes colour at bytes 0, 100, ...,
// 500; sector 1 lies 12 bytes into a record, so its first start is byte 88.
TEST_F(DisplayTest, RecordsOfOneHundredBytes)
{
    const std::string file = makeSized("records.bin", 4096);
    press({keyCtrlR});
    type("100");
    press({keyEnter});
    START_ON(file);
    // Six starts from a false flag: records in odd, even, odd, ... colours.
    for (int i = 0; i < 512; ++i) {
        ASSERT_TRUE(byteColored(i, (i / 100) % 2 == 0 ? odd : even));
    }
    EXPECT_TEXT_AT(2, 64, " Read ");

    scripted::reset();
    press({keyCtrlR});
    type("100");
    press({keyEnter, keyPgDn});
    START_ON(file);
    // The flag ended sector 0 false again; the first start turns it true.
    for (int i = 0; i < 512; ++i) {
        ASSERT_TRUE(byteColored(i, i < 88 ? even : ((i - 88) / 100) % 2 == 0 ? odd : even));
    }
    EXPECT_EQ(recordStart(1, 100), 12);
    // Beyond 32 bits: sector 2^32 starts 2^41 mod 100 = 52 bytes into a record.
    EXPECT_EQ(recordStart(INT64_C(4294967296), 100), 52);
}

TEST_F(DisplayTest, RecordLengthOneAlternatesByteByByte)
{
    press({keyCtrlR});
    type("1");
    press({keyEnter});
    START_ON(makeSized("records.bin", 1024));
    for (int i = 0; i < 512; ++i) {
        ASSERT_TRUE(byteColored(i, i % 2 == 0 ? odd : even));
    }
}

// The colour toggle carries over from one display to the next: sector 0
// holds 103 starts of 5-byte records, so drawing it again (F7) swaps the
// two colours of its records.
TEST_F(DisplayTest, OddCountOfRecordStartsSwapsTheColoursOnRedraw)
{
    const std::string file = makeSized("records.bin", 1024);
    for (const bool redrawn : {false, true}) {
        SCOPED_TRACE(redrawn);
        scripted::reset();
        press({keyCtrlR});
        type("5");
        press({keyEnter});
        if (redrawn) {
            press({keyF7});
        }
        START_ON(file);
        for (int i = 0; i < 512; ++i) {
            const bool firstColour = (i / 5) % 2 == 0;
            ASSERT_TRUE(byteColored(i, firstColour != redrawn ? odd : even));
        }
        EXPECT_EQ(state.recordColorFlag, !redrawn);
    }
}

TEST_F(DisplayTest, HighlightWindowAsksForTheLength)
{
    press({keyCtrlR});
    START_ON(makeSized("records.bin", 1024));
    EXPECT_TEXT_AT(10, 20, glyphs("\xD5"));
    EXPECT_NE(scripted::screenRow(10).find("Highlight Records"), std::string::npos) << scripted::dumpScreen();
    EXPECT_TEXT_AT(12, 22, "Enter Record Length:");
    EXPECT_EQ(attr(12, 22), deliveredColors[1]);
    EXPECT_EQ(attr(12, 43), deliveredColors[0]);
}

// Esc, an empty entry, 0 and a negative length leave the highlight off and
// the screen as it was; Ctrl-R while it is on turns it off.
TEST_F(DisplayTest, RefusedLengthsLeaveTheHighlightOff)
{
    const std::string file = makeSized("records.bin", 1024);
    START_ON(file);
    const std::string before = scripted::dumpScreen();
    struct Case {
        const char* typed;
        uint16_t ending;
        bool hex;
    };
    constexpr Case cases[] = {{"100", keyEsc, false},
                              {"", keyEnter, false},
                              {"0", keyEnter, false},
                              {"-5", keyEnter, false},
                              {"8000", keyEnter, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        scripted::reset();
        if (c.hex) {
            press({keyShiftF7});
        }
        press({keyCtrlR});
        type(c.typed);
        press({c.ending});
        if (c.hex) {
            press({keyShiftF7});
        }
        START_ON(file);
        EXPECT_FALSE(state.recordHighlight);
        EXPECT_EQ(scripted::dumpScreen(), before);
    }
    scripted::reset();
    press({keyCtrlR});
    type("7");
    press({keyEnter, keyCtrlR});
    START_ON(file);
    EXPECT_FALSE(state.recordHighlight);
    EXPECT_EQ(state.recordLengthText, "7");
    EXPECT_EQ(scripted::dumpScreen(), before);
}

}  // namespace
