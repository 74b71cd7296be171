// F4 and Shift-F4 seeks, the F6, F8 and Shift-F8 searches and their scan,
// run as the user types them, and the pure matching beneath them.
#include <random>
#include <string>
#include <vector>

#include "screen/message.h"
#include "search/match.h"
#include "shell/shell.h"
#include "tests/readmode.h"

namespace {

class SearchTest : public ReadModeTest {
protected:
    // A file of sectors of blanks with text placed at byte offsets.
    std::string filled(std::size_t size, const std::vector<std::pair<std::size_t, std::string>>& texts)
    {
        std::string bytes(size, ' ');
        for (const auto& [at, text] : texts) {
            bytes.replace(at, text.size(), text);
        }
        return makeFile("disk.img", bytes);
    }

    static int clickCount()
    {
        int count = 0;
        for (const scripted::Tone& tone : scripted::tones()) {
            count += tone.frequency == clickFrequency && tone.stopMs - tone.startMs == clickMilliseconds;
        }
        return count;
    }

    static void expectMarked(int k, bool marked)
    {
        const int r = 3 + k / 24;
        const int hex = 4 + 2 * (k % 24);
        const int chr = 54 + k % 24;
        const uint8_t found = state.colorScheme[colorFound];
        EXPECT_EQ(attr(r, hex) == found && attr(r, hex + 1) == found && attr(r, chr) == found, marked)
            << "byte " << k << "\n"
            << scripted::dumpScreen();
    }

    // The message of a scan without a hit stands for 20 seconds: the screen
    // a few seconds into the run shows it.
    static void snapshotTheEndMessage() { scripted::snapshotAt(6000); }
    static void expectEndMessage(std::string_view text)
    {
        ASSERT_TRUE(scripted::viewSnapshot(0)) << scripted::dumpScreen();
        const std::string screen = scripted::dumpScreen();
        EXPECT_NE(screen.find(text), std::string::npos) << screen;
        EXPECT_TRUE(scripted::viewSnapshot(-1));
    }
};

// ------------------------------------------------------------ seeks

TEST_F(SearchTest, SectorSeeksReadNumbersInTheShownBase)
{
    struct Case {
        bool hex;
        const char* entry;
        int64_t sector;
    };
    // clang-format off
    const Case cases[] = {
        {true, "1F", 31},  {false, "1F", 0},         {false, "$1F", 31},
        {false, "70000", 70000}, {false, "-5", 0}, {false, "999999", 80000},
    };
    // clang-format on
    const std::string file = makeSized("disk.img", 80000ull * 512 + 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        scripted::reset();
        if (c.hex) {
            press({keyShiftF7});
        }
        press({keyF4});
        type(c.entry);
        press({keyEnter});
        START_ON(file);
        EXPECT_EQ(state.currentSector, c.sector);
        EXPECT_EQ(state.inputText, c.entry);
    }
}

TEST_F(SearchTest, TheSecondSectorSeekOffersTheFirstEntry)
{
    const std::string file = makeSized("disk.img", 80000ull * 512 + 100);
    press({keyF4});
    type("70000");
    press({keyEnter, keyPgUp, keyF4});
    START_ON(file);
    EXPECT_TEXT_AT(12, 22, "Sector number to seek: 70000");
    scripted::reset();
    press({keyF4});
    type("70000");
    press({keyEnter, keyPgUp, keyF4, keyEnter});
    START_ON(file);
    EXPECT_EQ(state.currentSector, 70000);
    EXPECT_TEXT_AT(2, 27, "Sector: 70000 of 80000");
}

// A number wider than the seek field is offered with a mark in the
// field's last column, where the rest of it lies, and Enter takes it whole.
TEST_F(SearchTest, ANumberWiderThanTheSeekFieldIsMarked)
{
    const std::string file = makeSized("disk.img", 17ull << 30);
    press({keyF4});
    type("33554420");
    press({keyEnter, keyPgUp, keyF4});
    START_ON(file);
    EXPECT_TEXT_AT(12, 22, "Sector number to seek: 33554►");
    EXPECT_EQ(attr(12, 50), state.colorScheme[colorFileName]);
    scripted::reset();
    press({keyF4});
    type("33554420");
    press({keyEnter, keyPgUp, keyF4, keyEnter});
    START_ON(file);
    EXPECT_EQ(state.currentSector, 33554420);
}

// Numbers past 32 bits name real places of a large source.
TEST_F(SearchTest, SeeksReachPastThirtyTwoBits)
{
    const std::string file = makeSized("huge.img", 2ull << 40);
    press({keyF4});
    type("3000000000");
    press({keyEnter});
    START_ON(file);
    EXPECT_EQ(state.currentSector, 3000000000);
    EXPECT_NE(row(2).find("Sector: 3000000000 of 4294967296"), std::string::npos) << scripted::dumpScreen();
    scripted::reset();
    press({keyShiftF4});
    type("10000000123");
    press({keyEnter});
    START_ON(file);
    EXPECT_EQ(state.currentSector, 19531250);
    expectMarked(123, true);
    expectMarked(122, false);
}

TEST_F(SearchTest, OffsetSeeksMarkTheirByte)
{
    struct Case {
        const char* entry;
        int64_t sector;
        int byte;
        const char* shown;  // the byte's two digits, then its character
    };
    const Case cases[] = {
        {"512", 1, 0, "A"},
        {"535", 1, 23, "B"},
        {"536", 1, 24, "C"},
        {"1736", 3, 200, "00"},  // past the data of the last sector
    };
    const std::string file = filled(3 * 512 + 100, {{512, "A"}, {535, "BC"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        scripted::reset();
        press({keyShiftF4});
        type(c.entry);
        press({keyEnter});
        START_ON(file);
        EXPECT_EQ(state.currentSector, c.sector);
        expectMarked(c.byte, true);
        expectMarked(c.byte + 1, false);
        if (c.byte > 0) {
            expectMarked(c.byte - 1, false);
        }
        const int r = 3 + c.byte / 24;
        if (std::string_view(c.shown) == "00") {
            EXPECT_TEXT_AT(r, 4 + 2 * (c.byte % 24), "00");
        } else {
            EXPECT_EQ(scripted::cellChar(r, 54 + c.byte % 24), c.shown[0]);
        }
        EXPECT_TRUE(state.searchText.empty());
        EXPECT_TRUE(state.inputText.empty());
    }
}

// The start the host options ask for (-s, -o) is taken as F4 and Shift-F4
// take their numbers: a sector past the last goes to the last, an offset
// outside the source is ignored.
TEST_F(SearchTest, TheRequestedStartIsTakenAsTheSeeksTakeIt)
{
    struct Case {
        StartAt at;
        uint64_t position;
        int64_t sector;
        int marked;  // -1: none
    };
    const Case cases[] = {
        {StartAt::startSector, 2, 2, -1},     {StartAt::startSector, 99, 3, -1},
        {StartAt::startOffset, 535, 1, 23},   {StartAt::startOffset, 1736, 3, 200},
        {StartAt::startOffset, 2048, 0, -1},  {StartAt::firstSector, 535, 0, -1},
    };
    const std::string file = filled(3 * 512 + 100, {{512, "A"}, {535, "BC"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        scripted::reset();
        scripted::setStartRequest(StartRequest{false, c.at, c.position});
        START_ON(file);
        EXPECT_EQ(state.currentSector, c.sector);
        EXPECT_EQ(state.foundShown, c.marked >= 0);
        if (c.marked >= 0) {
            expectMarked(c.marked, true);
            expectMarked(c.marked + 1, false);
        }
        EXPECT_TRUE(state.searchText.empty());
    }
    // A source chosen at the prompt starts at its first sector.
    scripted::reset();
    scripted::setStartRequest(StartRequest{false, StartAt::startSector, 2});
    type(file);
    press({keyEnter});
    START_ON();
    EXPECT_EQ(state.sourceName, file);
    EXPECT_EQ(state.currentSector, 0);
}

TEST_F(SearchTest, AnOffsetOutsideTheSourceChangesNothing)
{
    const std::string file = filled(3 * 512 + 100, {});
    for (const char* entry : {"2048", "-1"}) {
        SCOPED_TRACE(entry);
        scripted::reset();
        press({keyPgDn, keyShiftF4});
        type(entry);
        press({keyEnter});
        START_ON(file);
        EXPECT_EQ(state.currentSector, 1);
        EXPECT_FALSE(state.foundShown);
    }
}

// After Shift-F4 there is no pattern left to repeat, and on the last
// sector there is nothing after it to search.
TEST_F(SearchTest, RepeatOnlyClicksWithNothingToRepeat)
{
    const std::string file = filled(10 * 512 - 100, {{7 * 512 + 3, "abc"}, {9 * 512, "abc"}});
    press({keyF8});
    type("abc");
    press({keyEnter, keyEnter, keyShiftF4});
    type("100");
    press({keyEnter, keyShiftF8});
    START_ON(file);
    EXPECT_EQ(state.currentSector, 0);
    EXPECT_EQ(clickCount(), 1);

    scripted::reset();
    press({keyF8});
    type("abc");
    press({keyEnter, keyEnter, keyShiftF8, keyShiftF8});
    START_ON(file);
    EXPECT_EQ(state.currentSector, 9);
    EXPECT_EQ(clickCount(), 1);
}

// ------------------------------------------------------------ searches

TEST_F(SearchTest, RepeatResumesAfterTheHit)
{
    const std::string file = filled(12 * 512, {{7 * 512 + 3, "abc"}, {9 * 512 + 500, "abc"}});
    press({keyF8});
    type("abc");
    press({keyEnter, keyEnter});
    START_ON(file);
    EXPECT_EQ(state.currentSector, 7);
    expectMarked(3, true);
    expectMarked(5, true);
    EXPECT_EQ(scripted::cellChar(3, 54 + 3), 'a');
    scripted::reset();
    press({keyF8});
    type("abc");
    press({keyEnter, keyEnter, keyShiftF8});
    START_ON(file);
    EXPECT_EQ(state.currentSector, 9);
    expectMarked(500, true);
    expectMarked(502, true);
    expectMarked(503, false);
}

TEST_F(SearchTest, OverlappingOccurrencesAreAllMarked)
{
    const std::string file = filled(8 * 512, {{3 * 512 + 100, "AAA"}});
    press({keyF6});
    type("41 41");
    press({keyEnter, keyEnter});
    START_ON(file);
    EXPECT_EQ(state.currentSector, 3);
    for (int k : {100, 101, 102}) {
        expectMarked(k, true);
    }
    expectMarked(99, false);
    expectMarked(103, false);
}

// Each case searches from sector 0 with the view on sector 2, and must not
// find the pattern: the view comes back to sector 2.
TEST_F(SearchTest, WhatIsNotFound)
{
    struct Case {
        const char* name;
        KeyCode command;
        const char* entry;
        std::string bytes;
    };
    std::string split(8 * 512, ' ');
    split[5 * 512 + 511] = 'X';
    split[6 * 512] = 'Y';
    std::string shortLast(7 * 512 + 10, ' ');
    shortLast[7 * 512 + 9] = 'Q';
    std::string upper(8 * 512, ' ');
    upper.replace(4 * 512, 3, "ABC");
    const Case cases[] = {
        {"across sectors", keyF8, "XY", split},
        {"past the data", keyF6, "51 00", shortLast},
        {"other case", keyF8, "abc", upper},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset();
        const std::string file = makeFile("disk.img", c.bytes);
        press({keyPgDn, keyPgDn, c.command});
        type(c.entry);
        press({keyEnter, keyEnter});
        snapshotTheEndMessage();
        START_ON(file);
        expectEndMessage("Text NOT found.  Press any key:");
        EXPECT_EQ(state.currentSector, 2);
        EXPECT_FALSE(state.foundShown);
        EXPECT_TEXT_AT(2, 27, "Sector:     2 of");
    }
}

TEST_F(SearchTest, AnEmptyStartFieldSearchesFromTheFirstSector)
{
    const std::string file = filled(8 * 512, {{512 + 10, "abc"}, {6 * 512, "abc"}});
    press({keyPgDn, keyPgDn, keyPgDn, keyF8});
    type("abc");
    press({keyEnter, keyEnter});
    START_ON(file);
    EXPECT_EQ(state.currentSector, 1);
    scripted::reset();
    press({keyF8});
    type("abc");
    press({keyEnter});
    type("3");
    press({keyEnter});
    START_ON(file);
    EXPECT_EQ(state.currentSector, 6);
}

TEST_F(SearchTest, AShortLastSectorMatchesInsideItsData)
{
    const std::string file = filled(7 * 512 + 10, {{7 * 512 + 8, "Qz"}});
    press({keyF8});
    type("Qz");
    press({keyEnter, keyEnter});
    START_ON(file);
    EXPECT_EQ(state.currentSector, 7);
    expectMarked(8, true);
    expectMarked(9, true);
}

TEST_F(SearchTest, TheHexFieldOffersTheLastHexSearch)
{
    const std::string file = filled(4 * 512, {{512, "\x0A\x1F"}});
    press({keyF6});
    type("0a 1f");
    press({keyEnter, keyEnter, keyF6});
    START_ON(file);
    EXPECT_TEXT_AT(14, 12, "0A 1F∙");
    EXPECT_EQ(state.currentSector, 1);
    // F8 left with Esc empties the pattern and the entry both.
    scripted::reset();
    press({keyF6});
    type("0a 1f");
    press({keyEnter, keyEnter, keyF8, keyEsc, keyShiftF8, keyF6});
    START_ON(file);
    EXPECT_TEXT_AT(14, 12, "∙∙∙∙∙∙");
    EXPECT_TRUE(state.searchText.empty());
    EXPECT_EQ(clickCount(), 1);
}

TEST_F(SearchTest, TheNextMoveClearsTheMarksBeforeItRuns)
{
    const std::string file = filled(8 * 512, {{3 * 512 + 30, "abc"}});
    press({keyF8});
    type("abc");
    press({keyEnter, keyEnter, keyPgUp});
    START_ON(file);
    EXPECT_EQ(state.currentSector, 2);
    EXPECT_FALSE(state.foundShown);
    for (int k : {30, 31, 32}) {
        expectMarked(k, false);
    }
}

// The key strikes well after the scan has begun and long before it could
// end, so the scan stops part way and the view goes back to sector 1.
TEST_F(SearchTest, AKeyAbortsTheScan)
{
    const std::string file = makeSized("disk.img", 200000ull * 512);
    press({keyPgDn, keyF8});
    type("zzz");
    press({keyEnter, keyEnter});
    pressAt(1300, 'x');
    snapshotTheEndMessage();
    START_ON(file);
    expectEndMessage("Search ABORTED.  Press any key:");
    EXPECT_EQ(state.currentSector, 1);
    EXPECT_TRUE(state.searchAborted);
}

// A scan reads between its polls and never says it is idle: on the
// terminal host every idle poll may pause, which no scan can afford. The
// start-up's title box waits, idle, before the first key.
TEST_F(SearchTest, AScanIsNeverIdle)
{
    const std::string file = filled(300 * 512, {{299 * 512 + 7, "needle"}});
    START_ON(file);
    const uint64_t startUp = scripted::timeSlicesReleased();
    scripted::reset();
    press({keyF8});
    type("needle");
    press({keyEnter, keyEnter});
    START_ON(file);
    EXPECT_EQ(state.currentSector, 299);
    EXPECT_EQ(scripted::timeSlicesReleased(), startUp);
}

// A scan tells the kernel once that it reads forward; that is advice only,
// and a failed one changes nothing the user sees.
TEST_F(SearchTest, AScanAdvisesTheKernelAndAFailedAdviceChangesNothing)
{
    const std::string file = filled(600 * 512, {{550 * 512 + 7, "needle"}});
    press({keyF8});
    type("needle");
    press({keyEnter, keyEnter});
    scripted::failCall("advise", 1, EIO);
    START_ON(file);
    EXPECT_EQ(scripted::pendingFaults(), 0u);
    EXPECT_EQ(scripted::callCount("advise"), 1) << "once, for three blocks read in order";
    EXPECT_EQ(state.currentSector, 550);
    EXPECT_EQ(state.unreadSectors, 0);
    expectMarked(7, true);
}

// A sector that cannot be read is reported without the 3-second wait:
// the scan of ten sectors with three failures ends at once, and its end
// message counts them.
TEST_F(SearchTest, ReadErrorsDuringAScanDoNotWait)
{
    const std::string file = filled(10 * 512, {});
    for (int nth : {3, 5, 8}) {
        scripted::failCall("read", nth, EIO);
    }
    press({keyF8});
    type("zzz");
    press({keyEnter, keyEnter});
    scripted::snapshotAt(2500);
    START_ON(file);
    expectEndMessage("Text NOT found.  Unreadable sectors: 3.  Press any key:");
    EXPECT_EQ(state.unreadSectors, 3);
    EXPECT_EQ(state.currentSector, 0);
}

// A failed read leaves zeros where the sector's bytes would be: a pattern
// of 00 bytes must not "find" them. The sector is counted as unreadable
// and the search goes on past it, on a file and on a drive alike.
TEST_F(SearchTest, ZerosOfASectorThatCouldNotBeReadAreNeverFound)
{
    for (bool drive : {false, true}) {
        SCOPED_TRACE(drive ? "drive" : "file");
        scripted::reset();
        const std::string file = filled(6 * 512, {});
        if (drive) {
            ASSERT_EQ(scripted::mapDrive('A', file), 0);
        }
        START_ON(drive ? "A:" : file);
        scripted::failCall(drive ? "diskread" : "read", 3, EIO);
        press({keyF6});
        type("00 00");
        press({keyEnter, keyEnter});
        scripted::snapshotAt(scripted::nowMilliseconds() + 2500);
        const scripted::RunResult went = scripted::runCode(commandLoop);
        ASSERT_TRUE(went.keysRanDry) << went.failure;
        EXPECT_EQ(scripted::pendingFaults(), 0u);
        expectEndMessage("Text NOT found.  Unreadable sectors: 1.  Press any key:");
        EXPECT_FALSE(state.foundShown);
        EXPECT_EQ(state.currentSector, 0);
    }
}

// Every read failing, and a key during the scan: it still stops at once.
TEST_F(SearchTest, AScanOverFailingSectorsIsStillAborted)
{
    const std::string file = makeSized("disk.img", 200000ull * 512);
    for (int nth = 2; nth <= 11; ++nth) {
        scripted::failCall("read", nth, EIO);
    }
    press({keyF8});
    type("zzz");
    press({keyEnter, keyEnter});
    pressAt(1100, 'x');
    snapshotTheEndMessage();
    START_ON(file);
    expectEndMessage("Search ABORTED.  Unreadable sectors: 10.  Press any key:");
}

// Row 2 as text and, cell by cell, its attributes in hex.
std::string statusCells()
{
    std::string cells = scripted::screenRow(2) + "\n";
    static constexpr char digits[] = "0123456789ABCDEF";
    for (int c = 1; c <= 80; ++c) {
        cells += digits[scripted::cellAttr(2, c) >> 4];
        cells += digits[scripted::cellAttr(2, c) & 15];
    }
    return cells;
}

// The status line a scan leaves, found, not found and stopped by a key,
// with sectors that could not be read on the way: drawn once a block, it
// stands cell for cell as when every sector's read drew it.
TEST_F(SearchTest, TheStatusLineAfterAScanIsAsEverySectorsReadLeftIt)
{
    struct Case {
        const char* name;
        std::vector<int> failingReads;
        bool keyFirst;
        const char* entry;
        const char* during;  // row 2 while the end message stands, "" for a hit
        const char* after;
    };
    // clang-format off
    const Case cases[] = {
        {"found, the sector before failing", {40, 452}, false, "needle",
         "",
         "▓   disk.img              Sector:   450 of   599          Mode: Read           ║\n"
         "1F4E4E4F4F4F4F4F4F4F4F4F4F4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4F4F4F4F4F4E4E4E4E4F4F4F4F4F4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4F4F4F4F4F4F4E4E4E4E4E4E4F4F4F4E1E"},
        {"not found, the last sector failing", {602}, false, "zzz",
         "▓   disk.img              Sector:   599 of   599          Mode:Read Error!     ║\n"
         "1F4E4E4F4F4F4F4F4F4F4F4F4F4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4F4F4F4F4F4E4E4E4E4F4F4F4F4F4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4F4F4F4F4F4F4F4F4F4F4F4E4F4F4F4E1E",
         "▓   disk.img              Sector:     1 of   599          Mode: Read           ║\n"
         "1F4E4E4F4F4F4F4F4F4F4F4F4F4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4F4F4F4F4F4E4E4E4E4F4F4F4F4F4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4F4F4F4F4F4F4E4E4E4E4E4E4F4F4F4E1E"},
        {"stopped by a key, its sector failing", {3}, true, "zzz",
         "▓   disk.img              Sector:     1 of   599          Mode:Read Error!     ║\n"
         "1F4E4E4F4F4F4F4F4F4F4F4F4F4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4F4F4F4F4F4E4E4E4E4F4F4F4F4F4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4F4F4F4F4F4F4F4F4F4F4F4E4F4F4F4E1E",
         "▓   disk.img              Sector:     1 of   599          Mode: Read           ║\n"
         "1F4E4E4F4F4F4F4F4F4F4F4F4F4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4F4F4F4F4F4E4E4E4E4F4F4F4F4F4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4F4F4F4F4F4F4E4E4E4E4E4E4F4F4F4E1E"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset();
        const std::string file = filled(599 * 512 + 100, {{450 * 512 + 7, "needle"}});
        for (int nth : c.failingReads) {
            scripted::failCall("read", nth, EIO);
        }
        press({keyPgDn, keyF8});
        type(c.entry);
        press({keyEnter, keyEnter});
        if (c.keyFirst) {
            pressAt(0, 'x');
        }
        snapshotTheEndMessage();
        START_ON(file);
        if (*c.during != '\0') {
            ASSERT_TRUE(scripted::viewSnapshot(0)) << scripted::dumpScreen();
            EXPECT_EQ(statusCells(), c.during) << scripted::dumpScreen();
            EXPECT_TRUE(scripted::viewSnapshot(-1));
        }
        EXPECT_EQ(statusCells(), c.after) << scripted::dumpScreen();
    }
}

// ------------------------------------------------------------ matching

TEST(MatchTest, EveryOccurrenceWhollyInsideTheBytes)
{
    struct Case {
        std::string pattern;
        std::string bytes;
        std::vector<int> starts;
    };
    const Case cases[] = {
        {"AA", "AAA", {0, 1}},
        {"abc", "xxabcabcab", {2, 5}},
        {"aab", "aaab", {1}},
        {"abab", "abababab", {0, 2, 4}},
        {"abc", "ab", {}},
        {"", "abc", {}},
        {std::string(1, '\0'), std::string("a\0b\0", 4), {1, 3}},
        {std::string(20, 'a') + "b", std::string(200, 'a') + "b", {180}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern + " in " + c.bytes);
        MatchStarts starts{};
        const auto* data = reinterpret_cast<const uint8_t*>(c.bytes.data());
        const int count =
            findMatches(preparePattern(c.pattern), std::span<const uint8_t>(data, c.bytes.size()), starts);
        EXPECT_EQ(std::vector<int>(starts.begin(), starts.begin() + count), c.starts);
    }
}

// The block search against the plain one, sector by sector, over random
// sectors with the pattern planted: both must name the same first sector,
// and it must be the one each case expects.
TEST(MatchTest, TheBlockSearchFindsTheSectorASectorSearchFinds)
{
    constexpr int sectors = 8;
    struct Case {
        const char* name;
        std::string pattern;
        std::vector<std::size_t> planted;  // byte offsets in the block
        int expected;
        std::string fill = {};                             // the bytes repeated, or random bytes when empty
        std::vector<std::pair<int, int16_t>> matchable{};  // sector, its matchable bytes (512 else)
    };
    const std::string zeros3("\0\0\x01", 3);
    const Case cases[] = {
        {"at a sector's start", "needle", {3 * 512}, 3},
        {"at a sector's end", "needle", {4 * 512 - 6}, 3},
        {"across a boundary", "needle", {4 * 512 - 3}, -1},
        {"across a boundary, then inside a later sector", "needle", {2 * 512 - 1, 5 * 512 + 100}, 5},
        {"at the block's last bytes", "needle", {8 * 512 - 6}, 7},
        {"at the block's first byte", "n", {0}, 0},
        {"in the short last sector", "Qz!~", {7 * 512 + 6}, 7, "", {{7, 10}}},
        {"reaching the zeros past the data", std::string("Qz\0\0", 4), {7 * 512 + 8}, -1, "", {{7, 10}}},
        {"in the zeros past the data", std::string(4, '\0'), {}, -1, "", {{7, 10}}},
        {"in a sector that could not be read", "needle", {2 * 512 + 7, 6 * 512 + 7}, 6, "", {{2, 0}}},
        {"overlapping", "abab", {1 * 512 + 100, 1 * 512 + 102}, 1},
        {"overlapping a boundary only", "aaa", {5 * 512 - 2, 5 * 512 - 1}, -1},
        {"the first byte everywhere", "aaab", {6 * 512 + 508}, 6, "a"},
        {"the filter passing every other place", "aabb", {6 * 512 + 100}, 6, "ab"},
        {"zeros everywhere, the hit ending the sector", zeros3, {6 * 512 + 509}, 6, std::string(1, '\0')},
        {"zeros everywhere, the hit crossing", zeros3, {6 * 512 + 510}, -1, std::string(1, '\0')},
        // Free space lacks even the first byte; and where every stretch has
        // it, the filter stops looking for it alone.
        {"in zeros, at a sector's start", "needle", {3 * 512}, 3, std::string(1, '\0')},
        {"in zeros, across a boundary, then at the block's end", "needle", {2 * 512 - 2, 8 * 512 - 6}, 7,
         std::string(1, '\0')},
        {"the first byte in every stretch", "needle", {6 * 512 + 100}, 6, "n" + std::string(63, '\0')},
    };
    std::mt19937 random(2026);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes(sectors * 512);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] =
                static_cast<uint8_t>(c.fill.empty() ? random() : static_cast<unsigned char>(c.fill[i % c.fill.size()]));
        }
        for (std::size_t at : c.planted) {
            std::copy(c.pattern.begin(), c.pattern.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        }
        std::vector<int16_t> matchable(sectors, 512);
        for (const auto& [sector, count] : c.matchable) {
            matchable[static_cast<std::size_t>(sector)] = count;
            // A short or unread sector holds zeros past its bytes, as a read leaves it.
            std::fill(bytes.begin() + sector * 512 + count, bytes.begin() + (sector + 1) * 512, uint8_t{0});
        }
        const SearchPattern pattern = preparePattern(c.pattern);
        int plain = -1;
        for (int i = 0; i < sectors && plain < 0; ++i) {
            MatchStarts starts{};
            const auto sector = std::span<const uint8_t>(
                bytes.data() + i * 512, static_cast<std::size_t>(matchable[static_cast<std::size_t>(i)]));
            plain = findMatches(pattern, sector, starts) > 0 ? i : -1;
        }
        EXPECT_EQ(plain, c.expected);
        EXPECT_EQ(firstSectorHolding(pattern, bytes, matchable), c.expected);
    }
}

TEST(MatchTest, HexEntriesBecomeBytes)
{
    // clang-format off
    const std::pair<const char*, std::string> cases[] = {
        {"0A 1F 3B", "\x0A\x1F\x3B"},
        {"0A1F3B", "\x0A\x1F\x3B"},
        {"  ff", "\xFF"},
        {"0a", "\x0A"},
        {"G1", "\x01"},          // a character that is no digit counts 0
        {"1 2", "\x10\x02"},     // so does a blank inside a pair
        {"41 4", "\x41\x04"},    // a last digit alone is a byte of its value
    };
    // clang-format on
    for (const auto& [entry, bytes] : cases) {
        EXPECT_EQ(hexEntryBytes(entry), bytes) << entry;
    }
    EXPECT_EQ(upperCased("0a 1f zz"), "0A 1F ZZ");
}

}  // namespace
