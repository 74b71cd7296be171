// Screen cells, cursor and keys on the scripted host.
#include <gtest/gtest.h>

#include <string>

#include "platform/scripted/scripted.h"
#include "screen/screen.h"
#include "screen/window.h"

namespace {

// Checks the text-screen drawing routines, the cursor calls and the key decoding against a
// scripted host that stands in for the display and keyboard. Tests draw through the screen
// functions, then read characters and attributes back through the scripted accessors or straight
// from the video page. Rows and columns count from 1, up to 25 and 80. Key tests queue BIOS words
// first and run the reading code inside runCode, which hands back how the run ended. The fixture
// rebuilds the shared host, program state and screen before each test.
class ScreenTest : public ::testing::Test {
protected:
    // The order matters: initScreen takes the color or monochrome setting from the host's video
    // mode, so the host has to be reset before it runs.
    void SetUp() override
    {
        scripted::reset();
        state = ProgramState{};
        initScreen();
    }
};

// Builds a string from exact byte values. In a literal, "\x70CD" would be read as one long hex
// escape, since C and D are hex digits too.
std::string bytes(std::initializer_list<uint8_t> list) { return std::string(list.begin(), list.end()); }

TEST_F(ScreenTest, WriteMarkedSwitchesAttributesWithoutTakingCells)
{
    // The z sits just past the four cells the marked text should fill. If the FFh or its attribute
    // byte took a cell, z or its 4Eh would be overwritten.
    writeText(5, 14, 0x4E, "z");
    writeMarked(5, 10, 0x07, bytes({'A', 'B', 0xFF, 0x70, 'C', 'D'}));
    EXPECT_EQ(scripted::screenText(5, 10, 5), "ABCDz") << scripted::dumpScreen();
    EXPECT_EQ(scripted::cellAttr(5, 10), 0x07);
    EXPECT_EQ(scripted::cellAttr(5, 11), 0x07);
    EXPECT_EQ(scripted::cellAttr(5, 12), 0x70);
    EXPECT_EQ(scripted::cellAttr(5, 13), 0x70);
    EXPECT_EQ(scripted::cellAttr(5, 14), 0x4E);
}

TEST_F(ScreenTest, SwitchCases)
{
    struct Case {
        std::string text;
        std::string shown;
        std::vector<uint8_t> attrs;
    };
    // clang-format off
    const Case cases[] = {
        {bytes({0xFF, 0x1E, 0xFF, 0x4F, 'x', 'y'}), "xy", {0x4F, 0x4F}},   // the later switch wins
        {bytes({'a', 0xFF, 0xFF, 'b'}), "ab", {0x07, 0xFF}},              // FFh as the attribute
        {bytes({0xFF, 0x20, 'p', 0xFF, 0x30, 'q'}), "pq", {0x20, 0x30}},  // switch first
    };
    // clang-format on
    for (const Case& c : cases) {
        // Attribute 00h appears in none of the expected lists, so a cell that writeMarked missed,
        // or one it wrote beyond the text, shows up in the checks below.
        fillBox(1, 1, 1, 80, 0x00, ' ');
        writeMarked(1, 1, 0x07, c.text);
        EXPECT_EQ(scripted::screenText(1, 1, 3), c.shown + " ");
        for (std::size_t i = 0; i < c.attrs.size(); ++i) {
            EXPECT_EQ(scripted::cellAttr(1, 1 + static_cast<int>(i)), c.attrs[i]) << "cell " << i;
        }
        EXPECT_EQ(scripted::cellAttr(1, 1 + static_cast<int>(c.attrs.size())), 0x00);
    }
}

TEST_F(ScreenTest, WriteTextShowsFFhAndWriteMarkedNever)
{
    writeText(2, 1, 0x07, bytes({'a', 0xFF, 'b'}));
    EXPECT_EQ(scripted::cellChar(2, 2), 0xFF);
    EXPECT_EQ(scripted::cellChar(2, 3), 'b');
    // FFh and the 17h after it are both consumed, so b lands in column 2 and column 3 stays blank.
    writeMarked(3, 1, 0x07, bytes({'a', 0xFF, 0x17, 'b'}));
    EXPECT_EQ(scripted::cellChar(3, 2), 'b');
    EXPECT_EQ(scripted::cellChar(3, 3), ' ');
}

TEST_F(ScreenTest, TextPastColumn80ContinuesOnTheNextRow)
{
    std::string text;
    for (int i = 0; i < 100; ++i) {
        text += static_cast<char>('0' + i % 10);
    }
    // Columns 41 to 80 hold the first 40 characters; the other 60 fill columns 1 to 60 of row 4.
    writeText(3, 41, 0x1F, text);
    EXPECT_EQ(scripted::screenText(3, 41, 40), text.substr(0, 40));
    EXPECT_EQ(scripted::screenText(4, 1, 60), text.substr(40));
    EXPECT_EQ(scripted::cellChar(4, 61), ' ');
    EXPECT_EQ(scripted::cellAttr(4, 60), 0x1F);
    EXPECT_EQ(scripted::cellAttr(4, 61), 0x07);
}

TEST_F(ScreenTest, TextIsCutTo120Bytes)
{
    std::string text(130, 'x');
    // 120 bytes are 80 cells on row 1 and 40 on row 2, so column 41 is the first one left blank.
    writeText(1, 1, 0x07, text);
    EXPECT_EQ(scripted::cellChar(2, 40), 'x');
    EXPECT_EQ(scripted::cellChar(2, 41), ' ');
    // The limit counts bytes, not cells: 118 y's plus the two switch bytes make 120, though only
    // 118 cells are drawn, 80 on row 5 and 38 on row 6.
    writeMarked(5, 1, 0x07, std::string(118, 'y') + bytes({0xFF, 0x70, 'z'}));
    EXPECT_EQ(scripted::cellChar(6, 38), 'y');
    EXPECT_EQ(scripted::cellChar(6, 39), ' ');  // the z lies past the cut
}

TEST_F(ScreenTest, WritesStopAtTheEndOfThePage)
{
    // The explicit length copies the whole page, zero bytes included; comparing it at the end
    // catches a write that runs out of the color page into this one.
    const std::string monoBefore(reinterpret_cast<const char*>(videoPage(monoSegment)), videoPageBytes);
    writeText(25, 75, 0x07, std::string(20, 'e'));
    writeChars(25, 79, "abcdef");
    fillBox(24, 1, 5, 80, 0x70, 'f');
    paintBox(25, 70, 3, 50, 0x1F);
    // Only the e fits. The box calls before it left another character and attribute in this cell,
    // so both checks prove that this last write was drawn up to the edge.
    writeText(25, 80, 0x07, "end");
    EXPECT_EQ(scripted::cellChar(25, 80), 'e');
    EXPECT_EQ(scripted::cellAttr(25, 80), 0x07);
    EXPECT_EQ(scripted::cellChar(23, 80), ' ');
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(videoPage(monoSegment)), videoPageBytes), monoBefore);
}

// A coordinate off the screen draws nothing, rather than landing on some
// other cell; a box keeps the rows that start on the screen.
TEST_F(ScreenTest, CoordinatesOffTheScreenDrawNothing)
{
    const std::string before(reinterpret_cast<const char*>(shownCells()), videoPageBytes);
    // 257 is 1 when cut to 8 bits, and column 81 of row 1 would be column 1 of row 2 in a plain
    // offset sum; both must be refused, not wrapped.
    const int off[][2] = {{0, 1}, {1, 0}, {26, 1}, {1, 81}, {-1, 5}, {5, -3}, {257, 1}, {1, 257}, {0, 0}};
    for (const auto& at : off) {
        writeText(at[0], at[1], 0x4E, "text");
        writeMarked(at[0], at[1], 0x4E, "marked");
        writeChars(at[0], at[1], "chars");
        writeChar(at[0], at[1], 0x4E, '#');
        fillBox(at[0], at[1], 1, 3, 0x4E, '#');
        paintBox(at[0], at[1], 1, 3, 0x4E);
    }
    // Comparing inside EXPECT_TRUE keeps the raw page bytes out of a failure message, which shows
    // the screen dump instead.
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(shownCells()), videoPageBytes) == before)
        << scripted::dumpScreen();

    // The box covers rows -1 to 2, so only rows 1 and 2 are drawn, in columns 10 and 11.
    fillBox(-1, 10, 4, 2, 0x4E, '#');
    EXPECT_EQ(scripted::screenText(1, 9, 4), " ## ");
    EXPECT_EQ(scripted::screenText(2, 9, 4), " ## ");
    EXPECT_EQ(scripted::screenText(3, 9, 4), "    ");

    moveCursor(12, 40);
    moveCursor(0, 0);
    moveCursor(26, 81);
    int row = 0, column = 0;
    scripted::cursorPosition(row, column);
    EXPECT_EQ(row, 12);
    EXPECT_EQ(column, 40);
}

TEST_F(ScreenTest, FillAndPaintBoxes)
{
    // A width of zero draws nothing, not even the first cell.
    fillBox(5, 5, 3, 0, 0x70, '#');
    paintBox(5, 5, 3, 0, 0x70);
    EXPECT_EQ(scripted::cellChar(5, 5), ' ');
    EXPECT_EQ(scripted::cellAttr(5, 5), 0x07);

    fillBox(24, 78, 2, 3, 0x4E, '#');
    EXPECT_EQ(scripted::screenText(24, 77, 4), " ###");
    EXPECT_EQ(scripted::screenText(25, 77, 4), " ###");
    EXPECT_EQ(scripted::cellAttr(25, 78), 0x4E);
    EXPECT_EQ(scripted::cellAttr(24, 77), 0x07);

    // Painting changes attributes alone: the # in column 78 survives while its 4Eh becomes 1Fh.
    // writeChars below does the reverse, replacing characters and keeping the 1Fh.
    paintBox(24, 77, 2, 2, 0x1F);
    EXPECT_EQ(scripted::cellChar(24, 78), '#');
    EXPECT_EQ(scripted::cellAttr(24, 78), 0x1F);
    EXPECT_EQ(scripted::cellAttr(25, 77), 0x1F);

    writeChars(24, 77, "ab");
    EXPECT_EQ(scripted::screenText(24, 77, 2), "ab");
    EXPECT_EQ(scripted::cellAttr(24, 77), 0x1F);
    EXPECT_EQ(scripted::cellAttr(24, 78), 0x1F);
}

TEST_F(ScreenTest, MonochromeWritesGoToTheMonochromePage)
{
    // The mode changes after initScreen has run and writes must still follow it. Each cell is two
    // bytes on the page, the character and then its attribute.
    scripted::setVideoMode(7);
    EXPECT_EQ(videoMode(), 7);
    EXPECT_FALSE(colorAdapter());
    writeText(1, 1, 0x70, "m");
    EXPECT_EQ(videoPage(monoSegment)[0], 'm');
    EXPECT_EQ(videoPage(monoSegment)[1], 0x70);
    EXPECT_NE(videoPage(colorSegment)[0], 'm');
}

TEST_F(ScreenTest, CursorShapeAndPosition)
{
    setCursorShape(0x4607);
    EXPECT_EQ(getCursorShape(), 0x4607);
    // Hiding and showing touch only bits 5 and 6 of the high byte: 46h becomes 26h, then 06h. The
    // low five bits and the low byte, 07h, are kept.
    showCursor(false);
    EXPECT_EQ(getCursorShape(), 0x2607);
    showCursor(true);
    EXPECT_EQ(getCursorShape(), 0x0607);

    setCursorShape(cursorBlock);
    showCursor(false);
    showCursor(true);
    EXPECT_EQ(getCursorShape(), cursorBlock);

    moveCursor(12, 40);
    int row = 0, column = 0;
    scripted::cursorPosition(row, column);
    EXPECT_EQ(row, 12);
    EXPECT_EQ(column, 40);
}

// A word with a nonzero low byte gives that byte, so 1E61h is 97. With a low byte of zero the code
// is 100h plus the high byte, so 3B00h is 13Bh, except that 0000h stays 0.
TEST_F(ScreenTest, KeyCodesFromBiosWords)
{
    struct Case {
        uint16_t word;
        KeyCode code;
    };
    // clang-format off
    const Case cases[] = {
        {0x1E61, 97},    {0x1E41, 65},    {0x2E03, 3},     {0x3B00, 0x13B}, {0x2D00, 0x12D},
        {0x5300, 0x153}, {0x0000, 0},     {0x1C0D, 13},    {0x0E08, 8},     {0x0F00, 0x10F},
        {0x5A00, 0x15A}, {0x0E7F, 127},   {0x01E0, 0xE0},
    };
    // clang-format on
    for (const Case& c : cases) {
        scripted::pushKey(c.word);
    }
    auto result = scripted::runCode([&] {
        for (const Case& c : cases) {
            EXPECT_EQ(readKey(), c.code) << std::hex << "word " << c.word;
        }
    });
    EXPECT_TRUE(result.failure.empty()) << result.failure;
    // An empty queue shows that each readKey took exactly one word.
    EXPECT_EQ(scripted::keysLeft(), 0u);
}

TEST_F(ScreenTest, RawKeysGiveScanAndCharacter)
{
    // Both letters share scan code 15h and differ only in the character byte. The word 0000h must
    // arrive as a key of its own, not be skipped as if no key were there.
    scripted::pushKeys({0x1559, 0x1579, 0x0000});
    auto result = scripted::runCode([] {
        RawKey upper = readRawKey();
        RawKey lower = readRawKey();
        RawKey brk = readRawKey();
        EXPECT_EQ(upper.scanCode, 0x15);
        EXPECT_EQ(upper.charCode, 'Y');
        EXPECT_EQ(lower.scanCode, 0x15);
        EXPECT_EQ(lower.charCode, 'y');
        EXPECT_EQ(brk.scanCode, 0);
        EXPECT_EQ(brk.charCode, 0);
    });
    EXPECT_TRUE(result.failure.empty()) << result.failure;
}

// With no word queued, runCode returns with keysRanDry set, so code that reads more keys than a
// test supplies ends its run instead of hanging.
TEST_F(ScreenTest, ADryKeyScriptStopsTheRun)
{
    auto result = scripted::runCode([] { (void)readKey(); });
    EXPECT_TRUE(result.keysRanDry);
}

TEST_F(ScreenTest, InitScreenClearsTheSlots)
{
    // The slot, the depth and the video mode are all changed after SetUp, so the checks can pass
    // only if the second initScreen resets the first two and works out colorVideo afresh.
    screenSlots[2].screen[5] = 9;
    state.slotDepth = 2;
    scripted::setVideoMode(7);
    initScreen();
    EXPECT_EQ(screenSlots[2].screen[5], 0);
    EXPECT_EQ(state.slotDepth, 0);
    EXPECT_FALSE(colorVideo);
}

}  // namespace
