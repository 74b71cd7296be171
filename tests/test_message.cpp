// Tones, timed waits and message windows on the scripted host.
#include <gtest/gtest.h>

#include <string>

#include "platform/scripted/scripted.h"
#include "screen/message.h"
#include "screen/window.h"
#include "tests/support.h"

namespace {

// Tone, wait and message calls run against a scripted clock, keyboard and screen, and the tests
// then read back what that host recorded. Each test starts from a reset host, a blank program
// state and a newly set up screen, in that order. It may queue keys for set moments, set the clock
// or draw a background, then passes the calls to run and checks tones, elapsed milliseconds, cells
// and keys left. The global state carries results out too: lastKey shows which key a wait took,
// slotDepth how many windows are open.
class MessageTest : public ::testing::Test {
protected:
    void SetUp() override { freshScreen(); }

    // A fresh machine and state for each test, and for each case in one.
    static void freshScreen()
    {
        scripted::reset();
        // The state is global, so a lastKey or slotDepth set by one test would otherwise reach the
        // next.
        state = ProgramState{};
        initScreen();
    }
};

void run(const std::function<void()>& body)
{
    // A failure inside the body comes back as text. The check on it does not stop the test, so the
    // caller's own checks still report.
    scripted::RunResult result = scripted::runCode(body);
    EXPECT_TRUE(result.failure.empty()) << result.failure;
}

TEST_F(MessageTest, BeepJoinsIntoOneTone)
{
    run([] { beep(3); });
    std::vector<scripted::Tone> tones = scripted::tones();
    // This one must stop the test, since tones[0] of an empty vector is undefined. A gap between
    // the beeps would give more than one tone here.
    ASSERT_EQ(tones.size(), 1u);
    EXPECT_EQ(tones[0].frequency, 975);
    EXPECT_EQ(tones[0].stopMs - tones[0].startMs, 570u);
}

TEST_F(MessageTest, BeepOfNothingIsSilent)
{
    // Zero and negative counts must not sound even once, nor move the clock by a millisecond.
    run([] {
        beep(0);
        beep(-1);
    });
    EXPECT_TRUE(scripted::tones().empty());
    EXPECT_EQ(scripted::nowMilliseconds(), 0u);
}

TEST_F(MessageTest, ClickIsShortAndHigh)
{
    run([] { click(); });
    std::vector<scripted::Tone> tones = scripted::tones();
    ASSERT_EQ(tones.size(), 1u);
    EXPECT_EQ(tones[0].frequency, 1000);
    EXPECT_EQ(tones[0].stopMs - tones[0].startMs, 10u);
}

TEST_F(MessageTest, WaitCarriesAcrossTheHour)
{
    scripted::setClock(12, 59, 58, 40);
    // A marker: a wait that ends by time, with no key pressed, must leave lastKey alone.
    state.lastKey = 0x1234;
    DosTime end;
    run([&] {
        waitForKey(3);
        end = dosGetTime();
    });
    EXPECT_EQ(end.hour, 13);
    EXPECT_EQ(end.minute, 0);
    EXPECT_EQ(end.second, 1);
    EXPECT_LT(scripted::nowMilliseconds(), 2700u);  // 13:00:01.00 is 2600 ms on
    EXPECT_EQ(state.lastKey, 0x1234);
}

TEST_F(MessageTest, WaitOfZeroReturnsAtOnce)
{
    state.lastKey = 0x1234;
    run([] { waitForKey(0); });
    EXPECT_EQ(state.lastKey, 0x1234);
    EXPECT_LT(scripted::nowMilliseconds(), 1000u);

    // With no time to wait, a key already there is still taken from the queue and stored.
    pressAt(0, 'k');
    run([] { waitForKey(0); });
    EXPECT_EQ(state.lastKey, 'k');
    EXPECT_EQ(scripted::keysLeft(), 0u);
    EXPECT_LT(scripted::nowMilliseconds(), 1000u);
}

TEST_F(MessageTest, AWaitingKeyDoesNotEndTheWaitButTheNextDoes)
{
    // 'a' is there before the wait begins and is passed over; F1 arrives during it, ends it at
    // about 2 s of the 10 and is the key kept.
    pressAt(0, 'a');
    pressAt(2000, keyF1);
    run([] { waitForKey(10); });
    EXPECT_EQ(state.lastKey, keyF1);
    EXPECT_GE(scripted::nowMilliseconds(), 2000u);
    EXPECT_LT(scripted::nowMilliseconds(), 3000u);
}

// Between its polls the wait says that it is idle, so that the terminal
// host may pause there rather than spin.
TEST_F(MessageTest, ATimedWaitIsIdleBetweenItsPolls)
{
    run([] { waitForKey(2); });
    EXPECT_GT(scripted::timeSlicesReleased(), 0u);
}

// A typed key waits for the program to ask: the wait runs its full length
// and the read after it takes the key.
TEST_F(MessageTest, ATypedKeyIsLeftForTheNextRead)
{
    press({keyPgDn});
    KeyCode read = 0;
    run([&] {
        waitForKey(3);
        read = readKey();
    });
    EXPECT_EQ(read, keyPgDn);
    // The bound is 2000 and not 3000 because a wait ends on a whole clock second: begun late in a
    // second, a wait of 3 lasts little more than 2 s.
    EXPECT_GE(scripted::nowMilliseconds(), 2000u);
    EXPECT_EQ(scripted::keysLeft(), 0u);
}

// With three windows already open the message has no slot of its own, so
// its drawing stays on the screen for the test to read.
TEST_F(MessageTest, MessageGeometry)
{
    state.slotDepth = 3;
    run([] { showMessage("Error writing to Save file", 0x4F, 0x1E, 0, 0); });
    EXPECT_EQ(state.slotDepth, 3);
    // The 26 characters of text get one blank before and two after, 29 columns inside the frame,
    // so the box spans columns 25 to 55.
    EXPECT_EQ(scripted::cellChar(10, 25), 0xD5) << scripted::dumpScreen();
    EXPECT_EQ(scripted::cellChar(10, 55), 0xB8);
    EXPECT_EQ(scripted::cellChar(14, 25), 0xD4);
    EXPECT_EQ(scripted::cellChar(14, 55), 0xBE);
    EXPECT_EQ(scripted::cellChar(10, 24), ' ');
    EXPECT_EQ(scripted::screenText(12, 26, 29), " Error writing to Save file  ");
    // The first colour fills the box, the second covers just the text, columns 27 to 52.
    EXPECT_EQ(scripted::cellAttr(12, 26), 0x4F);
    EXPECT_EQ(scripted::cellAttr(12, 27), 0x1E);
    EXPECT_EQ(scripted::cellAttr(12, 52), 0x1E);
    EXPECT_EQ(scripted::cellAttr(12, 53), 0x4F);
    // The shadow falls below the box and to its left.
    EXPECT_EQ(scripted::cellAttr(15, 25), shadowAttribute);
    EXPECT_EQ(scripted::cellAttr(11, 23), shadowAttribute);
}

TEST_F(MessageTest, MessageLeavesTheScreenAsItWas)
{
    // Row 12 is where a message puts its text, so filling it gives the window something to
    // restore.
    writeText(12, 1, 0x1F, std::string(80, 'q'));
    moveCursor(3, 4);
    // The length is given because page bytes may be zero, which would end a plain C string early.
    const std::string before(reinterpret_cast<const char*>(videoPage(colorSegment)), videoPageBytes);
    run([] { showMessage("Text NOT found.  Press any key:", 0x1F, 0x30, 20, 1); });
    const std::string after(reinterpret_cast<const char*>(videoPage(colorSegment)), videoPageBytes);
    EXPECT_EQ(after, before) << scripted::dumpScreen();
    EXPECT_EQ(state.slotDepth, 0);
    int row = 0, column = 0;
    scripted::cursorPosition(row, column);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(column, 4);
    // Bit 2000h of the shape hides the cursor, so it must be clear again afterwards.
    EXPECT_EQ(scripted::cursorShape() & 0x2000, 0);
    EXPECT_GE(scripted::nowMilliseconds(), 19000u);
}

TEST_F(MessageTest, KeyDuringTheBeepsIsKeptButDoesNotShortenTheWait)
{
    // 100 ms falls within the 570 ms of beeps, so 'x' is already waiting when the timed wait
    // starts.
    pressAt(100, 'x');
    run([] { showMessage("Error writing to Save file", 0x4F, 0x1E, 3, 3); });
    EXPECT_EQ(state.lastKey, 'x');
    EXPECT_GE(scripted::nowMilliseconds(), 3000u);
    std::vector<scripted::Tone> tones = scripted::tones();
    ASSERT_EQ(tones.size(), 1u);
    EXPECT_EQ(tones[0].frequency, beepFrequency);
    EXPECT_EQ(tones[0].stopMs - tones[0].startMs, 570u);

    freshScreen();
    pressAt(100, 'x');
    // Escape comes after the beeps, during the wait, so it ends the wait and replaces 'x' in
    // lastKey.
    pressAt(1500, keyEsc);
    run([] { showMessage("Error writing to Save file", 0x4F, 0x1E, 3, 3); });
    EXPECT_EQ(state.lastKey, keyEsc);
    EXPECT_GE(scripted::nowMilliseconds(), 1500u);
    EXPECT_LT(scripted::nowMilliseconds(), 2000u);
    EXPECT_EQ(scripted::keysLeft(), 0u);
}

}  // namespace
