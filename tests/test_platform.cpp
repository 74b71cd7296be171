// The host services on the scripted machine: its clock, keys, tones and
// runs; the console layer; and the shared POSIX file, directory and drive
// services with injected faults.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/common/console.h"
#include "platform/common/posix.h"
#include "platform/platform.h"
#include "support.h"

namespace {

using PlatformTest = ScriptedTest;

// ------------------------------------------------------------ machine

TEST_F(PlatformTest, FreshMachine) {
    EXPECT_EQ(biosVideoMode(), 3);
    EXPECT_EQ(biosCursorShape(), 0x0607);
    EXPECT_EQ(dosMajorVersion(), 3);
    EXPECT_EQ(dosProgramFileName(), "/bexlor");
    EXPECT_EQ(commandLineCount(), 0);
    EXPECT_EQ(commandLineParameter(1), "");
    const DosTime t = dosGetTime();
    EXPECT_EQ(t.hour, 12);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(scripted::cellChar(25, 80), ' ');
    EXPECT_EQ(attr(1, 1), 0x07);
}

TEST_F(PlatformTest, MonochromeModeShowsItsOwnPage) {
    scripted::setVideoMode(7);
    EXPECT_EQ(biosVideoMode(), 7);
    videoPage(monoSegment)[0] = 'M';
    videoPage(colorSegment)[0] = 'C';
    EXPECT_EQ(scripted::cellChar(1, 1), 'M');
    biosSetCursorPosition(0, 0);
    EXPECT_EQ(biosReadCharAttr().character, 'M');
}

TEST_F(PlatformTest, ScreenRowsComeThroughTheGlyphTable) {
    uint8_t* page = videoPage(colorSegment);
    const char text[] = "Hi\xC4\x00";
    for (int i = 0; i < 4; ++i) page[(24 * 80 + i) * 2] = static_cast<uint8_t>(text[i]);
    EXPECT_ROW(25, "Hi\u2500");
    EXPECT_TEXT_AT(25, 2, "i\u2500 ");
}

// ------------------------------------------------------------ keys

TEST_F(PlatformTest, KeyWordsOfTheUsKeyboard) {
    struct Case {
        uint16_t keyCode;
        uint16_t word;
    };
    constexpr Case cases[] = {
        {'a', 0x1E61}, {'A', 0x1E41}, {'y', 0x1579}, {'1', 0x0231}, {'0', 0x0B30}, {' ', 0x3920},
        {'/', 0x352F}, {'?', 0x353F}, {13, 0x1C0D},  {27, 0x011B},  {8, 0x0E08},   {9, 0x0F09},
        {1, 0x1E01},   {26, 0x2C1A}, {3, 0x2E03},   {0x82, 0x0082}, {0x13B, 0x3B00}, {0x151, 0x5100},
        {0x10F, 0x0F00}, {0, 0x0000},
    };
    for (const Case& c : cases) EXPECT_EQ(keyWord(c.keyCode), c.word) << "key code " << c.keyCode;
}

TEST_F(PlatformTest, APollIsAOneMillisecondWaitUntilTheKeysTime) {
    scripted::pushKey(0x1E61, 5);
    int polls = 0;
    while (!biosKeyWaiting()) ++polls;
    EXPECT_EQ(polls, 5);
    EXPECT_EQ(scripted::nowMilliseconds(), 5u);
    EXPECT_EQ(biosReadKey(), 0x1E61);
    EXPECT_EQ(scripted::keysLeft(), 0u);
}

TEST_F(PlatformTest, ABlockingReadMovesTheClockToTheKey) {
    scripted::pushKey(0x011B, 2500);
    typeKeys({'x'});
    EXPECT_EQ(biosReadKey(), 0x011B);
    EXPECT_EQ(scripted::nowMilliseconds(), 2500u);
    EXPECT_EQ(biosReadKey(), 0x2D78);
    EXPECT_EQ(scripted::nowMilliseconds(), 2500u);
}

TEST_F(PlatformTest, ADryKeyScriptStopsTheRunWithTheScreen) {
    videoPage(colorSegment)[0] = 'Q';
    typeKeys({'a'});
    int reads = 0;
    const scripted::RunResult run = scripted::runCode([&] {
        for (;;) {
            (void)biosReadKey();
            ++reads;
        }
    });
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(run.ended);
    EXPECT_TRUE(run.keysRanDry);
    EXPECT_NE(run.failure.find("key script ran dry"), std::string::npos);
    EXPECT_NE(run.failure.find(" 1|Q"), std::string::npos) << run.failure;
}

TEST_F(PlatformTest, AnEndlessWaitStopsTheRun) {
    const scripted::RunResult run = scripted::runCode([] {
        for (;;) delayMilliseconds(60000);
    });
    EXPECT_FALSE(run.ended);
    EXPECT_FALSE(run.keysRanDry);
    EXPECT_NE(run.failure.find("48 hours"), std::string::npos);
}

// ------------------------------------------------------- clock, tones

TEST_F(PlatformTest, TheClockCrossesTheHourAndMidnight) {
    scripted::setClock(12, 59, 58, 40);
    delayMilliseconds(2600);
    DosTime t = dosGetTime();
    EXPECT_EQ(t.hour, 13);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 1);
    EXPECT_EQ(t.hundredths, 0);
    scripted::setClock(23, 59, 59, 99);
    delayMilliseconds(10);
    t = dosGetTime();
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.second, 0);
    EXPECT_EQ(t.hundredths, 0);
}

TEST_F(PlatformTest, BackToBackTonesJoin) {
    for (int i = 0; i < 3; ++i) {
        speakerStart(975);
        delayMilliseconds(190);
        speakerStop();
    }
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

TEST_F(PlatformTest, AToneStillSoundingStopsNow) {
    speakerStart(440);
    delayMilliseconds(30);
    ASSERT_EQ(scripted::tones().size(), 1u);
    EXPECT_EQ(scripted::tones()[0].stopMs, 30u);
}

// ------------------------------------------------------------ runs

TEST_F(PlatformTest, EndProgramUnwindsWithItsExitCode) {
    bool after = false;
    const scripted::RunResult run = scripted::runCode([&] {
        consoleWriteLine("Bexlor Error:  File not found.");
        endProgram(1);
        after = true;
    });
    EXPECT_ENDED(run, 1);
    EXPECT_FALSE(after);
    EXPECT_EQ(scripted::consoleLines(), std::vector<std::string>{"Bexlor Error:  File not found."});
    EXPECT_TRUE(scripted::runCode([] {}).returned);
}

TEST_F(PlatformTest, TheEnvironmentIsSettable) {
    scripted::setDosVersion(2);
    scripted::setCommandLine({"/B", "disk.img"});
    scripted::setProgramFile("/opt/BEXLOR65.EXE");
    EXPECT_EQ(dosMajorVersion(), 2);
    EXPECT_EQ(commandLineCount(), 2);
    EXPECT_EQ(commandLineParameter(2), "disk.img");
    EXPECT_EQ(commandLineParameter(3), "");
    EXPECT_EQ(dosProgramFileName(), "/opt/BEXLOR65.EXE");
    scripted::setCurrentDirectory(directory);
    EXPECT_EQ(dosCurrentDirectory(), std::filesystem::canonical(directory).string());
}

// ------------------------------------------------------------ console

TEST_F(PlatformTest, ConsoleCursorIsRelativeToTheWindow) {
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

TEST_F(PlatformTest, ACursorOutsideTheWindowComesBackThroughItsCoordinates) {
    consoleSetWindow(20, 10, 40, 12);
    biosSetCursorPosition(2, 4);  // row 3, column 5: above and left of the window
    const uint8_t x = consoleWhereX();
    const uint8_t y = consoleWhereY();
    biosSetCursorPosition(0, 0);
    consoleGotoXY(x, y);
    uint8_t row0, column0;
    biosGetCursorPosition(row0, column0);
    EXPECT_EQ(row0, 2);
    EXPECT_EQ(column0, 4);
}

TEST_F(PlatformTest, InvalidWindowsAreIgnored) {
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

TEST_F(PlatformTest, ConsoleClearFillsOnlyTheWindow) {
    uint8_t* page = videoPage(colorSegment);
    for (int i = 0; i < videoPageBytes; i += 2) page[i] = 'x';
    consoleSetWindow(2, 3, 4, 5);
    consoleSetTextAttribute(0x1E);
    consoleClear();
    EXPECT_ROW(2, std::string(80, 'x'));
    EXPECT_ROW(3, "x   " + std::string(76, 'x'));
    EXPECT_ROW(5, "x   " + std::string(76, 'x'));
    EXPECT_EQ(attr(4, 2), 0x1E);
    EXPECT_EQ(attr(4, 5), 0x07);
    EXPECT_EQ(consoleWhereX(), 1);
    int r, c;
    scripted::cursorPosition(r, c);
    EXPECT_EQ(r, 3);
    EXPECT_EQ(c, 2);
}

TEST_F(PlatformTest, AModeSetResetsTheConsole) {
    consoleSetWindow(2, 2, 10, 10);
    consoleSetTextAttribute(0x4F);
    videoPage(colorSegment)[0] = 'z';
    biosSetVideoMode(3);
    EXPECT_EQ(consoleTextAttribute(), 0x07);
    EXPECT_EQ(scripted::cellChar(1, 1), ' ');
    uint8_t left, top, right, bottom;
    consoleGetWindow(left, top, right, bottom);
    EXPECT_EQ(right, 80);
    EXPECT_EQ(bottom, 25);
}

}  // namespace
