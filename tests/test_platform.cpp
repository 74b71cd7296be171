// The host services on the scripted machine: its clock, keys, tones and
// runs; the console layer; and the shared POSIX file, directory and drive
// services with injected faults.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/common/console.h"
#include "platform/common/posix.h"
#include "platform/platform.h"
#include "tests/support.h"

namespace {

using PlatformTest = ScriptedTest;

// ------------------------------------------------------------ machine

TEST_F(PlatformTest, FreshMachine)
{
    // The later tests build on these starting values: mode 3 is what a refused mode set must leave
    // standing, attribute 0x07 marks cells that nothing has coloured, and delays count from a
    // clock at noon.
    EXPECT_EQ(biosVideoMode(), 3);
    EXPECT_EQ(biosCursorShape(), 0x0607);
    EXPECT_EQ(dosMajorVersion(), 3);
    EXPECT_EQ(dosProgramFileName(), "/bexlor");
    EXPECT_EQ(commandLineCount(), 0);
    // Parameters count from 1, and asking for one beyond the count gives an empty string instead
    // of a failure.
    EXPECT_EQ(commandLineParameter(1), "");
    const DosTime t = dosGetTime();
    EXPECT_EQ(t.hour, 12);
    EXPECT_EQ(t.minute, 0);
    // The scripted views count rows and columns from 1, so (25, 80) is the last cell of the
    // screen.
    EXPECT_EQ(scripted::cellChar(25, 80), ' ');
    EXPECT_EQ(attr(1, 1), 0x07);
}

TEST_F(PlatformTest, MonochromeModeShowsItsOwnPage)
{
    scripted::setVideoMode(7);
    EXPECT_EQ(biosVideoMode(), 7);
    // The first cell of each page gets a different letter, so the character that comes back tells
    // which segment was read.
    videoPage(monoSegment)[0] = 'M';
    videoPage(colorSegment)[0] = 'C';
    EXPECT_EQ(scripted::cellChar(1, 1), 'M');
    // BIOS positions count from 0, so (0, 0) here is the cell that cellChar calls (1, 1).
    biosSetCursorPosition(0, 0);
    EXPECT_EQ(biosReadCharAttr().character, 'M');
}

// The machine is a colour adapter to the program: a mode set for another
// mode than 2 or 3 is ignored, and clears nothing.
TEST_F(PlatformTest, TheProgramSetsOnlyColourModes)
{
    // The letter is the witness for clearing: it has to outlive the refused mode 7 and give way to
    // a blank when mode 2 is accepted. Mode 2 is asked for because it differs from the current 3,
    // so the mode number shows the change as well.
    videoPage(colorSegment)[0] = 'z';
    biosSetVideoMode(7);
    EXPECT_EQ(biosVideoMode(), 3);
    EXPECT_EQ(scripted::cellChar(1, 1), 'z');
    biosSetVideoMode(2);
    EXPECT_EQ(biosVideoMode(), 2);
    EXPECT_EQ(scripted::cellChar(1, 1), ' ');
}

TEST_F(PlatformTest, AnOffScreenCursorReadsABlankCell)
{
    uint8_t* page = videoPage(colorSegment);
    // With 0x4E in both bytes of each cell, a blank in 0x07 cannot have come from the page. Row 0,
    // column 80 is the telling position: worked out as a plain offset it would be the first cell
    // of the next row and would read 0x4E.
    for (int offset = 0; offset < videoPageBytes; ++offset) page[offset] = 0x4E;
    const uint8_t positions[][2] = {{25, 0}, {0, 80}, {24, 80}, {255, 255}};
    for (const auto& at : positions) {
        biosSetCursorPosition(at[0], at[1]);
        const CharAttr cell = biosReadCharAttr();
        EXPECT_EQ(cell.character, ' ') << int(at[0]) << "," << int(at[1]);
        EXPECT_EQ(cell.attribute, 0x07) << int(at[0]) << "," << int(at[1]);
    }
    // The last real cell still reads from the page, which pins the limits at rows 0 to 24 and
    // columns 0 to 79.
    biosSetCursorPosition(24, 79);
    EXPECT_EQ(biosReadCharAttr().character, 0x4E);
}

// Bytes of the page are turned into Unicode text for the row checks: 0xC4 becomes the horizontal
// line U+2500, and a zero byte reads as a blank.
TEST_F(PlatformTest, ScreenRowsComeThroughTheGlyphTable)
{
    uint8_t* page = videoPage(colorSegment);
    const char text[] = "Hi\xC4\x00";
    // Characters stand at even offsets with their attributes after them, so row 25 starts at 24 *
    // 80 * 2 = 3840 and the 0xC4 goes to 3844. The cast keeps 0xC4 from becoming a negative number
    // where char is signed. The bound of 4 takes in the explicit zero but not the literal's own
    // terminator.
    for (int i = 0; i < 4; ++i) page[(24 * 80 + i) * 2] = static_cast<uint8_t>(text[i]);
    // The row check disregards trailing blanks, so the zero byte does not show here; the check at
    // a fixed column below spells its blank out.
    EXPECT_ROW(25, "Hi\u2500");
    EXPECT_TEXT_AT(25, 2, "i\u2500 ");
}

// A snapshot keeps the page as it stood when a wait reached its time, a
// jump of the clock to a key included; one never reached is not taken.
TEST_F(PlatformTest, SnapshotsKeepThePageAWaitShowed)
{
    // The clock goes 0, 10, 800. The wait to 10 takes the first snapshot while the cell is still
    // 'a'. The blocking read then jumps from 10 to 800 and passes 500, when the cell is 'b' in
    // 0x4E. Nothing reaches 5000, so the third stays untaken.
    uint8_t* page = videoPage(colorSegment);
    scripted::snapshotAt(10);
    scripted::snapshotAt(500);
    scripted::snapshotAt(5000);
    page[0] = 'a';
    delayMilliseconds(10);
    page[0] = 'b';
    page[1] = 0x4E;
    scripted::pushKey(0x1E61, 800);
    EXPECT_EQ(biosReadKey(), 0x1E61);
    page[0] = 'c';

    ASSERT_TRUE(scripted::viewSnapshot(0));
    EXPECT_ROW(1, "a");
    EXPECT_EQ(attr(1, 1), 0x07);
    ASSERT_TRUE(scripted::viewSnapshot(1));
    EXPECT_ROW(1, "b");
    EXPECT_EQ(attr(1, 1), 0x4E);
    EXPECT_FALSE(scripted::viewSnapshot(2));
    EXPECT_ROW(1, "c") << "a snapshot not taken leaves the views live";
    ASSERT_TRUE(scripted::viewSnapshot(0));
    // Index -1 stands for the live page and succeeds, while an untaken snapshot returns false.
    // Leaving a snapshot this way matters because the row and attribute checks read whichever view
    // is selected.
    EXPECT_TRUE(scripted::viewSnapshot(-1));
    EXPECT_ROW(1, "c");
    EXPECT_EQ(biosReadCharAttr().character, 'c') << "the program always reads the live page";
}

// ------------------------------------------------------------ keys

TEST_F(PlatformTest, KeyWordsOfTheUsKeyboard)
{
    // A key word has the scan code in its high byte and the character in its low byte. Control
    // characters share the scan code of their letter, so 1 gives 0x1E01 beside 'a' as 0x1E61. Key
    // codes from 0x100 up carry a scan code and no character, so 0x13B gives 0x3B00. A character
    // such as 0x82, which this keyboard has no key for, gets scan code 0.
    struct Case {
        uint16_t keyCode;
        uint16_t word;
    };
    // clang-format off
    constexpr Case cases[] = {
        {'a', 0x1E61}, {'A', 0x1E41}, {'y', 0x1579}, {'1', 0x0231}, {'0', 0x0B30}, {' ', 0x3920},
        {'/', 0x352F}, {'?', 0x353F}, {13, 0x1C0D},  {27, 0x011B},  {8, 0x0E08},   {9, 0x0F09},
        {1, 0x1E01},   {26, 0x2C1A}, {3, 0x2E03},   {0x82, 0x0082}, {0x13B, 0x3B00}, {0x151, 0x5100},
        {0x10F, 0x0F00}, {0, 0x0000},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(keyWord(c.keyCode), c.word) << "key code " << c.keyCode;
}

TEST_F(PlatformTest, APollIsAOneMillisecondWaitUntilTheKeysTime)
{
    scripted::pushKey(0x1E61, 5);
    // The polls at 0, 1, 2, 3 and 4 ms answer no and each moves the clock on by one. The sixth
    // finds the key due at 5 and leaves the clock there, so polls and clock agree. A program that
    // polls in a loop therefore gets to its key without a delay of its own.
    int polls = 0;
    while (!biosKeyWaiting()) ++polls;
    EXPECT_EQ(polls, 5);
    EXPECT_EQ(scripted::nowMilliseconds(), 5u);
    EXPECT_EQ(biosReadKey(), 0x1E61);
    EXPECT_EQ(scripted::keysLeft(), 0u);
}

TEST_F(PlatformTest, ABlockingReadMovesTheClockToTheKey)
{
    // Keys come in the order they were pushed, not in the order of their times. The 'x' is due at
    // 0 but waits behind the key due at 2500, and once that one is read it is already overdue, so
    // the second read leaves the clock alone.
    scripted::pushKey(0x011B, 2500);
    pressAt(0, 'x');
    EXPECT_EQ(biosReadKey(), 0x011B);
    EXPECT_EQ(scripted::nowMilliseconds(), 2500u);
    EXPECT_EQ(biosReadKey(), 0x2D78);
    EXPECT_EQ(scripted::nowMilliseconds(), 2500u);
}

TEST_F(PlatformTest, ADryKeyScriptStopsTheRunWithTheScreen)
{
    videoPage(colorSegment)[0] = 'Q';
    press({'a'});
    int reads = 0;
    // runCode catches the stop, so a loop with no exit of its own comes back as a result. The
    // count goes up after a read has returned, so it stays at 1: the second read finds no key and
    // does not return.
    const scripted::RunResult run = scripted::runCode([&] {
        for (;;) {
            (void)biosReadKey();
            ++reads;
        }
    });
    EXPECT_EQ(reads, 1);
    // A run that was stopped is told apart from one that called endProgram by this flag, and the
    // reason is in the failure text, which also carries the screen with numbered rows.
    EXPECT_FALSE(run.ended);
    EXPECT_TRUE(run.keysRanDry);
    EXPECT_NE(run.failure.find("key script ran dry"), std::string::npos);
    EXPECT_NE(run.failure.find(" 1|Q"), std::string::npos) << run.failure;
}

TEST_F(PlatformTest, AnEndlessWaitStopsTheRun)
{
    // The clock limit is what ends this loop, since no key is asked for. At one minute a round, 48
    // hours are 2880 rounds, and as the time is scripted they do not pass in reality.
    const scripted::RunResult run = scripted::runCode([] {
        for (;;) delayMilliseconds(60000);
    });
    EXPECT_FALSE(run.ended);
    EXPECT_FALSE(run.keysRanDry);
    EXPECT_NE(run.failure.find("48 hours"), std::string::npos);
}

// ------------------------------------------------------- clock, tones

TEST_F(PlatformTest, TheClockCrossesTheHourAndMidnight)
{
    // 58.40 seconds and 2.60 make 61.00, so the second becomes 1, the minute goes from 59 to 0 and
    // the hour carries to 13. A start at 59:58 makes one delay exercise the whole chain of
    // carries.
    scripted::setClock(12, 59, 58, 40);
    delayMilliseconds(2600);
    DosTime t = dosGetTime();
    EXPECT_EQ(t.hour, 13);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 1);
    EXPECT_EQ(t.hundredths, 0);
    // Ten milliseconds are one hundredth, the smallest step this clock shows, and from 23:59:59.99
    // it brings the time round to 0:00:00.00.
    scripted::setClock(23, 59, 59, 99);
    delayMilliseconds(10);
    t = dosGetTime();
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.second, 0);
    EXPECT_EQ(t.hundredths, 0);
}

TEST_F(PlatformTest, BackToBackTonesJoin)
{
    // Each stop falls on the same millisecond as the next start, at 190 and 380, so the log keeps
    // one tone from 0 to 570 and not three.
    for (int i = 0; i < 3; ++i) {
        speakerStart(975);
        delayMilliseconds(190);
        speakerStop();
    }
    // Five milliseconds of silence keep the next tone apart: it starts at 570 + 5 = 575 and stops
    // ten later.
    delayMilliseconds(5);
    speakerStart(1000);
    delayMilliseconds(10);
    speakerStop();
    const std::vector<scripted::Tone> log = scripted::tones();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].frequency, 975);
    EXPECT_EQ(log[0].startMs, 0u);
    EXPECT_EQ(log[0].stopMs, 570u);
    EXPECT_EQ(log[1].frequency, 1000);
    EXPECT_EQ(log[1].startMs, 575u);
    EXPECT_EQ(log[1].stopMs, 585u);
}

TEST_F(PlatformTest, AToneStillSoundingStopsNow)
{
    // There is no speakerStop here on purpose. Asking for the log gives the open tone the present
    // clock as its stop time, so a test can look at a sound the program has left running.
    speakerStart(440);
    delayMilliseconds(30);
    ASSERT_EQ(scripted::tones().size(), 1u);
    EXPECT_EQ(scripted::tones()[0].stopMs, 30u);
}

// ------------------------------------------------------------ runs

TEST_F(PlatformTest, EndProgramUnwindsWithItsExitCode)
{
    // The flag shows that endProgram leaves the lambda at the call, as nothing after it may run.
    // The exit code travels out in the run result.
    bool after = false;
    const scripted::RunResult run = scripted::runCode([&] {
        consoleWriteLine("Bexlor Error:  File not found.");
        endProgram(1);
        after = true;
    });
    EXPECT_ENDED(run, 1);
    EXPECT_FALSE(after);
    EXPECT_EQ(scripted::consoleLines(), std::vector<std::string>{"Bexlor Error:  File not found."});
    // Code that comes to its end without endProgram is reported as returned, which is a different
    // outcome from having ended with a code.
    EXPECT_TRUE(scripted::runCode([] {}).returned);
}

TEST_F(PlatformTest, TheEnvironmentIsSettable)
{
    scripted::setDosVersion(2);
    scripted::setCommandLine({"/B", "disk.img"});
    scripted::setProgramFile("/opt/BEXLOR65.EXE");
    EXPECT_EQ(dosMajorVersion(), 2);
    EXPECT_EQ(commandLineCount(), 2);
    EXPECT_EQ(commandLineParameter(2), "disk.img");
    // The count is 2, so 3 is the first number past it and gives the empty string.
    EXPECT_EQ(commandLineParameter(3), "");
    EXPECT_EQ(dosProgramFileName(), "/opt/BEXLOR65.EXE");
    scripted::setCurrentDirectory(directory);
    // getcwd reports a path with its links resolved, so the expected side is made canonical too.
    // Without that the test would fail wherever the test directory is reached through a link.
    EXPECT_EQ(dosCurrentDirectory(), std::filesystem::canonical(directory).string());
}

// A working directory that cannot be read (removed under the program)
// still serves as a relative directory.
TEST_F(PlatformTest, AnUnreadableWorkingDirectoryIsDot)
{
    // The fault is used up by the next getcwd, so the second question reaches the real call and
    // gets the real directory.
    scripted::failCall("getcwd", 1, ENOENT);
    EXPECT_EQ(dosCurrentDirectory(), ".");
    EXPECT_EQ(dosCurrentDirectory(), std::filesystem::current_path().string());
}

// ------------------------------------------------------------ console

TEST_F(PlatformTest, ConsoleCursorIsRelativeToTheWindow)
{
    // Setting a window puts the cursor at its top left corner, hence 1, 1. From there
    // consoleGotoXY adds the window's origin: row 6 + 2 - 1 = 7 and column 11 + 3 - 1 = 13 on the
    // screen.
    consoleSetWindow(11, 6, 30, 10);
    EXPECT_EQ(consoleWhereX(), 1);
    EXPECT_EQ(consoleWhereY(), 1);
    consoleGotoXY(3, 2);
    int r = 0;
    int c = 0;
    scripted::cursorPosition(r, c);
    EXPECT_EQ(r, 7);
    EXPECT_EQ(c, 13);
    EXPECT_EQ(consoleWhereX(), 3);
    EXPECT_EQ(consoleWhereY(), 2);
    uint8_t left, top, right, bottom;
    consoleGetWindow(left, top, right, bottom);
    EXPECT_EQ(left + top + right + bottom, 11 + 6 + 30 + 10);
}

TEST_F(PlatformTest, ACursorOutsideTheWindowComesBackThroughItsCoordinates)
{
    // The window-relative column is 5 - 20 + 1 = -14 and the row 3 - 10 + 1 = -6, which a uint8_t
    // can hold only as 242 and 250. Saving and restoring the cursor works if consoleGotoXY brings
    // such values back modulo 256 and does not reject or clamp them.
    consoleSetWindow(20, 10, 40, 12);
    biosSetCursorPosition(2, 4);  // row 3, column 5: above and left of the window
    const uint8_t x = consoleWhereX();
    const uint8_t y = consoleWhereY();
    // The cursor is moved away in between, so a consoleGotoXY that ignored these coordinates would
    // leave it at 0, 0 and be noticed.
    biosSetCursorPosition(0, 0);
    consoleGotoXY(x, y);
    uint8_t row0, column0;
    biosGetCursorPosition(row0, column0);
    EXPECT_EQ(row0, 2);
    EXPECT_EQ(column0, 4);
}

TEST_F(PlatformTest, InvalidWindowsAreIgnored)
{
    // One call for each way to be wrong: left beyond right, right beyond column 80, and a left of
    // 0. As the whole call is dropped, the full screen set up at the start has to survive the
    // three of them.
    consoleSetWindow(5, 5, 4, 10);
    consoleSetWindow(1, 1, 81, 25);
    consoleSetWindow(0, 1, 80, 25);
    uint8_t left, top, right, bottom;
    consoleGetWindow(left, top, right, bottom);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(top, 1);
    EXPECT_EQ(right, 80);
    EXPECT_EQ(bottom, 25);
}

TEST_F(PlatformTest, ConsoleClearFillsOnlyTheWindow)
{
    uint8_t* page = videoPage(colorSegment);
    // The step of 2 writes characters and leaves the attributes at 0x07, so a changed attribute
    // further down can only come from consoleClear.
    for (int i = 0; i < videoPageBytes; i += 2) page[i] = 'x';
    consoleSetWindow(2, 3, 4, 5);
    consoleSetTextAttribute(0x1E);
    consoleClear();
    EXPECT_ROW(2, std::string(80, 'x'));
    // Columns 2 to 4 are cleared, which leaves one x before the three blanks and 76 after them, 80
    // in all.
    EXPECT_ROW(3, "x   " + std::string(76, 'x'));
    EXPECT_ROW(5, "x   " + std::string(76, 'x'));
    // The arguments are row and column: row 4, column 2 is inside the window and takes the new
    // attribute, while row 4, column 5 is one past its right edge and keeps the old one.
    EXPECT_EQ(attr(4, 2), 0x1E);
    EXPECT_EQ(attr(4, 5), 0x07);
    EXPECT_EQ(consoleWhereX(), 1);
    // The cursor goes to the window's corner and not the screen's, so position 1, 1 in the window
    // is row 3, column 2.
    int r, c;
    scripted::cursorPosition(r, c);
    EXPECT_EQ(r, 3);
    EXPECT_EQ(c, 2);
}

TEST_F(PlatformTest, AModeSetResetsTheConsole)
{
    consoleSetWindow(2, 2, 10, 10);
    consoleSetTextAttribute(0x4F);
    videoPage(colorSegment)[0] = 'z';
    // Mode 3 is already set, and setting it again still clears the page and resets window and
    // attribute. Code that wants to keep its window has to set it after the mode.
    biosSetVideoMode(3);
    EXPECT_EQ(consoleTextAttribute(), 0x07);
    EXPECT_EQ(scripted::cellChar(1, 1), ' ');
    uint8_t left, top, right, bottom;
    consoleGetWindow(left, top, right, bottom);
    EXPECT_EQ(right, 80);
    EXPECT_EQ(bottom, 25);
}

// ------------------------------------------------------------ files

TEST(ErrnoTable, CodesFollowTheDirectionOfTheCall)
{
    // The direction matters for errors that have no code of their own: EIO gives 30 when reading,
    // 29 when writing and 31 otherwise, and EPROTO, which nothing maps by name, falls back in the
    // same way. Errors with a clear meaning, such as ENOENT as 2, are looked up directly.
    struct Case {
        int errnoValue;
        IoDirection direction;
        IoResult code;
    };
    // clang-format off
    constexpr Case cases[] = {
        {ENOENT, IoDirection::other, 2},    {ENOTDIR, IoDirection::other, 3},   {EMFILE, IoDirection::other, 4},
        {ENFILE, IoDirection::other, 4},    {EACCES, IoDirection::other, 5},    {EPERM, IoDirection::writing, 5},
        {EROFS, IoDirection::writing, 5},   {EBADF, IoDirection::reading, 6},   {ENOMEM, IoDirection::other, 8},
        {EBUSY, IoDirection::other, 32},    {ETXTBSY, IoDirection::other, 5},   {EISDIR, IoDirection::other, 87},   {EIO, IoDirection::reading, 30},
        {EIO, IoDirection::writing, 29},    {EIO, IoDirection::other, 31},      {ENOSPC, IoDirection::writing, 101},
        {EFBIG, IoDirection::writing, 106}, {EPROTO, IoDirection::other, 31},   {EPROTO, IoDirection::writing, 29},
        {ELOOP, IoDirection::other, 104},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(ioResultForErrno(c.errnoValue, c.direction), c.code) << std::strerror(c.errnoValue);
    }
}

TEST(ErrnoTable, DriveWords)
{
    // Both refusals to write become the write-protect word. Errors without a drive word fall to
    // general failure, a full disk included, although the same ENOSPC has the file code 101.
    EXPECT_EQ(driveWordForErrno(EROFS), driveWriteProtected);
    EXPECT_EQ(driveWordForErrno(EACCES), driveWriteProtected);
    EXPECT_EQ(driveWordForErrno(ENOMEDIUM), driveNotReady);
    EXPECT_EQ(driveWordForErrno(EIO), driveGeneralFailure);
    EXPECT_EQ(driveWordForErrno(ENOSPC), driveGeneralFailure);
}

// The byte at position i of the fixtures.
uint8_t patternByte(std::size_t i) { return static_cast<uint8_t>(i * 7 + i / 512); }

TEST_F(PlatformTest, OnlyRegularFilesAndBlockDevicesOpen)
{
    // A plain open of a FIFO for reading waits until somebody writes to it, so the refusal also
    // has to come without that wait or the test would hang.
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(path("dir").c_str(), 0700), 0);
    const std::string names[] = {path("fifo"), path("dir"), "/dev/null"};
    for (const std::string& name : names) {
        for (OpenMode mode : {OpenMode::readOnly, OpenMode::readWrite}) {
            DosFile file;
            EXPECT_EQ(dosOpen(name, mode, file), ioNotAFile) << name;
            // A refused open leaves the handle at -1, the mark of a DosFile that holds no
            // descriptor and needs no close.
            EXPECT_EQ(file.handle, -1);
        }
        DosFile created;
        EXPECT_EQ(dosCreate(name, created), ioNotAFile) << name;
    }
    // The FIFO is looked at again at the end to show that dosCreate turned it down without
    // replacing it by an ordinary file.
    struct stat status {};
    ASSERT_EQ(stat(path("fifo").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST_F(PlatformTest, MissingNamesGiveTheirCodes)
{
    DosFile file;
    EXPECT_EQ(dosOpen(path("none"), OpenMode::readOnly, file), ioFileNotFound);
    // A directory missing on the way is ENOENT to the system, the same as a missing file, and so
    // gives file not found. Path not found is kept for a name that goes through something that is
    // no directory, as "plain/x" does.
    EXPECT_EQ(dosOpen(path("none/x"), OpenMode::readOnly, file), ioFileNotFound);
    makeFile("plain", "x");
    EXPECT_EQ(dosOpen(path("plain/x"), OpenMode::readOnly, file), ioPathNotFound);
    EXPECT_EQ(
        dosOpen(std::string_view(path("plain\0tail").c_str(), path("plain").size() + 5), OpenMode::readOnly, file),
        ioFileNotFound);
    EXPECT_EQ(dosCreate(path("none/x"), file), ioFileNotFound);
}

TEST_F(PlatformTest, AShortReadSaysHowManyBytesCame)
{
    // The fixture's bytes repeat within a sector, and the i / 512 term adds the sector number so
    // that sectors differ: bytes 512, 1024 and 1536 are 1, 2 and 3. A transfer that hits the wrong
    // sector is therefore visible in its first byte.
    const std::string name = makeFile("f", 700, patternByte);
    DosFile file;
    ASSERT_EQ(dosOpen(name, OpenMode::readOnly, file), ioOk);
    uint8_t buffer[512];
    uint32_t got = 0;
    ASSERT_EQ(dosSeek(file, 512), ioOk);
    // 700 - 512 = 188 bytes are left, and they are delivered along with the short-read code. The
    // code alone does not mean that nothing came, so callers have to look at the count.
    EXPECT_EQ(dosRead(file, buffer, 512, got), ioShortRead);
    EXPECT_EQ(got, 188u);
    EXPECT_EQ(buffer[0], patternByte(512));
    EXPECT_EQ(buffer[187], patternByte(699));
    // At the very end there is no separate code: it is a short read again, now with a count of 0.
    EXPECT_EQ(dosRead(file, buffer, 512, got), ioShortRead);
    EXPECT_EQ(got, 0u);
    uint64_t size = 0;
    EXPECT_EQ(dosFileSize(file, size), ioOk);
    EXPECT_EQ(size, 700u);
    EXPECT_EQ(dosClose(file), ioOk);
}

TEST_F(PlatformTest, AClosedFileIsNotOpen)
{
    const std::string name = makeFile("f", "abc");
    DosFile file;
    ASSERT_EQ(dosOpen(name, OpenMode::readWrite, file), ioOk);
    ASSERT_EQ(dosClose(file), ioOk);
    uint8_t buffer[4];
    // The count starts at 7 so that the zero checked below must have been stored by the refused
    // read. A caller that looks at the count without the code then finds no bytes.
    uint32_t got = 7;
    uint64_t size = 9;
    EXPECT_EQ(dosClose(file), ioNotOpen);
    EXPECT_EQ(dosSeek(file, 0), ioNotOpen);
    EXPECT_EQ(dosRead(file, buffer, 4, got), ioNotOpen);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(dosWrite(file, buffer, 4), ioNotOpen);
    EXPECT_EQ(dosFileSize(file, size), ioNotOpen);
    // The refused write must not have reached the file through the old descriptor number.
    EXPECT_EQ(readFile(name), "abc");
}

TEST_F(PlatformTest, PositionsPastFourGibibytes)
{
    const std::string name = makeFile("sparse", "");
    // Extending by truncate leaves a hole, so the 5 GiB file takes hardly any disk space.
    const uint64_t size = 5ull << 30;
    ASSERT_EQ(truncate(name.c_str(), static_cast<off_t>(size)), 0);
    // Cut to 32 bits this position would be 1536, so a narrow offset somewhere would write near
    // the start of the file and the read below would find zeros or miss the text.
    const uint64_t position = (4ull << 30) + 512 * 3;
    DosFile file;
    ASSERT_EQ(dosOpen(name, OpenMode::readWrite, file), ioOk);
    ASSERT_EQ(dosSeek(file, position), ioOk);
    const uint8_t text[] = "far out";
    ASSERT_EQ(dosWrite(file, text, sizeof text), ioOk);
    uint64_t measured = 0;
    ASSERT_EQ(dosFileSize(file, measured), ioOk);
    // The text lies inside the existing length, so the size must not move.
    EXPECT_EQ(measured, size);
    // One byte more than the text is read, starting one byte before it. That first byte is still
    // the hole's 0, which shows the write did not start early, and the text's own terminator
    // closes the string for the comparison.
    uint8_t back[sizeof text + 1] = {};
    uint32_t got = 0;
    ASSERT_EQ(dosSeek(file, position - 1), ioOk);
    ASSERT_EQ(dosRead(file, back, sizeof back, got), ioOk);
    EXPECT_EQ(back[0], 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(back + 1), "far out");
    EXPECT_EQ(dosClose(file), ioOk);
}

TEST_F(PlatformTest, AWriteIsSyncedAndAFailedSyncIsAnError)
{
    const std::string name = makeFile("f", "0123456789");
    DosFile file;
    ASSERT_EQ(dosOpen(name, OpenMode::readWrite, file), ioOk);
    // The count is taken after the open and compared as a difference, so calls made earlier do not
    // matter. Each successful write here adds one sync, which is why an ioOk from dosWrite means
    // the data was handed on to the disk and not just to the cache.
    const int syncs = scripted::callCount("sync");
    ASSERT_EQ(dosWrite(file, reinterpret_cast<const uint8_t*>("ab"), 2), ioOk);
    EXPECT_EQ(scripted::callCount("sync"), syncs + 1);
    // The number in failCall counts from this point and not from the start of the test: one sync
    // has already been made, and it is the next one that fails.
    scripted::failCall("sync", 1, EIO);
    EXPECT_EQ(dosWrite(file, reinterpret_cast<const uint8_t*>("cd"), 2), 29);
    scripted::failCall("write", 1, ENOSPC);
    // The fault answers in place of the write, so "ef" does not reach the file. The "cd" before it
    // did, because only its sync failed, and the final contents are "abcd456789".
    EXPECT_EQ(dosWrite(file, reinterpret_cast<const uint8_t*>("ef"), 2), ioShortWrite);
    // With a count of 0 the buffer is not needed, so a null pointer is accepted.
    EXPECT_EQ(dosWrite(file, nullptr, 0), ioOk);
    EXPECT_EQ(dosClose(file), ioOk);
    EXPECT_EQ(readFile(name), "abcd456789");
}

// A row prepares at most two faults: the first call of the named operation gets the first answer,
// and the second write call gets the other. With both set, one row describes a transfer that is
// cut short and then breaks off.
struct WrittenCase {
    const char* name;
    const char* operation;  // nullptr: nothing fails
    // An errno value, or scripted::shortTransfer for a call that succeeds but moves half of what
    // it was asked: 4 of 8 bytes here, 256 of a 512-byte sector in the drive tests.
    int answer;
    int thenAnswer;  // the next write call's answer, 0: it runs as usual
    IoResult result;
    uint32_t bytesWritten;
    const char* after;
};

// A failed write says how far it came: nothing, part of the bytes (a short
// write, then an error), or all of them when only the sync failed.
TEST_F(PlatformTest, AWriteSaysHowManyBytesWentOut)
{
    const WrittenCase cases[] = {
        {"done", nullptr, 0, 0, ioOk, 8, "abcdefgh89"},
        {"first call fails", "write", EIO, 0, ioWriteFault, 0, "0123456789"},
        {"short, then fails", "write", scripted::shortTransfer, EIO, ioWriteFault, 4, "abcd456789"},
        {"short, then the rest", "write", scripted::shortTransfer, 0, ioOk, 8, "abcdefgh89"},
        {"sync fails", "sync", EIO, 0, ioWriteFault, 8, "abcdefgh89"},
    };
    for (const WrittenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = makeFile("f", "0123456789");
        DosFile file;
        ASSERT_EQ(dosOpen(name, OpenMode::readWrite, file), ioOk);
        if (c.operation != nullptr) scripted::failCall(c.operation, 1, c.answer);
        if (c.thenAnswer != 0) scripted::failCall("write", 2, c.thenAnswer);
        // The odd start value shows that dosWrite stores the count on failures too, where 0 is an
        // answer that a caller relies on.
        uint32_t written = 99;
        EXPECT_EQ(dosWrite(file, reinterpret_cast<const uint8_t*>("abcdefgh"), 8, written), c.result);
        // No fault may be left over. One that was not reached would mean the row tested something
        // other than its name says.
        EXPECT_EQ(scripted::pendingFaults(), 0u);
        EXPECT_EQ(written, c.bytesWritten);
        EXPECT_EQ(dosClose(file), ioOk);
        EXPECT_EQ(readFile(name), c.after);
    }
}

TEST_F(PlatformTest, CreateTruncatesAndMayExtend)
{
    const std::string name = makeFile("save", "old contents");
    DosFile file;
    ASSERT_EQ(dosCreate(name, file), ioOk);
    ASSERT_EQ(dosWrite(file, reinterpret_cast<const uint8_t*>("new"), 3), ioOk);
    // The second write carries on where the first one ended. The result is five bytes long, so
    // nothing of the twelve old ones is left behind it.
    ASSERT_EQ(dosWrite(file, reinterpret_cast<const uint8_t*>("er"), 2), ioOk);
    EXPECT_EQ(dosClose(file), ioOk);
    EXPECT_EQ(readFile(name), "newer");
}

// A new file only where the name names nothing: whatever stands there,
// a dangling link included, is left as it was.
TEST_F(PlatformTest, CreateNewNeverEmptiesWhatIsThere)
{
    const std::string kept = makeFile("kept", "old contents");
    // The link's target does not exist. Creating through the link would bring it into being, which
    // the check on "nowhere" below rules out.
    ASSERT_EQ(symlink(path("nowhere").c_str(), path("dangling").c_str()), 0);
    DosFile file;
    EXPECT_EQ(dosCreateNew(kept, file), ioFileExists);
    EXPECT_EQ(dosCreateNew(path("dangling"), file), ioFileExists);
    // A directory is answered with file exists, where dosCreate says that it is not a file: the
    // question here is whether the name is taken, not by what.
    EXPECT_EQ(dosCreateNew(directory, file), ioFileExists);
    EXPECT_EQ(file.handle, -1);
    EXPECT_EQ(readFile(kept), "old contents");
    EXPECT_FALSE(std::filesystem::exists(path("nowhere")));

    ASSERT_EQ(dosCreateNew(path("fresh"), file), ioOk);
    ASSERT_EQ(dosWrite(file, reinterpret_cast<const uint8_t*>("new"), 3), ioOk);
    EXPECT_EQ(dosClose(file), ioOk);
    EXPECT_EQ(readFile(path("fresh")), "new");
}

// Another name of an open file is the same file; a copy is not.
TEST_F(PlatformTest, SameFileSeesEveryNameOfIt)
{
    const std::string name = makeFile("source", "bytes");
    makeFile("copy", "bytes");
    ASSERT_EQ(symlink(name.c_str(), path("soft").c_str()), 0);
    ASSERT_EQ(link(name.c_str(), path("hard").c_str()), 0);
    std::filesystem::create_directory(path("sub"));
    DosFile file;
    ASSERT_EQ(dosOpen(name, OpenMode::readOnly, file), ioOk);
    struct Case {
        std::string name;
        bool same;
    };
    // clang-format off
    const Case cases[] = {
        {name, true},         {path("soft"), true}, {path("hard"), true}, {path("sub/../source"), true},
        {path("copy"), false}, {path("none"), false}, {directory, false},
    };
    // clang-format on
    bool same = false;
    for (const Case& c : cases) {
        // The answer is preset to the wrong value, so a call that returns ioOk without storing
        // anything fails the check. A missing name is no error but simply not the same file.
        same = !c.same;
        EXPECT_EQ(dosSameFile(file, c.name, same), ioOk) << c.name;
        EXPECT_EQ(same, c.same) << c.name;
    }
    // What cannot be looked at, the open file or the name, is not told
    // either way: the code says why, for a caller who refuses it.
    for (const int nth : {1, 2}) {
        // One comparison makes two stat calls, the first or the second of which fails here. The
        // caller gets a code and must not take the value in same as an answer.
        scripted::failCall("stat", nth, EIO);
        EXPECT_EQ(dosSameFile(file, path("copy"), same), ioGeneralFailure) << "stat call " << nth;
    }
    // The link points to itself, so following it ends in ELOOP, which has a code of its own.
    ASSERT_EQ(symlink("circle", path("circle").c_str()), 0);
    EXPECT_EQ(dosSameFile(file, path("circle"), same), ioLinkLoop);
    EXPECT_EQ(dosClose(file), ioOk);
    // A closed file is not reported as ioNotOpen, as the other calls do, but as a valid answer of
    // no.
    EXPECT_EQ(dosSameFile(file, name, same), ioOk);
    EXPECT_FALSE(same) << "a closed file is nobody";
}

// ------------------------------------------------------------ directory

// The names a search lists; first and last are the codes of find first
// and of the find next that ended the walk (18 when the listing ran out).
std::vector<std::string> listing(const std::string& pattern, IoResult& first, IoResult& last)
{
    std::vector<std::string> names;
    DosFindData found;
    first = dosFindFirst(pattern, 0x20, found);
    last = first;
    // When find first fails there is no search to go on with or to close, so first and last hold
    // the same code.
    if (first != ioOk) return names;
    names.push_back(found.name);
    while ((last = dosFindNext(found)) == ioOk) names.push_back(found.name);
    // The loop ends on an error as well as on the end of the listing, and in both cases the search
    // is given back here.
    dosFindClose(found);
    return names;
}

// For tests without faults: a walk that started must also have run to its end. Without the check
// an error half way would look like a shorter list of names.
std::vector<std::string> listing(const std::string& pattern, IoResult& first)
{
    IoResult last = 0;
    std::vector<std::string> names = listing(pattern, first, last);
    if (first == ioOk) {
        EXPECT_EQ(last, ioNoMoreFiles);
    }
    return names;
}

TEST_F(PlatformTest, FindListsOrdinaryFilesInByteOrder)
{
    makeFile("b.txt", "bb");
    makeFile("a.txt", "a");
    makeFile("B", "");
    makeFile("noext", "");
    makeFile(".hidden", "");
    ASSERT_EQ(mkdir(path("sub.txt").c_str(), 0700), 0);
    ASSERT_EQ(symlink("a.txt", path("link.txt").c_str()), 0);
    ASSERT_EQ(symlink("missing", path("dead.txt").c_str()), 0);
    ASSERT_EQ(symlink("sub.txt", path("dirlink.txt").c_str()), 0);
    IoResult first = 0;
    // Byte order puts "B" (0x42) before "a.txt" (0x61). The pattern *.* also takes names without a
    // dot, as DOS does. Left out are the dot file, the directory, the dead link and the link to a
    // directory, while link.txt stays because it leads to an ordinary file.
    EXPECT_EQ(listing(directory + "/*.*", first),
              (std::vector<std::string>{"B", "a.txt", "b.txt", "link.txt", "noext"}));
    EXPECT_EQ(listing(directory + "/*.txt", first), (std::vector<std::string>{"a.txt", "b.txt", "link.txt"}));
    // Letter case counts, since a.txt would match otherwise. A pattern that nothing matches is
    // file not found from find first, and no more files is kept for the end of a walk that found
    // something.
    EXPECT_EQ(listing(directory + "/?.TXT", first), std::vector<std::string>{});
    EXPECT_EQ(first, ioFileNotFound);
    // A search in a missing directory is path not found, unlike dosOpen, which answers file not
    // found for a name in a missing directory.
    listing(directory + "/nodir/*.*", first);
    EXPECT_EQ(first, ioPathNotFound);
    listing(path("a.txt") + "/*.*", first);
    EXPECT_EQ(first, ioPathNotFound);
    scripted::setCurrentDirectory(directory);
    // A pattern without a directory part searches the current directory, and "B" is not matched by
    // b*.
    EXPECT_EQ(listing("b*", first), std::vector<std::string>{"b.txt"});
}

TEST_F(PlatformTest, FindGivesSizesAndKeepsItsListing)
{
    makeFile("one", "1");
    makeFile("two", "22");
    DosFindData found;
    ASSERT_EQ(dosFindFirst(directory + "/*.*", 0x20, found), ioOk);
    EXPECT_EQ(found.name, "one");
    EXPECT_EQ(found.size, 1u);
    // The directory changes in the middle of the walk. The listing was fixed by find first, so the
    // new file does not appear and the deleted one still comes, with the size of 2 that it had
    // then.
    makeFile("three", "");
    ASSERT_EQ(unlink(path("two").c_str()), 0);
    ASSERT_EQ(dosFindNext(found), ioOk);
    EXPECT_EQ(found.name, "two");
    EXPECT_EQ(found.size, 2u);
    EXPECT_EQ(dosFindNext(found), ioNoMoreFiles);
    // Reaching the end already gives the search back and marks it with -1. The close that follows
    // shows that callers may close in either case.
    EXPECT_EQ(found.searchId, -1);
    dosFindClose(found);
}

// ------------------------------------------------------------ drives

class DriveTest : public PlatformTest {
protected:
    // A four-sector image mapped as A:.
    void prepare() override
    {
        // Four sectors make 2048 bytes and the sector numbers 0 to 3. The limits tested below
        // follow from that.
        image = makeFile("floppy.img", 4 * 512, patternByte);
        // The drive letter may be lower case. The transfers count drives from 0, so this one is
        // drive 0 there, while dosDiskFreeSpace counts from 1.
        ASSERT_EQ(scripted::mapDrive('a', image), ioOk);
    }
    std::string image;
};

TEST_F(DriveTest, TransfersReadAndWriteSectors)
{
    uint8_t sector[512];
    // The arguments are drive, number of sectors, first sector and buffer, so this reads the last
    // sector of the image.
    ASSERT_EQ(absoluteDiskRead(0, 1, 3, sector), 0);
    EXPECT_EQ(sector[0], patternByte(3 * 512));
    EXPECT_EQ(sector[511], patternByte(4 * 512 - 1));
    std::vector<uint8_t> two(1024, 0xAB);
    // Two sectors from sector 1 on cover bytes 512 to 1535. The checks take the bytes just outside
    // and just inside at both ends, which would show a transfer that was off by one byte or by one
    // sector.
    ASSERT_EQ(absoluteDiskWrite(0, 2, 1, two.data()), 0);
    const std::string after = readFile(image);
    ASSERT_EQ(after.size(), 2048u);
    EXPECT_EQ(static_cast<uint8_t>(after[511]), patternByte(511));
    EXPECT_EQ(static_cast<uint8_t>(after[512]), 0xAB);
    EXPECT_EQ(static_cast<uint8_t>(after[1535]), 0xAB);
    EXPECT_EQ(static_cast<uint8_t>(after[1536]), patternByte(1536));
    EXPECT_EQ(driveReadOnlyReason(0), ioOk);
}

TEST_F(DriveTest, SameFileSeesTheMappedImage)
{
    ASSERT_EQ(symlink(image.c_str(), path("link.img").c_str()), 0);
    const std::string other = makeFile("other.img", "x");
    const auto sameAs = [](uint8_t drive, const std::string& name) {
        bool same = false;
        EXPECT_EQ(driveSameFile(drive, name, same), ioOk) << name;
        return same;
    };
    EXPECT_TRUE(sameAs(0, image));
    EXPECT_TRUE(sameAs(0, path("link.img")));
    EXPECT_FALSE(sameAs(0, other));
    // An unmapped drive is not an error here: the code is ioOk and the answer is no.
    EXPECT_FALSE(sameAs(1, image)) << "B: is not mapped";
}

TEST_F(DriveTest, NothingPastTheEndOfTheImage)
{
    const std::string before = readFile(image);
    std::vector<uint8_t> buffer(1024, 0x55);
    EXPECT_EQ(absoluteDiskRead(0, 1, 4, buffer.data()), driveSectorNotFound);
    // The first of the two sectors exists and the second does not. The request is refused as a
    // whole, with nothing of sector 3 changed, instead of being carried out up to the end.
    EXPECT_EQ(absoluteDiskWrite(0, 2, 3, buffer.data()), driveSectorNotFound);
    EXPECT_EQ(absoluteDiskWrite(0, 1, 65535, buffer.data()), driveSectorNotFound);
    EXPECT_EQ(readFile(image), before);
}

// Another program cut the image short after it was mapped: a write to a
// sector past its present end is "sector not found" and the image keeps
// the size it has, as a read there is.
TEST_F(DriveTest, AnImageCutShortIsNeverExtended)
{
    // Of 700 bytes sector 0 is whole, sector 1 has only 700 - 512 = 188 and sector 3 lies wholly
    // outside. A sector that is there in part counts as not there, for reading and for writing.
    ASSERT_EQ(truncate(image.c_str(), 700), 0);
    std::vector<uint8_t> buffer(512, 0x55);
    uint32_t written = 99;
    EXPECT_EQ(absoluteDiskWrite(0, 1, 3, buffer.data(), written), driveSectorNotFound);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(absoluteDiskWrite(0, 1, 1, buffer.data()), driveSectorNotFound) << "the sector now ends past the image";
    EXPECT_EQ(absoluteDiskRead(0, 1, 1, buffer.data()), driveSectorNotFound);
    EXPECT_EQ(std::filesystem::file_size(image), 700u);
    ASSERT_EQ(absoluteDiskWrite(0, 1, 0, buffer.data(), written), 0);
    EXPECT_EQ(written, 512u);
    EXPECT_EQ(std::filesystem::file_size(image), 700u);
    // The size is asked for again before a write, as the length known from mapping may no longer
    // hold. When that question fails the write is not attempted, and the count of one disk write
    // below belongs to the good write to sector 0.
    scripted::failCall("size", 1, EIO);
    EXPECT_EQ(absoluteDiskWrite(0, 1, 0, buffer.data()), driveGeneralFailure) << "a size it cannot see is no size";
    EXPECT_EQ(scripted::callCount("diskwrite"), 1) << "nothing was written past the end";
}

TEST_F(DriveTest, UnmappedDrivesAreNotReady)
{
    uint8_t sector[512];
    // Drive 1 is B:, 25 is Z: and 200 has no letter at all, and the answer is the same for them. A
    // drive number therefore needs no range check before the call.
    EXPECT_EQ(absoluteDiskRead(1, 1, 0, sector), driveNotReady);
    EXPECT_EQ(absoluteDiskWrite(25, 1, 0, sector), driveNotReady);
    EXPECT_EQ(absoluteDiskRead(200, 1, 0, sector), driveNotReady);
    // Drives count from 1 in this call, so 1 is the mapped A: and 2 is B:. The reset further down
    // drops the mapping, and A: becomes as unknown as the others.
    EXPECT_EQ(dosDiskFreeSpace(1), 1);
    EXPECT_EQ(dosDiskFreeSpace(2), noSuchDrive);
    EXPECT_EQ(dosDiskFreeSpace(27), noSuchDrive);
    scripted::reset();
    EXPECT_EQ(dosDiskFreeSpace(1), noSuchDrive);
}

TEST_F(DriveTest, MappingFailuresKeepTheOldMapping)
{
    ASSERT_EQ(mkdir(path("dir").c_str(), 0700), 0);
    EXPECT_EQ(scripted::mapDrive('A', path("missing.img")), ioFileNotFound);
    EXPECT_EQ(scripted::mapDrive('A', path("dir")), ioNotAFile);
    EXPECT_EQ(scripted::mapDrive('1', image), ioInvalidDrive);
    uint8_t sector[512];
    // After three failed attempts A: still reads, so a new image must be accepted before the old
    // one is let go.
    EXPECT_EQ(absoluteDiskRead(0, 1, 0, sector), 0);
    const std::string other = makeFile("other.img", 512, [](std::size_t) { return uint8_t{0x77}; });
    ASSERT_EQ(scripted::mapDrive('A', other), ioOk);
    ASSERT_EQ(absoluteDiskRead(0, 1, 0, sector), 0);
    EXPECT_EQ(sector[0], 0x77);
    // The new image has a single sector. Sector 1 existed in the old one, so this shows that the
    // size was replaced together with the file.
    EXPECT_EQ(absoluteDiskRead(0, 1, 1, sector), driveSectorNotFound);
}

// Root ignores file modes, so the refusal to write comes from the seam.
TEST_F(DriveTest, ARefusedImageIsReadOnlyAndWriteProtected)
{
    struct Case {
        int refusal;
        uint16_t reason;
    };
    for (const Case c : {Case{EROFS, 5}, Case{EACCES, 5}, Case{EBUSY, 32}}) {
        // The fault hits the first open, the one that asks for writing. A refusal there is not the
        // end: the image is opened for reading only, the mapping succeeds and the cause is kept as
        // the reason, 32 for a busy file and 5 for the other two.
        scripted::failCall("open", 1, c.refusal);
        ASSERT_EQ(scripted::mapDrive('B', image), ioOk);
        EXPECT_EQ(driveReadOnlyReason(1), c.reason);
        uint8_t sector[512] = {};
        EXPECT_EQ(absoluteDiskRead(1, 1, 2, sector), 0);
        EXPECT_EQ(sector[0], patternByte(1024));
        EXPECT_EQ(absoluteDiskWrite(1, 1, 2, sector), driveWriteProtected);
    }
    // EIO says nothing about permission, so there is no second try for reading only: the mapping
    // fails with 31 and C: stays unknown.
    scripted::failCall("open", 1, EIO);
    EXPECT_EQ(scripted::mapDrive('C', image), 31);
    EXPECT_EQ(dosDiskFreeSpace(3), noSuchDrive);
}

TEST_F(DriveTest, TransferErrorsBecomeDriveWords)
{
    uint8_t sector[512] = {};
    scripted::failCall("diskread", 1, EIO);
    EXPECT_EQ(absoluteDiskRead(0, 1, 0, sector), driveGeneralFailure);
    scripted::failCall("diskwrite", 1, EROFS);
    EXPECT_EQ(absoluteDiskWrite(0, 1, 0, sector), driveWriteProtected);
    scripted::failCall("sync", 1, EIO);
    uint32_t written = 0;
    EXPECT_EQ(absoluteDiskWrite(0, 1, 0, sector, written), driveGeneralFailure);
    EXPECT_EQ(written, 512u) << "the sector went out; only the sync failed";
    // The first call moves 256 of the 512 bytes and the second fails, so the count has to say 256.
    // The image then holds a sector that is part new and part old, which the error word alone
    // would not tell.
    scripted::failCall("diskwrite", 1, scripted::shortTransfer);
    scripted::failCall("diskwrite", 2, EIO);
    EXPECT_EQ(absoluteDiskWrite(0, 1, 0, sector, written), driveGeneralFailure);
    EXPECT_EQ(written, 256u);
    scripted::failCall("diskwrite", 1, EIO);
    EXPECT_EQ(absoluteDiskWrite(0, 1, 0, sector, written), driveGeneralFailure);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(scripted::pendingFaults(), 0u);
}

// ------------------------------------------------------------ block devices

// A loop device over an image, when this machine lets the tests make one.
std::string attachLoop(const std::string& image, bool readOnly = false)
{
    // The -f picks a free device, --show prints its name, and complaints are thrown away. An empty
    // result means that none could be made, for lack of rights or of the tool, and callers skip
    // their test on it.
    const std::string command =
        std::string("losetup ") + (readOnly ? "-r " : "") + "-f --show '" + image + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    char line[256] = {};
    const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    std::string device = got ? line : "";
    while (!device.empty() && (device.back() == '\n' || device.back() == ' ')) device.pop_back();
    return device;
}

void detachLoop(const std::string& device)
{
    const std::string command = "losetup -d '" + device + "' 2>/dev/null";
    // A failed detach is recorded without an exception, so the clean-up that follows it still
    // runs.
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "could not detach " << device;
}

TEST_F(PlatformTest, ABlockDeviceInUseIsASharingViolation)
{
    const std::string image = makeFile("disk.img", 64 * 512, patternByte);
    const std::string device = attachLoop(image);
    if (device.empty()) GTEST_SKIP() << "no loop devices here";
    DosFile first;
    DosFile second;
    EXPECT_EQ(dosOpen(device, OpenMode::readWrite, first), ioOk);
    uint64_t size = 0;
    EXPECT_EQ(dosFileSize(first, size), ioOk);
    EXPECT_EQ(size, 64u * 512);
    // The first writer holds the device for itself, so a second one is turned away with a sharing
    // violation and not with access denied. Reading beside it stays possible, and for that reason
    // the drive below maps but is read-only.
    EXPECT_EQ(dosOpen(device, OpenMode::readWrite, second), ioSharingViolation);
    EXPECT_EQ(second.handle, -1);
    EXPECT_EQ(dosOpen(device, OpenMode::readOnly, second), ioOk);
    EXPECT_EQ(scripted::mapDrive('D', device), ioOk);
    EXPECT_EQ(driveReadOnlyReason(3), ioSharingViolation);
    EXPECT_EQ(dosClose(second), ioOk);
    EXPECT_EQ(dosClose(first), ioOk);
    // The reason for being read-only is found when the drive is mapped. With the first file closed
    // and the drives dropped, mapping the same device again finds it free and writable.
    scripted::reset();
    ASSERT_EQ(scripted::mapDrive('D', device), ioOk);
    EXPECT_EQ(driveReadOnlyReason(3), ioOk);
    uint8_t sector[512];
    EXPECT_EQ(absoluteDiskRead(3, 1, 63, sector), 0);
    EXPECT_EQ(sector[0], patternByte(63 * 512));
    EXPECT_EQ(absoluteDiskRead(3, 1, 64, sector), driveSectorNotFound);
    // The drive keeps the device open, so the mapping has to go before the detach.
    scripted::reset();
    detachLoop(device);
}

// ------------------------------------------------------------ fault sweeps

// Open descriptors of this process, to see that no failure leaks one.
int openDescriptors()
{
    // Reading the directory takes a descriptor too, and it is counted. As it is there on each
    // call, the number is good for comparing two counts but is one more than the process otherwise
    // holds.
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

// The kernel opens a read-only loop device for writing without complaint
// and fails every write later: asked at once, it is access denied, as a
// read-only file is, and a drive over it is read-only from the start.
TEST_F(PlatformTest, ABlockDeviceTheKernelHoldsReadOnlyIsReadOnly)
{
    const std::string image = makeFile("ro.img", 8 * 512, patternByte);
    const std::string device = attachLoop(image, true);
    if (device.empty()) GTEST_SKIP() << "no loop devices here";
    const int descriptors = openDescriptors();
    DosFile file;
    EXPECT_EQ(dosOpen(device, OpenMode::readWrite, file), ioAccessDenied);
    EXPECT_EQ(file.handle, -1);
    // The open itself succeeds on such a device and the refusal comes afterwards, so this checks
    // that the descriptor was closed again on the way out.
    EXPECT_EQ(openDescriptors(), descriptors);
    EXPECT_EQ(dosOpen(device, OpenMode::readOnly, file), ioOk);
    EXPECT_EQ(dosClose(file), ioOk);
    ASSERT_EQ(scripted::mapDrive('E', device), ioOk);
    EXPECT_EQ(driveReadOnlyReason(4), ioAccessDenied);
    uint8_t sector[512] = {};
    EXPECT_EQ(absoluteDiskRead(4, 1, 7, sector), 0);
    EXPECT_EQ(sector[0], patternByte(7 * 512));
    EXPECT_EQ(absoluteDiskWrite(4, 1, 7, sector), driveWriteProtected);
    scripted::reset();
    detachLoop(device);
}

// The same answer faked on an image: files and drives alike take it.
TEST_F(PlatformTest, AFakedReadOnlyDeviceIsReadOnly)
{
    const std::string image = makeFile("ro.img", 2 * 512, patternByte);
    DosFile file;
    // The name "readonly" stands for the question whether the device refuses writes, and EROFS is
    // the answer yes. It lets this path be tested where no loop device can be made.
    scripted::failCall("readonly", 1, EROFS);
    EXPECT_EQ(dosOpen(image, OpenMode::readWrite, file), ioAccessDenied);
    EXPECT_EQ(file.handle, -1);
    scripted::failCall("readonly", 1, EROFS);
    ASSERT_EQ(scripted::mapDrive('A', image), ioOk);
    EXPECT_EQ(driveReadOnlyReason(0), ioAccessDenied);
    uint8_t sector[512] = {};
    EXPECT_EQ(absoluteDiskWrite(0, 1, 0, sector), driveWriteProtected);
    // An error other than EROFS leaves the question open. Mapping then fails altogether instead of
    // settling for read-only, and B: is left unmapped.
    scripted::failCall("readonly", 1, EIO);
    EXPECT_EQ(scripted::mapDrive('B', image), ioGeneralFailure) << "a question that fails is no answer";
    EXPECT_EQ(dosDiskFreeSpace(2), noSuchDrive);
}

// Loop devices over the test's images, detached when the test ends
// however it ends; the test is skipped where none can be attached.
class LoopTest : public PlatformTest {
protected:
    void prepare() override { scripted::watchLoopDevices(); }

    std::string attach(const std::string& image)
    {
        const std::string device = attachLoop(image);
        // Remembered at once, so a test that stops at a failed assertion or a skip still has its
        // devices detached in TearDown.
        if (!device.empty()) attached.push_back(device);
        return device;
    }

    void TearDown() override
    {
        // The order matters: claims and the drives dropped by the reset hold devices open, so they
        // go before the detach, and the base class comes last.
        for (const int fd : claims) ::close(fd);
        scripted::reset();
        for (const std::string& device : attached) detachLoop(device);
        PlatformTest::TearDown();
    }

    // Holds the device exclusively, as a mounted file system does.
    void claim(const std::string& device)
    {
        // On Linux O_EXCL without O_CREAT asks for sole use of a block device and fails with EBUSY
        // when something else holds it. Reading is enough for the claim, which lasts until the
        // descriptor is closed.
        const int fd = ::open(device.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
        ASSERT_GE(fd, 0) << device << ": " << std::strerror(errno);
        claims.push_back(fd);
    }

    void release()
    {
        for (const int fd : claims) ::close(fd);
        // The list is emptied because TearDown closes what is in it. A number closed twice could
        // by then belong to some other open file.
        claims.clear();
    }

    std::vector<std::string> attached;
    std::vector<int> claims;
};

// A loop device and the file it is bound to are one source under every
// name: the file, the device, a second loop device of the same file, and
// either mapped as a drive. Another file and its own device are not.
TEST_F(LoopTest, ALoopDeviceAndItsFileAreOneSource)
{
    const std::string image = makeFile("disk.img", 8 * 512, patternByte);
    // The second image has the same bytes as the first, so an answer of yes for the two would show
    // that contents had been compared and not identity.
    const std::string other = makeFile("other.img", 8 * 512, patternByte);
    const std::string first = attach(image);
    if (first.empty()) GTEST_SKIP() << "no loop devices here";
    const std::string second = attach(image);
    const std::string elsewhere = attach(other);
    // Skipping is for machines that attach no device at all. Once the first has worked, failing to
    // get the others is a failure of the test.
    ASSERT_FALSE(second.empty() || elsewhere.empty());
    ASSERT_EQ(symlink(image.c_str(), path("link.img").c_str()), 0);
    struct Case {
        std::string opened;
        std::string name;
        bool same;
    };
    const Case cases[] = {
        {image, first, true},      {image, second, true},     {first, image, true},    {first, path("link.img"), true},
        {first, second, true},     {second, first, true},     {image, elsewhere, false}, {first, other, false},
        {first, elsewhere, false}, {elsewhere, image, false},
    };
    for (const Case& c : cases) {
        DosFile file;
        ASSERT_EQ(dosOpen(c.opened, OpenMode::readOnly, file), ioOk) << c.opened;
        // Preset to the wrong answer, so that a value which was not stored is noticed.
        bool same = !c.same;
        EXPECT_EQ(dosSameFile(file, c.name, same), ioOk) << c.opened << " and " << c.name;
        EXPECT_EQ(same, c.same) << c.opened << " and " << c.name;
        EXPECT_EQ(dosClose(file), ioOk);
    }
    ASSERT_EQ(scripted::mapDrive('A', first), ioOk);
    ASSERT_EQ(scripted::mapDrive('B', image), ioOk);
    bool same = false;
    EXPECT_EQ(driveSameFile(0, image, same), ioOk);
    EXPECT_TRUE(same) << "the device mapped, its file named";
    EXPECT_EQ(driveSameFile(1, second, same), ioOk);
    EXPECT_TRUE(same) << "the file mapped, a device of it named";
    EXPECT_EQ(driveSameFile(1, elsewhere, same), ioOk);
    EXPECT_FALSE(same);
    // To compare a device with a file, the device is asked which file it is bound to. If that
    // fails the result is a code, as no would wrongly let a caller write over its own source.
    scripted::failCall("loopstatus", 1, EIO);
    EXPECT_EQ(driveSameFile(1, first, same), ioGeneralFailure) << "a device that cannot be asked is not told";
}

// A file bound to a loop device that is mounted or claimed by another
// program opens for reading only, named as a file or mapped as a drive:
// writing it would write under that file system. Free, it is writable.
TEST_F(LoopTest, AFileUnderALoopDeviceInUseIsReadOnly)
{
    const std::string image = makeFile("disk.img", 8 * 512, patternByte);
    const std::string other = makeFile("other.img", 8 * 512, patternByte);
    const std::string device = attach(image);
    if (device.empty()) GTEST_SKIP() << "no loop devices here";
    const int descriptors = openDescriptors();
    DosFile file;
    EXPECT_EQ(dosOpen(image, OpenMode::readWrite, file), ioOk) << "a free device leaves its file writable";
    EXPECT_EQ(dosClose(file), ioOk);
    claim(device);
    EXPECT_EQ(dosOpen(image, OpenMode::readWrite, file), ioAccessDenied);
    EXPECT_EQ(file.handle, -1);
    // The other image has no device bound to it and stays writable, so the claim affects the one
    // file and not the others.
    EXPECT_EQ(dosOpen(other, OpenMode::readWrite, file), ioOk);
    EXPECT_EQ(dosClose(file), ioOk);
    ASSERT_EQ(scripted::mapDrive('A', image), ioOk);
    EXPECT_EQ(driveReadOnlyReason(0), ioAccessDenied);
    uint8_t sector[512] = {};
    EXPECT_EQ(absoluteDiskWrite(0, 1, 0, sector), driveWriteProtected);
    scripted::reset();
    // The baseline was counted before the claim, which is the one descriptor more. The refused
    // open and the dropped drive have left none behind.
    EXPECT_EQ(openDescriptors(), descriptors + 1) << "the claim alone";
    // The reset has put the scripted machine back to its start, so the watch on loop devices is
    // asked for anew.
    scripted::watchLoopDevices();
    // With the claim gone, nothing uses the device any more. The refusal that follows comes from
    // not being able to ask, and not from a holder.
    release();
    // A user who may not open loop devices: sysfs names the file a device
    // is bound to, but whether it is in use cannot be asked, so the file
    // is read-only; a file no device is bound to is not.
    for (int nth = 1; nth <= 64; ++nth) scripted::failCall("opendevice", nth, EACCES);
    EXPECT_EQ(dosOpen(image, OpenMode::readWrite, file), ioAccessDenied);
    EXPECT_EQ(dosOpen(other, OpenMode::readWrite, file), ioOk);
    EXPECT_EQ(dosClose(file), ioOk);
}

// Every call of the loop devices' check failed in turn, on a file bound to
// a device in use and on one bound to a free device: no run leaves the
// first writable or leaks a descriptor; the second opens once no fault
// reaches the run.
TEST_F(LoopTest, EveryFailingLoopCheckKeepsTheFileUnderAMountReadOnly)
{
    const std::string held = makeFile("held.img", 8 * 512, patternByte);
    const std::string free = makeFile("free.img", 8 * 512, patternByte);
    const std::string device = attach(held);
    if (device.empty() || attach(free).empty()) GTEST_SKIP() << "no loop devices here";
    claim(device);
    // Counted after the claim, so its descriptor is part of the baseline for the runs.
    const int descriptors = openDescriptors();
    for (const std::string& name : {held, free}) {
        // The lambda runs with fault.nth moving on through the calls, and faultsFired tells
        // whether the fault was reached. A run where it was not is an undisturbed one, and there
        // the exact result is required: access denied for the held file, ioOk for the free one.
        const int runs = sweepFaults([&](FaultRun& fault) {
            SCOPED_TRACE(name + ", call " + std::to_string(fault.nth));
            scripted::failCall("any", fault.nth, EIO);
            DosFile file;
            const IoResult opened = dosOpen(name, OpenMode::readWrite, file);
            if (opened == ioOk) {
                (void)dosClose(file);
            }
            const bool fired = faultsFired(fault);
            EXPECT_EQ(openDescriptors(), descriptors);
            if (name == held) {
                // This is the point of the sweep: when part of the check fails, doubt must end in
                // a refusal. The free file may be refused in a faulted run too, so nothing is
                // demanded of it there.
                EXPECT_NE(opened, ioOk);
            }
            if (!fired) {
                EXPECT_EQ(opened, name == held ? ioAccessDenied : ioOk);
            }
        });
        // Opening a plain file takes just a few calls. More than ten runs show that the sweep went
        // on into the questions about loop devices.
        EXPECT_GT(runs, 10) << "the check's calls were swept too";
    }
}

// Changes sector 1 of a file as the program does: open, size, seek, read,
// seek, write, close; stops at the first failure and gives its code, and
// in written how many bytes of the sector went out.
IoResult rewriteSector(const std::string& name, uint32_t& written)
{
    // Cleared first, so that each early failure reports that no bytes went out.
    written = 0;
    DosFile file;
    IoResult result = dosOpen(name, OpenMode::readWrite, file);
    if (result != ioOk) return result;
    uint64_t size = 0;
    uint8_t sector[512];
    uint32_t got = 0;
    result = dosFileSize(file, size);
    if (result == ioOk) result = dosSeek(file, 512);
    if (result == ioOk) result = dosRead(file, sector, 512, got);
    for (uint8_t& byte : sector) byte = static_cast<uint8_t>(~byte);
    // The read has moved the position to 1024, so the write needs the seek back to 512 or it would
    // change sector 2. The inversion before it also happens after a failed read, but the buffer is
    // not written then.
    if (result == ioOk) result = dosSeek(file, 512);
    if (result == ioOk) result = dosWrite(file, sector, 512, written);
    // Once open, the file is closed whatever happened between, or a faulted run would leak its
    // descriptor. The first failure wins over the code of the close, and a failing close is
    // reported when it is the only one.
    const IoResult closed = dosClose(file);
    return result != ioOk ? result : closed;
}

IoResult rewriteSector(const std::string& name)
{
    uint32_t written = 0;
    return rewriteSector(name, written);
}

// before with the first `written` bytes of its sector 1 taken from changed:
// what a write cut short after that many bytes leaves.
std::string tornSector(const std::string& before, const std::string& changed, uint32_t written)
{
    // With 256 written, bytes 0 to 511 are old, 512 to 767 new and the rest from 768 old. With 0
    // this is the old file, and with 512 the whole sector is new, so one formula covers complete,
    // torn and untouched sectors.
    return before.substr(0, 512) + changed.substr(512, written) + before.substr(512 + written);
}

TEST_F(PlatformTest, EveryFailingFileCallIsReportedAndHarmless)
{
    const std::string name = makeFile("f", 1536, patternByte);
    const std::string before = readFile(name);
    std::string changed = before;
    // The same inversion as in rewriteSector, so this is what a run without faults has to leave.
    for (int i = 512; i < 1024; ++i) changed[i] = static_cast<char>(~changed[i]);
    const int descriptors = openDescriptors();
    const int runs = sweepFaults([&](FaultRun& fault) {
        // The contents are put back for each run, as the run before may have changed the sector
        // and a second inversion would restore it.
        makeFile("f", before);
        scripted::failCall("any", fault.nth, EIO);
        const IoResult result = rewriteSector(name);
        const bool fired = faultsFired(fault);
        const std::string after = readFile(name);
        EXPECT_EQ(openDescriptors(), descriptors) << "fault at call " << fault.nth;
        if (!fired) {
            EXPECT_EQ(result, ioOk);
            EXPECT_EQ(after, changed);
            return;
        }
        EXPECT_NE(result, ioOk) << "fault at call " << fault.nth;
        // A single failing call cannot leave a torn sector: it comes either before the bytes go
        // out, which leaves the old file, or after them, as with the sync or the close, which
        // leaves the new one.
        EXPECT_TRUE(after == before || after == changed) << "fault at call " << fault.nth;
        EXPECT_EQ(after.size(), before.size());
    });
    EXPECT_GE(runs, 8);  // stat, open, fstat, size, seek, read, seek, write, sync, close
}

// A call cut short and the next one failing: wherever that falls, the
// sector is whole or holds exactly the bytes the write says went out, and
// a failure with nothing written leaves the file as it was.
TEST_F(PlatformTest, AShortCallThenAFailureSaysHowMuchOfTheFileChanged)
{
    const std::string name = makeFile("f", 1536, patternByte);
    const std::string before = readFile(name);
    std::string changed = before;
    for (int i = 512; i < 1024; ++i) changed[i] = static_cast<char>(~changed[i]);
    const int descriptors = openDescriptors();
    bool torn = false;
    sweepFaults([&](FaultRun& fault) {
        SCOPED_TRACE(testing::Message() << "short call " << fault.nth << ", failing call " << fault.nth + 1);
        makeFile("f", before);
        // Two neighbouring calls are hit. When the first is the write, half of the sector goes out
        // and the write for the other half fails, which is the torn case that the flag looks for.
        scripted::failCall("any", fault.nth, scripted::shortTransfer);
        scripted::failCall("any", fault.nth + 1, EIO);
        uint32_t written = 0;
        const IoResult result = rewriteSector(name, written);
        faultsFired(fault);
        EXPECT_EQ(openDescriptors(), descriptors);
        // This holds whether or not the faults were reached, so the answer of faultsFired is not
        // used.
        EXPECT_EQ(readFile(name), tornSector(before, changed, written));
        torn = torn || (written > 0 && written < 512);
        if (result == ioOk) {
            EXPECT_EQ(written, 512u);
        }
    });
    // Without this the sweep could pass with old and new files alone and not have met the partial
    // write it is there for.
    EXPECT_TRUE(torn) << "one run cut the write short and then failed it";
}

// A transfer that moves only part of what it was asked goes on from where
// it stopped, and one a signal interrupted is made again (a close is not:
// Linux has let the descriptor go): whichever call is cut short or
// interrupted, the run ends as if nothing had happened.
TEST_F(PlatformTest, ShortAndInterruptedFileTransfersStillComplete)
{
    const std::string name = makeFile("f", 1536, patternByte);
    const std::string before = readFile(name);
    std::string changed = before;
    for (int i = 512; i < 1024; ++i) changed[i] = static_cast<char>(~changed[i]);
    const int descriptors = openDescriptors();
    struct Case {
        const char* operation;
        int answer;
    };
    const Case cases[] = {
        {"any", scripted::shortTransfer}, {"read", EINTR}, {"write", EINTR}, {"sync", EINTR}, {"close", EINTR}};
    for (const Case& c : cases) {
        sweepFaults([&](FaultRun& fault) {
            SCOPED_TRACE(std::string(c.operation) + " call " + std::to_string(fault.nth) + " answered " +
                         std::to_string(c.answer));
            makeFile("f", before);
            // The count is taken before the run because the counter goes on across runs. One read
            // is the normal number for the sector, so an interrupted one that is repeated makes
            // two.
            const int reads = scripted::callCount("read");
            scripted::failCall(c.operation, fault.nth, c.answer);
            EXPECT_EQ(rewriteSector(name), ioOk);
            faultsFired(fault);
            EXPECT_EQ(readFile(name), changed);
            EXPECT_EQ(openDescriptors(), descriptors);
            if (fault.nth == 1 && std::string(c.operation) == "read") {
                EXPECT_EQ(scripted::callCount("read"), reads + 2) << "the interrupted read is made again";
            }
        });
    }
}

// A short transfer that reaches the end of the file is the short read of
// the last sector, with the bytes that were there.
TEST_F(PlatformTest, AShortReadAtTheEndStillGivesEveryByteThere)
{
    const std::string name = makeFile("f", 700, patternByte);
    DosFile file;
    ASSERT_EQ(dosOpen(name, OpenMode::readOnly, file), ioOk);
    ASSERT_EQ(dosSeek(file, 512), ioOk);
    scripted::failCall("read", 1, scripted::shortTransfer);
    uint8_t sector[512] = {};
    uint32_t got = 0;
    EXPECT_EQ(dosRead(file, sector, 512, got), ioShortRead);
    // The full 188 bytes are still required after the shortened call, so dosRead must ask again
    // until the file has no more to give, and not take the first short answer for the end.
    EXPECT_EQ(got, 188u);
    EXPECT_EQ(sector[0], patternByte(512));
    EXPECT_EQ(sector[187], patternByte(699));
    // The buffer behind the bytes that were read is left as the caller had it.
    EXPECT_EQ(sector[188], 0);
    EXPECT_EQ(dosClose(file), ioOk);
}

TEST_F(PlatformTest, ShortAndInterruptedDriveTransfersStillComplete)
{
    const std::string image = makeFile("d.img", 4 * 512, patternByte);
    const std::string before = readFile(image);
    struct Case {
        const char* operation;
        int answer;
    };
    const Case cases[] = {{"any", scripted::shortTransfer}, {"diskread", EINTR}, {"diskwrite", EINTR}, {"sync", EINTR}};
    for (const Case& c : cases) {
        sweepFaults([&](FaultRun& fault) {
            SCOPED_TRACE(std::string(c.operation) + " call " + std::to_string(fault.nth) + " answered " +
                         std::to_string(c.answer));
            // The reset takes away the drive of the previous run, so the faults meet a fresh
            // mapping and its calls are part of the sweep.
            scripted::reset();
            makeFile("d.img", before);
            scripted::failCall(c.operation, fault.nth, c.answer);
            std::vector<uint8_t> sectors(1024, 0);
            ASSERT_EQ(scripted::mapDrive('A', image), ioOk);
            EXPECT_EQ(absoluteDiskRead(0, 2, 1, sectors.data()), 0);
            EXPECT_EQ(sectors[0], patternByte(512));
            EXPECT_EQ(sectors[1023], patternByte(1535));
            for (uint8_t& byte : sectors) byte = static_cast<uint8_t>(~byte);
            // Sectors 1 and 2 were read and go out inverted to sectors 2 and 3. Byte 1024 must
            // then be the inverse of old byte 512 and byte 2047 that of old byte 1535, while the
            // first 1024 bytes stay as they were.
            EXPECT_EQ(absoluteDiskWrite(0, 2, 2, sectors.data()), 0);
            faultsFired(fault);
            const std::string after = readFile(image);
            ASSERT_EQ(after.size(), before.size());
            EXPECT_EQ(after.substr(0, 1024), before.substr(0, 1024));
            EXPECT_EQ(static_cast<uint8_t>(after[1024]), static_cast<uint8_t>(~patternByte(512)));
            EXPECT_EQ(static_cast<uint8_t>(after[2047]), static_cast<uint8_t>(~patternByte(1535)));
        });
    }
}

TEST_F(PlatformTest, EveryFailingDriveCallIsReportedAndHarmless)
{
    const std::string image = makeFile("d.img", 2048, patternByte);
    const std::string before = readFile(image);
    const int runs = sweepFaults([&](FaultRun& fault) {
        scripted::reset();
        makeFile("d.img", before);
        scripted::failCall("any", fault.nth, EIO);
        uint8_t sector[512] = {};
        // The start value is not 0, so a step that was skipped because an earlier one failed
        // cannot pass for a success.
        uint16_t read = 0xFFFF;
        uint16_t written = 0xFFFF;
        const IoResult mapped = scripted::mapDrive('A', image);
        if (mapped == ioOk) read = absoluteDiskRead(0, 1, 2, sector);
        // One byte is changed between reading and writing. The pattern has 2 at byte 1024, so 0xEE
        // there tells that the write reached the image.
        sector[0] = 0xEE;
        if (mapped == ioOk && read == 0) written = absoluteDiskWrite(0, 1, 2, sector);
        const bool fired = faultsFired(fault);
        const std::string after = readFile(image);
        ASSERT_EQ(after.size(), before.size());
        if (!fired) {
            EXPECT_EQ(written, 0);
            EXPECT_EQ(static_cast<uint8_t>(after[1024]), 0xEE);
            return;
        }
        // The error may surface at any of the three steps, depending on which call was hit, but
        // one of them has to report it.
        EXPECT_TRUE(mapped != ioOk || read == driveGeneralFailure || written == driveGeneralFailure)
            << "fault at call " << fault.nth;
        if (mapped != ioOk) {
            // A mapping that failed part of the way must not leave a half-made drive behind.
            EXPECT_EQ(dosDiskFreeSpace(1), noSuchDrive);
        }
        EXPECT_TRUE(after == before || static_cast<uint8_t>(after[1024]) == 0xEE);
    });
    EXPECT_GE(runs, 5);
}

// The drive's own sweep of a short call followed by a failing one.
TEST_F(PlatformTest, AShortCallThenAFailureSaysHowMuchOfTheImageChanged)
{
    const std::string image = makeFile("d.img", 2048, patternByte);
    const std::string before = readFile(image);
    bool torn = false;
    sweepFaults([&](FaultRun& fault) {
        SCOPED_TRACE(testing::Message() << "short call " << fault.nth << ", failing call " << fault.nth + 1);
        scripted::reset();
        makeFile("d.img", before);
        scripted::failCall("any", fault.nth, scripted::shortTransfer);
        scripted::failCall("any", fault.nth + 1, EIO);
        uint8_t sector[512] = {};
        uint16_t read = 0xFFFF;
        uint16_t result = 0xFFFF;
        uint32_t written = 0;
        const IoResult mapped = scripted::mapDrive('A', image);
        if (mapped == ioOk) read = absoluteDiskRead(0, 1, 1, sector);
        for (uint8_t& byte : sector) byte = static_cast<uint8_t>(~byte);
        if (mapped == ioOk && read == 0) result = absoluteDiskWrite(0, 1, 1, sector, written);
        const bool fired = faultsFired(fault);
        std::string changed = before;
        // The expected image is built for the inverted sector 1, to match what the lambda writes.
        // tornSector then takes as much of it as the count claims, so a count that is too high or
        // too low shows up as a difference.
        for (int i = 512; i < 1024; ++i) changed[i] = static_cast<char>(~changed[i]);
        EXPECT_EQ(readFile(image), tornSector(before, changed, written));
        torn = torn || (written > 0 && written < 512);
        if (result == 0) {
            EXPECT_EQ(written, 512u);
        }
        if (!fired) {
            EXPECT_EQ(result, 0);
        }
    });
    EXPECT_TRUE(torn) << "one run cut the write short and then failed it";
}

TEST_F(PlatformTest, EveryFailingFindCallIsReported)
{
    makeFile("x1", "");
    makeFile("x2", "");
    sweepFaults([&](FaultRun& fault) {
        scripted::failCall("any", fault.nth, EIO);
        IoResult first = 0;
        IoResult last = 0;
        // The form of listing that gives both codes is needed, since a walk that breaks off with
        // an error is a valid outcome here and the shorter form would report it as a failure.
        const std::vector<std::string> names = listing(directory + "/x*", first, last);
        const bool fired = faultsFired(fault);
        if (!fired) {
            EXPECT_EQ(names, (std::vector<std::string>{"x1", "x2"}));
            EXPECT_EQ(last, ioNoMoreFiles);
            return;
        }
        // The fault may hit the start of the search or a later step. Either way it has to come out
        // as an error code, or a caller would take a cut-off list for the complete one.
        EXPECT_TRUE(first == ioGeneralFailure || last == ioGeneralFailure) << "fault at call " << fault.nth;
    });
}

}  // namespace
