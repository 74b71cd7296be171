// Edit mode on the keyboard: typing in the hex and the character pane, the
// moves and their wraps, the colours of changed bytes and of the cursor,
// the position line, the help window, and leaving without a write.
#include "tests/edittest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "edit/edit.h"
#include "screen/message.h"
#include "screen/screen.h"
#include "view/display.h"

namespace {

class EditModeTest : public EditTest {
protected:
    void SetUp() override
    {
        EditTest::SetUp();
        file = patternFile("data.bin", 3 * 512);
    }

    std::string file;
};

TEST_F(EditModeTest, F3MarksTheModeAndShowsTheEditKeys)
{
    press({keyF3});
    START_ON(file);
    EXPECT_TEXT_AT(2, 64, " Edit ");
    EXPECT_EQ(attr(2, 64), deliveredColors[colorFileName]);
    EXPECT_TEXT_AT(25, 3, glyphs(" Tab:Hex \x1D ASCII  F3:Return to Read mode  F4:Write sector to disk  F10:Help "));
    EXPECT_EQ(attr(25, 4), deliveredColors[colorFileName]);
    EXPECT_EQ(attr(25, 7), deliveredColors[colorDialog]);
    EXPECT_EQ(attr(25, 12), deliveredColors[colorFileName]);
    EXPECT_TEXT_AT(24, 21, " Abs.:        0    Sector:    0");
    EXPECT_EQ(attr(24, 22), deliveredColors[colorDialog]);
    EXPECT_EQ(attr(24, 35), deliveredColors[colorFileName]);
    EXPECT_EQ(attr(3, 4), deliveredColors[colorEditCursor]);
    EXPECT_EQ(attr(3, 5), deliveredColors[colorEditCursor]);
    EXPECT_EQ(attr(3, 54), deliveredColors[colorEditCursor]);
    EXPECT_EQ(attr(3, 6), deliveredColors[colorOddBytes]);
    EXPECT_EQ(cursorAt(), std::make_pair(3, 4));
    EXPECT_EQ(scripted::cursorShape(), cursorBlock);
}

struct TypingCase {
    const char* name;
    bool charPane;
    const char* typed;
    uint8_t first;   // sectorBuffer[0] afterwards
    uint8_t second;  // sectorBuffer[1] afterwards
    std::pair<int, int> cursor;
    const char* hexShown;    // at (3, 4)
    const char* charsShown;  // at (3, 54)
};

// Byte 0 is 03h, byte 1 is 0Ah.
TEST_F(EditModeTest, TypingFollowsThePane)
{
    const TypingCase cases[] = {
        {"lower-case hex digit", false, "a", 0xA3, 0x0A, {3, 5}, "A30A", ".."},
        {"not hex digits", false, ":G@g", 0x03, 0x0A, {3, 4}, "030A", ".."},
        {"two digits make a byte", false, "41", 0x41, 0x0A, {3, 6}, "410A", "A."},
        {"ignored between digits", false, "f:0", 0xF0, 0x0A, {3, 6}, "F00A", ".."},
        {"two bytes", false, "4142", 0x41, 0x42, {3, 8}, "4142", "AB"},
        {"characters as typed", true, "aZ", 'a', 'Z', {3, 56}, "615A", "aZ"},
        {"no control or non-ASCII keys", true, "\r\b\x1B\x01\xE9", 0x03, 0x0A, {3, 54}, "030A", ".."},
    };
    for (const TypingCase& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset();
        press({keyF3});
        if (c.charPane) {
            press({keyTab});
        }
        for (const char* k = c.typed; *k != '\0'; ++k) {
            if (*k == '\x1B') {
                press({keyF1, keyIns, keyDel, keyShiftF7});  // extended keys, in place of Esc
            } else {
                press({static_cast<uint8_t>(*k)});
            }
        }
        START_ON(file);
        EXPECT_TRUE(inEditMode());
        EXPECT_EQ(state.sectorBuffer[0], c.first);
        EXPECT_EQ(state.sectorBuffer[1], c.second);
        EXPECT_EQ(state.sectorBuffer[2], patternAt(2));
        EXPECT_EQ(cursorAt(), c.cursor);
        EXPECT_TEXT_AT(3, 4, c.hexShown);
        EXPECT_TEXT_AT(3, 54, c.charsShown);
    }
}

// A typed byte keeps the changed colour, even when it got its own value
// again; a byte the cursor only crossed gets its own colour back.
TEST_F(EditModeTest, RetypedByteIsShownAsChanged)
{
    press({keyF3});
    type("03");
    press({keyRight, keyRight, keyRight});
    START_ON(file);
    EXPECT_EQ(state.sectorBuffer[0], 0x03);
    for (int column : {4, 5, 54}) {
        EXPECT_EQ(attr(3, column), deliveredColors[colorChanged]) << column;
    }
    EXPECT_EQ(attr(3, 6), deliveredColors[colorOddBytes]);
    EXPECT_EQ(attr(3, 55), deliveredColors[colorOddBytes]);
    EXPECT_EQ(attr(3, 8), deliveredColors[colorEditCursor]);
    EXPECT_EQ(cursorAt(), std::make_pair(3, 9));
}

TEST_F(EditModeTest, TypingOnTheLastByteGoesOnAtTheFirst)
{
    for (bool charPane : {false, true}) {
        SCOPED_TRACE(charPane ? "character pane" : "hex pane");
        scripted::reset();
        press({keyF3, keyEnd});
        if (charPane) {
            press({keyTab});
        }
        type(charPane ? "~" : "7E");
        START_ON(file);
        EXPECT_EQ(state.sectorBuffer[511], 0x7E);
        EXPECT_EQ(state.sectorBuffer[0], patternAt(0));
        EXPECT_EQ(cursorAt(), std::make_pair(3, charPane ? 54 : 4));
        EXPECT_TEXT_AT(24, 18, "7E");
        EXPECT_TEXT_AT(24, 61, "~");
    }
}

struct MoveCase {
    const char* name;
    std::vector<uint16_t> keys;  // after F3
    std::pair<int, int> cursor;
};

TEST_F(EditModeTest, MovesWrapAtBothEnds)
{
    // Byte 512 stands in row 24: hex columns 18 and 19, character column 61.
    const MoveCase cases[] = {
        {"Left from the first byte", {keyLeft}, {24, 19}},
        {"Left twice from the first byte", {keyLeft, keyLeft}, {24, 18}},
        {"Right over the last byte", {keyEnd, keyRight, keyRight}, {3, 4}},
        {"Right to the low digit", {keyRight}, {3, 5}},
        {"Up in the first row", {keyRight, keyUp}, {3, 4}},
        {"Down", {keyDown, keyDown}, {5, 4}},
        {"Down in the last row", {keyEnd, keyDown}, {24, 18}},
        {"Down to the last row and on", std::vector<uint16_t>(22, keyDown), {24, 4}},
        {"Up from the last row", {keyEnd, keyUp}, {23, 18}},
        {"Home", {keyDown, keyRight, keyRight, keyRight, keyHome}, {3, 4}},
        {"End from the low digit", {keyRight, keyEnd}, {24, 18}},
        {"Tab to the character pane", {keyRight, keyTab}, {3, 54}},
        {"Tab back to the high digit", {keyRight, keyTab, keyTab}, {3, 4}},
        {"Left in the character pane", {keyTab, keyLeft}, {24, 61}},
        {"Right in the character pane", {keyTab, keyEnd, keyRight}, {3, 54}},
        {"Right in the character pane", {keyTab, keyRight, keyRight}, {3, 56}},
        {"other keys", {keyPgDn, keyPgUp, keyIns, keyShiftTab, keyEnter, keyF9}, {3, 4}},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset();
        press({keyF3});
        for (uint16_t key : c.keys) {
            press({key});
        }
        START_ON(file);
        EXPECT_TRUE(inEditMode());
        EXPECT_EQ(cursorAt(), c.cursor);
        EXPECT_EQ(attr(c.cursor.first, c.cursor.second), deliveredColors[colorEditCursor]);
    }
}

// The last sector of a 1000-byte file holds 488 bytes: the cursor never
// stands past byte 488, which lies in row 23 at columns 18 and 61.
TEST_F(EditModeTest, ShortLastSectorBoundsTheMoves)
{
    const std::string shortFile = patternFile("short.bin", 1000);
    const MoveCase cases[] = {
        {"End", {keyEnd}, {23, 18}},
        {"Down stops when fewer than 24 bytes follow", std::vector<uint16_t>(21, keyDown), {23, 4}},
        {"Down from the 464th byte", {keyEnd, keyUp, keyDown}, {23, 18}},
        {"Left from the first byte", {keyLeft}, {23, 19}},
        {"Right past the last byte", {keyEnd, keyRight, keyRight}, {3, 4}},
        {"Character pane", {keyTab, keyLeft}, {23, 61}},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset();
        press({keyPgDn, keyF3});
        for (uint16_t key : c.keys) {
            press({key});
        }
        START_ON(shortFile);
        EXPECT_EQ(state.bytesInSector, 488);
        EXPECT_EQ(cursorAt(), c.cursor);
    }
    scripted::reset();
    press({keyPgDn, keyF3, keyEnd, keyTab});
    type("xy");
    START_ON(shortFile);
    EXPECT_EQ(state.sectorBuffer[487], 'x');
    EXPECT_EQ(state.sectorBuffer[0], 'y');
    EXPECT_EQ(state.sectorBuffer[488], 0);
}

struct PositionCase {
    bool hex;
    std::vector<uint16_t> moves;
    const char* line;  // row 24 from column 21
};

TEST_F(EditModeTest, PositionLineShowsBothOffsets)
{
    const PositionCase cases[] = {
        {false, {keyF3}, " Abs.:        0    Sector:    0"},
        {false, {keyPgDn, keyF3, keyEnd}, " Abs.:     1023    Sector:  511"},
        {true, {keyPgDn, keyPgDn, keyF3, keyDown}, " Abs.: 00000418    Sector: 0018"},
    };
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(c.line);
        scripted::reset();
        if (c.hex) {
            press({keyShiftF7});
        }
        for (uint16_t key : c.moves) {
            press({key});
        }
        START_ON(file);
        EXPECT_TEXT_AT(24, 21, c.line);
    }
}

// Past 4 GiB the offset is shown whole: sector 8388608 starts at 2^32.
TEST_F(EditModeTest, PositionLineShowsAnOffsetPastFourGibibytesWhole)
{
    const std::string big = makeSized("big.img", (1ull << 32) + 100);
    press({keyEnd, keyF3, keyEnd});
    START_ON(big);
    EXPECT_EQ(state.currentSector, 8388608);
    EXPECT_TEXT_AT(24, 21, " Abs.: 4294967395  Sector:   99");
    scripted::reset();
    press({keyShiftF7, keyEnd, keyF3, keyEnd});
    START_ON(big);
    EXPECT_TEXT_AT(24, 21, " Abs.: 100000063   Sector: 0063");
}

struct LineCase {
    int64_t offset;
    int inSector;
    bool hex;
    const char* line;   // from column 21, within column 52
    const char* moved;  // from column 63, or nothing
};

// Row 24 as the position line draws it, the panes' cells left blank.
std::string drawnRow(const PositionLine& line)
{
    std::string row(80, ' ');
    row.replace(static_cast<std::size_t>(line.column - 1), line.absLabel.size() + line.absValue.size(),
                line.absLabel + line.absValue);
    row.replace(static_cast<std::size_t>(line.sectorColumn - 1), line.sectorLabel.size() + line.sectorValue.size(),
                line.sectorLabel + line.sectorValue);
    return row;
}

// Every width of the offset, in both bases: wider offsets take the blanks
// of the line, and when they run out "Sector:" stands past the last row's
// characters. Column 20 (after the hex pane's last digit at 19) and 53
// (before the character pane at 54) stay blank, and no number is cut.
TEST(PositionLine, EveryWidthOfTheOffsetKeepsABlankBesideEachPane)
{
    // clang-format off
    const LineCase cases[] = {
        {0, 0, false, " Abs.:        0    Sector:    0", ""},
        {511, 511, false, " Abs.:      511    Sector:  511", ""},
        {99999999, 511, false, " Abs.: 99999999    Sector:  511", ""},
        {999999999, 511, false, " Abs.: 999999999   Sector:  511", ""},
        {99999999999, 511, false, " Abs.: 99999999999 Sector:  511", ""},
        {999999999999, 511, false, " Abs.: 999999999999 Sector:  511", ""},
        {1ll << 40, 0, false, "Abs.: 1099511627776 Sector:    0", ""},
        {16492674416639, 511, false, "Abs.: 16492674416639 Sector: 511", ""},  // the last byte of 15 TiB
        {99999999999999, 9, false, "Abs.: 99999999999999 Sector:   9", ""},
        {100000000000000, 511, false, " Abs.: 100000000000000", "Sector:  511"},
        {INT64_MAX, 0, false, " Abs.: 9223372036854775807", "Sector:    0"},
        {0x7FFFFFFF, 511, true, " Abs.: 7FFFFFFF    Sector: 01FF", ""},
        {0x1FFFFFFFF, 511, true, " Abs.: 1FFFFFFFF   Sector: 01FF", ""},
        {0xFFFFFFFFFFFF, 0, true, " Abs.: FFFFFFFFFFFF Sector: 0000", ""},
        {0xFFFFFFFFFFFFF, 511, true, "Abs.: FFFFFFFFFFFFF Sector: 01FF", ""},
        {0x10000000000000, 511, true, " Abs.: 10000000000000", "Sector: 01FF"},
        {INT64_MAX, 511, true, " Abs.: 7FFFFFFFFFFFFFFF", "Sector: 01FF"},
    };
    // clang-format on
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string row = drawnRow(positionLine(c.offset, c.inSector, c.hex));
        EXPECT_EQ(row.substr(20, 32), (c.line + std::string(32, ' ')).substr(0, 32));
        EXPECT_EQ(row.substr(62), (c.moved + std::string(18, ' ')).substr(0, 18));
        EXPECT_EQ(row.substr(0, 20), std::string(20, ' ')) << "the hex pane's cells and the blank after them";
        EXPECT_EQ(row.substr(52, 10), std::string(10, ' ')) << "the character pane's cells and the blank before them";
    }
}

// The line on a source of 15 TiB, the widest offset a file of ext4 can
// reach, keeps a blank before the character pane.
TEST_F(EditModeTest, PositionLineOnFifteenTebibytes)
{
    std::error_code failed;
    const std::string full = makeFile("huge.img", "");
    std::filesystem::resize_file(full, 15ull << 40, failed);
    if (failed) {
        GTEST_SKIP() << "no sparse file of 15 TiB here: " << failed.message();
    }
    press({keyEnd, keyPgUp, keyF3, keyEnd});
    START_ON(full);
    EXPECT_TEXT_AT(24, 19, "0 Abs.: 16492674416639 Sector: 511 .");
}

// An offset too wide for the line between the panes, on a sparse file of
// 8 EiB where memory holds one (tmpfs): "Sector:" stands past the pane,
// and a write leaves nothing of the line behind.
TEST_F(EditModeTest, PositionLineOnEightExbibytes)
{
    const std::string full = "/dev/shm/bexlor-test-" + std::to_string(getpid()) + ".img";
    std::error_code failed;
    std::ofstream(full).put('\0');
    std::filesystem::resize_file(full, uintmax_t{INT64_MAX}, failed);
    struct Remove {
        std::string name;
        ~Remove() { std::filesystem::remove(name); }
    } remove{full};
    if (failed) {
        GTEST_SKIP() << "no sparse file of 8 EiB here: " << failed.message();
    }
    press({keyEnd, keyF3, keyEnd});
    START_ON(full);
    EXPECT_TEXT_AT(24, 20, "  Abs.: 9223372036854775806 ");
    EXPECT_TEXT_AT(24, 62, " Sector:  510 ");
    EXPECT_EQ(attr(24, 70), deliveredColors[colorFileName]);

    scripted::reset();
    press({keyEnd, keyF3, keyEnd, '4', '1', keyF4});
    type("y");
    START_ON(full);
    EXPECT_FALSE(inEditMode());
    const int fd = open(full.c_str(), O_RDONLY);
    char byte = 0;
    EXPECT_EQ(pread(fd, &byte, 1, INT64_MAX - 1), 1);
    close(fd);
    EXPECT_EQ(byte, 0x41) << "byte 510 of the last sector";
    EXPECT_TEXT_AT(24, 20, std::string(34, ' '));
    EXPECT_TEXT_AT(24, 62, std::string(18, ' '));
}

TEST_F(EditModeTest, HelpListsTheKeysAndItsKeyDoesNotEdit)
{
    press({keyF3, keyF10});
    START_ON(file);
    EXPECT_TEXT_AT(5, 15, "┌[ Edit Mode Help ]─");
    EXPECT_TEXT_AT(7, 17, "Home: Go to first byte    End: Go to last byte");
    EXPECT_TEXT_AT(9, 17, "* Arrow keys move the     * Use 0-9 & A-F to");
    EXPECT_TEXT_AT(10, 17, "  cursor.                   enter new hex data.");
    EXPECT_TEXT_AT(12, 17, "* ESC or F3 exit back     * F4 writes new data");
    EXPECT_TEXT_AT(13, 17, "  to Read mode.             to disk.");
    EXPECT_TEXT_AT(15, 17, "* TAB selects Hex or      * In ASCII mode, type");
    EXPECT_TEXT_AT(16, 17, "  ASCII edit mode.          new text.");
    EXPECT_TEXT_AT(18, 22, "[*] Press any key to exit Help [*]");
    EXPECT_EQ(attr(7, 17), deliveredColors[colorHelpBright]);
    EXPECT_EQ(attr(7, 21), deliveredColors[colorHelpNormal]);
    EXPECT_EQ(attr(9, 19), deliveredColors[colorHelpBright]);

    scripted::reset();
    press({keyF3, keyF10, 'B', keyEsc});
    START_ON(file);
    EXPECT_FALSE(inEditMode()) << "the Esc after the help leaves Edit mode";
    EXPECT_EQ(state.sectorBuffer[0], patternAt(0));

    scripted::reset();
    press({keyF3, keyF10, 'B'});
    START_ON(file);
    EXPECT_TRUE(inEditMode());
    EXPECT_EQ(state.sectorBuffer[0], patternAt(0));
    EXPECT_EQ(cursorAt(), std::make_pair(3, 4));
    EXPECT_EQ(attr(3, 4), deliveredColors[colorEditCursor]);
}

// Esc and F3 put back the screen of before F3 and the bytes it shows; the
// source is untouched.
TEST_F(EditModeTest, LeavingWithoutWritingPutsEverythingBack)
{
    const std::string before = readFile(file);
    press({keyPgDn});
    START_ON(file);
    const auto screenBefore = scripted::screenCells();
    const auto bufferBefore = state.sectorBuffer;
    for (uint16_t leave : {keyEsc, keyF3}) {
        SCOPED_TRACE(leave);
        press({keyF3});
        type("FF");
        press({keyTab});
        type("xyz");
        press({keyF10, ' ', leave});
        GO_ON();
        EXPECT_TRUE(scripted::screenCells() == screenBefore) << scripted::dumpScreen();
        EXPECT_TRUE(state.sectorBuffer == bufferBefore);
        EXPECT_EQ(readFile(file), before);
        EXPECT_EQ((scripted::cursorShape() & 0x2000), 0x2000) << "cursor hidden";
    }
}

// A read after Edit mode could fail on a flaky medium and leave zeros in
// the buffer under a screen that shows the old bytes: leaving reads nothing.
TEST_F(EditModeTest, LeavingNeedsNoSecondRead)
{
    const std::string image = patternFile("drive.img", 8 * 512);
    for (bool drive : {false, true}) {
        SCOPED_TRACE(drive ? "drive" : "file");
        scripted::reset();
        if (drive) {
            ASSERT_EQ(scripted::mapDrive('A', image), 0);
        }
        press({keyPgDn});
        START_ON(drive ? "A:" : file);
        const auto screenBefore = scripted::screenCells();
        const auto bufferBefore = state.sectorBuffer;
        scripted::failCall(drive ? "diskread" : "read", 1, EIO);
        press({keyF3});
        type("0000");
        press({keyEsc});
        GO_ON();
        EXPECT_TRUE(state.sectorBuffer == bufferBefore);
        EXPECT_TRUE(scripted::screenCells() == screenBefore) << scripted::dumpScreen();
        EXPECT_EQ(scripted::pendingFaults(), 1u) << "nothing was read";
        scripted::clearFaults();
    }
}

// The sector after the end of a file of whole sectors holds no byte: F3
// says so and stays in Read mode, so no key can touch the buffer.
TEST_F(EditModeTest, EmptySectorOffersNothingToEdit)
{
    const std::string before = readFile(file);
    press({keyEnd});
    START_ON(file);
    ASSERT_EQ(state.bytesInSector, 0);
    const auto screenBefore = scripted::screenCells();
    scripted::snapshotAt(scripted::nowMilliseconds() + 1000);
    press({keyF3});
    type("FF");
    press({keyF4, 'y', keyEsc});  // in Read mode F4 seeks: Esc leaves its field
    GO_ON();
    EXPECT_TRUE(messageShown(0, "This sector holds no bytes:  nothing to edit!"));
    EXPECT_EQ(alarmMilliseconds(), 3 * beepMilliseconds);
    EXPECT_FALSE(inEditMode());
    EXPECT_TRUE(scripted::screenCells() == screenBefore) << scripted::dumpScreen();
    EXPECT_EQ(readFile(file), before);
}

}  // namespace
