// Read mode as a whole: start-up and its parameters, the sector moves, the
// exit prompt, the colour switch, the number base, the help window, F5 and
// the clearing of found bytes.
#include "tests/programfile.h"
#include "tests/readmode.h"

#include <array>

#include "screen/input.h"
#include "screen/message.h"
#include "screen/screen.h"
#include "shell/shell.h"
#include "view/display.h"

namespace {

// Every cell of the screen, characters and attributes.
std::array<uint8_t, 4000> snapshot()
{
    std::array<uint8_t, 4000> cells{};
    for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c) {
            // Row and column count from 1, and each cell takes two bytes, character first. Row 2,
            // column 1 gives (80 + 0) * 2 = 160, and row 25, column 80 gives 3998, so its
            // attribute fills the last slot, 3999.
            const std::size_t at = static_cast<std::size_t>(((r - 1) * 80 + c - 1) * 2);
            cells[at] = scripted::cellChar(r, c);
            cells[at + 1] = scripted::cellAttr(r, c);
        }
    }
    return cells;
}

// A cell counts as cleared when it holds a blank or a zero byte on a black background. The
// foreground bits are not compared, so the attribute left behind may be 7 or another colour on
// black.
bool screenCleared()
{
    for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c) {
            if (scripted::cellChar(r, c) != ' ' && scripted::cellChar(r, c) != 0) {
                return false;
            }
            // Mask 0x70 picks out the three background bits: 0x07 passes, 0x17 fails.
            if ((scripted::cellAttr(r, c) & 0x70) != 0) {
                return false;
            }
        }
    }
    return true;
}

// In the BIOS shape word the high byte is the start line, and its bit 5 (0x2000 in the word) turns
// the cursor off. A normal shape such as 0x0C0D has that bit clear.
bool cursorHidden() { return (scripted::cursorShape() & 0x2000) != 0; }

// Tests that count clicks call strikeApart first, then run the program on the same file, then read
// clickCount. The key times are measured for that file's start-up, so a run on another file could
// reach its first read at a different moment.
class CommandsTest : public ReadModeTest {
protected:
    // Keys struck 100 ms apart once Read mode waits for its first key, so
    // that each click stands apart in the tone log (keys offered at each
    // read would run the clicks together into one tone). The run is made
    // once without keys to find that moment.
    static void strikeApart(const std::string& file, std::initializer_list<uint16_t> codes)
    {
        // This reset keeps keys or tones of an earlier case out of the timing run.
        scripted::reset();
        (void)runProgramWith({file});
        // Without keys the run stops where Read mode first asks for one, so the clock now shows
        // the earliest useful moment to strike.
        uint64_t at = scripted::nowMilliseconds();
        // The second reset discards what the timing run left behind, so the caller's run starts
        // afresh with just the keys queued below.
        scripted::reset();
        for (uint16_t code : codes) {
            // The first key lands 100 ms after the measured moment, the second 200 ms after it,
            // and so on; ten keys spread over one second.
            at += 100;
            pressAt(at, code);
        }
    }

    static int clickCount()
    {
        int count = 0;
        for (const scripted::Tone& tone : scripted::tones()) {
            // Both the pitch and the exact length must match. Two clicks run together would form
            // one longer tone and count as none, which is why the keys have to be struck apart.
            if (tone.frequency == clickFrequency && tone.stopMs - tone.startMs == clickMilliseconds) {
                ++count;
            }
        }
        return count;
    }

    // A file of sectors whose every byte is its sector number.
    std::string numberedFile(int sectors)
    {
        // Bytes 0 to 511 hold 0, byte 512 starts the run of 1s. The number is cut to eight bits,
        // so sector 256 would look like sector 0 again; the tests here stay at four sectors or
        // fewer.
        return makeFile("numbered.bin", static_cast<std::size_t>(sectors) * 512,
                        [](std::size_t i) { return static_cast<uint8_t>(i / 512); });
    }
};

TEST_F(CommandsTest, EveryMoveClicksOnAOneSectorSource)
{
    // 300 bytes do not fill one sector, so sector 0 is both first and last and each of the ten
    // move keys has nowhere to go.
    const std::string file = makeFile("one.bin", std::string(300, 'z'));
    START_ON(file);
    const auto before = snapshot();
    strikeApart(file, {keyHome, keyEnd, keyPgUp, keyPgDn, keyUp, keyDown, keyLeft, keyRight, keyTab, keyShiftTab});
    START_ON(file);
    EXPECT_EQ(clickCount(), 10);
    // The arrays are compared inside EXPECT_TRUE so that a failure prints the screen dump instead
    // of thousands of byte values.
    EXPECT_TRUE(snapshot() == before) << scripted::dumpScreen();
    EXPECT_EQ(state.currentSector, 0);
}

// Keys typed at the program's request reach Read mode past the title box
// and its one-second wait.
TEST_F(CommandsTest, TypedKeysReachReadMode)
{
    const std::string file = numberedFile(4);
    press({keyPgDn, keyPgDn, keyPgUp});
    START_ON(file);
    // Sector 0 goes to 1, 2 and back to 1. A lost key would end on another sector.
    EXPECT_EQ(state.currentSector, 1);
}

TEST_F(CommandsTest, KeysWithoutACommandClick)
{
    const std::string file = numberedFile(2);
    strikeApart(file, {'x', '5', 0x11E /* Alt-A */, keyEnter});
    START_ON(file);
    EXPECT_EQ(clickCount(), 4);
    EXPECT_EQ(state.currentSector, 0);
}

TEST_F(CommandsTest, SectorMovesFollowTheKeyTable)
{
    // One run of keys from sector 0, the sector it must end on and the number of refused moves,
    // each of which clicks. For example End, PgUp, Up goes 4, 3, 2 without a click, while Home and
    // PgUp on sector 0 are both refused and click twice.
    struct Case {
        std::initializer_list<uint16_t> keys;
        int64_t sector;
        int clicks;
    };
    // Four full sectors: sectors 0 to 4, the last one empty.
    const Case cases[] = {
        {{keyPgDn, keyDown, keyRight, keyTab}, 4, 0},
        {{keyPgDn, keyDown, keyRight, keyTab, keyPgDn}, 4, 1},
        {{keyEnd, keyPgUp, keyUp}, 2, 0},
        {{keyEnd, keyLeft, keyShiftTab, keyHome}, 0, 0},
        {{keyEnd, keyEnd}, 4, 1},
        {{keyHome, keyPgUp}, 0, 2},
    };
    const std::string file = numberedFile(4);
    for (const Case& c : cases) {
        strikeApart(file, c.keys);
        START_ON(file);
        EXPECT_EQ(state.currentSector, c.sector);
        EXPECT_EQ(clickCount(), c.clicks);
        // Sector 4 is empty and has no first byte to look at. For the others the first byte is the
        // sector number, so sector 2 must show "02".
        if (c.sector < 4) {
            EXPECT_TEXT_AT(3, 4, std::string("0") + static_cast<char>('0' + c.sector));
        }
    }
}

TEST_F(CommandsTest, ExitPromptNamesTheKey)
{
    struct Case {
        uint16_t key;
        const char* shown;
    };
    constexpr Case cases[] = {
        {keyEsc, " Esc has been struck. "},
        {keyF9, " F9 has been struck. "},
        {keyCtrlBreak, " Ctrl-Break has been struck. "},
        {keyCtrlC, " Ctrl-C has been struck. "},
    };
    const std::string file = numberedFile(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        scripted::reset();
        // Only the exit key is queued. With no answer to read, the run stops at the question and
        // leaves the prompt on the screen for the checks.
        press({c.key});
        START_ON(file);
        EXPECT_NE(scripted::screenRow(10).find("Interruption!"), std::string::npos) << scripted::dumpScreen();
        EXPECT_TEXT_AT(12, 22, c.shown);
        EXPECT_EQ(attr(12, 23), deliveredColors[0]);
        // The key name starts at column 23. Column 35 lies beyond even the longest one,
        // Ctrl-Break, which ends at column 32, so it samples the ordinary message colour in each
        // case.
        EXPECT_EQ(attr(12, 35), deliveredColors[1]);
        EXPECT_TEXT_AT(14, 23, "Exit to DOS? ");
        int r = 0;
        int col = 0;
        scripted::cursorPosition(r, col);
        EXPECT_EQ(r, 14);
        // The question covers columns 23 to 35, its trailing blank included; the cursor waits at
        // 37, leaving column 36 empty.
        EXPECT_EQ(col, 37);
        EXPECT_FALSE(cursorHidden());
    }
}

TEST_F(CommandsTest, YesEndsTheProgramWithAClearedScreen)
{
    const std::string file = numberedFile(2);
    for (uint16_t answer : {uint16_t{'y'}, uint16_t{'Y'}}) {
        scripted::reset();
        // Palette register and cursor shape are set before the run, since the test is about what
        // the program hands back at its end. Of 0xC5 the low bits, 0x05, go and 0xC0 stays.
        writeColorSelect(0xC5);
        biosSetCursorShape(0x0C0D);
        press({keyEsc, answer});
        const scripted::RunResult result = runProgramWith({file});
        EXPECT_ENDED(result, 0);
        EXPECT_TRUE(screenCleared()) << scripted::dumpScreen();
        // The border bits are dropped; the palette bits and the shape come back.
        EXPECT_EQ(scripted::cursorShape(), 0x0C0D);
        EXPECT_EQ(scripted::colorSelect(), 0xC0);
        EXPECT_EQ(state.sourceFile.handle, -1);
    }
}

TEST_F(CommandsTest, OtherAnswersRestoreTheScreenExactly)
{
    const std::string file = numberedFile(2);
    press({keyPgDn});
    START_ON(file);
    const auto before = snapshot();
    // Anything but y or Y means no, even Esc and Ctrl-Break, which are exit keys themselves in the
    // command loop.
    for (uint16_t answer : {uint16_t{'n'}, uint16_t{'N'}, keyEnter, keyEsc, keyF1, keyCtrlBreak}) {
        SCOPED_TRACE(answer);
        scripted::reset();
        // PgDn leads to the same sector 1 as in the reference run, so the two snapshots may differ
        // only by what the prompt left behind.
        press({keyPgDn, keyF9, answer});
        START_ON(file);
        EXPECT_TRUE(snapshot() == before) << scripted::dumpScreen();
        // The prompt shows the cursor while it waits, so going back to Read mode has to hide it
        // again.
        EXPECT_TRUE(cursorHidden());
        EXPECT_FALSE(state.quitRequested);
    }
}

TEST_F(CommandsTest, ShutDownClosesTheRecoveryFile)
{
    const std::string recovery = path("saved.rec");
    const scripted::RunResult result = scripted::runCode([&] {
        // State outlives a single run, so it is renewed here; the recovery file is then the one
        // file this test has opened when shutDown runs.
        state = ProgramState{};
        ASSERT_EQ(dosCreate(recovery, state.recoveryFile), ioOk);
        // dosCreate is given just the file, so the flag that marks it as open is set by hand.
        // shutDown must clear both, and it ends the program instead of returning.
        state.recoveryOpen = true;
        shutDown();
    });
    EXPECT_ENDED(result, 0);
    EXPECT_EQ(state.recoveryFile.handle, -1);
    EXPECT_FALSE(state.recoveryOpen);
}

// With confirmation off every exit key leaves the loop at once, drawing nothing.
TEST_F(CommandsTest, NoConfirmLeavesAtOnce)
{
    for (uint16_t key : {keyEsc, keyF9, keyCtrlC, keyCtrlBreak}) {
        SCOPED_TRACE(key);
        scripted::reset();
        press({key});
        // Filled inside the run, right before the loop starts, because the screen must be compared
        // with its state at that moment.
        std::array<uint8_t, 4000> before{};
        const scripted::RunResult result = scripted::runCode([&] {
            state = ProgramState{};
            loadStartupSettings();
            buildColorScheme(true);
            drawMainFrame();
            before = snapshot();
            // Set after the settings are loaded and the frame is drawn, so that no start-up step
            // can overwrite it before the loop reads it.
            state.noConfirm = true;
            commandLoop();
        });
        // The loop hands control back to its caller with quitRequested set; it does not end the
        // program itself.
        EXPECT_TRUE(result.returned) << result.failure;
        EXPECT_TRUE(state.quitRequested);
        EXPECT_TRUE(snapshot() == before) << scripted::dumpScreen();
    }
}

TEST_F(CommandsTest, MonochromeSwitchAndSourceName)
{
    const std::string file = numberedFile(2);
    // "prompted" means that no name was taken from the command line, so the program asks for one.
    // That holds for a lone switch, for no parameters and for three, where even valid names are
    // ignored.
    struct Case {
        std::vector<std::string> parameters;
        bool mono;
        bool prompted;
    };
    // clang-format off
    const Case cases[] = {
        {{"/B"}, true, true},
        {{"/b"}, true, true},
        {{file, "/B"}, true, false},
        {{file, "/b"}, true, false},
        {{file}, false, false},
        {{file, "/I"}, false, false},
        {{}, false, true},
        {{file, file, file}, false, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The trace shows the second parameter if there is one, else the first, else an empty
        // text, so indexing never goes past the end of the list.
        SCOPED_TRACE(c.parameters.size() > 1 ? c.parameters[1] : c.parameters.empty() ? "" : c.parameters[0]);
        scripted::reset();
        const scripted::RunResult result = runProgramWith(c.parameters);
        // Prompted or not, each case ends by waiting for a key that never comes: at the name
        // prompt or in Read mode.
        EXPECT_TRUE(result.keysRanDry) << result.failure;
        EXPECT_EQ(state.colorScheme, c.mono ? monochromeScheme : deliveredColors);
        // BIOS modes 2 and 3 are both 80 by 25 text; mode 2 is the one with the colour signal off.
        EXPECT_EQ(biosVideoMode(), c.mono ? 2 : 3);
        EXPECT_EQ(state.nameOnCommandLine, !c.prompted);
        if (!c.prompted) {
            EXPECT_TEXT_AT(2, 4, " numbered.bin ");
        }
    }
}

// With two parameters the first is the name, even "/B"; no such file.
TEST_F(CommandsTest, SwitchFirstOfTwoIsTakenAsAName)
{
    // The second parameter names a file that exists, so the error can only come from "/B" being
    // looked up as a file.
    const scripted::RunResult result = runProgramWith({"/B", numberedFile(1)});
    EXPECT_ENDED(result, 1);
    EXPECT_EQ(scripted::consoleLines(), std::vector<std::string>{"Bexlor Error:  File not found."});
}

// "/I" opens no source: the customization screen runs and the program
// ends after it; with "/B" after it the scheme is monochrome.
TEST_F(CommandsTest, CustomizationSwitchOpensNoSource)
{
    for (const std::vector<std::string>& parameters : {std::vector<std::string>{"/i"}, {"/I", "/b"}}) {
        scripted::reset();
        // The reset at the top of each pass comes first, so the program file is set again for
        // every pass.
        scripted::setProgramFile(makeFile("bexlor", programFileBytes()));
        press({keyEsc});
        type("T");
        const scripted::RunResult result = runProgramWith(parameters);
        EXPECT_ENDED(result, 0);
        EXPECT_TRUE(scripted::consoleLines().empty());
        EXPECT_TRUE(state.sourceName.empty());
        EXPECT_LT(state.sourceFile.handle, 0);
        // The two-parameter case is the one that carries "/b", so the count alone tells which
        // scheme to expect.
        EXPECT_EQ(state.colorScheme, parameters.size() == 2 ? monochromeScheme : deliveredColors);
        EXPECT_TRUE(screenCleared());
    }
}

TEST_F(CommandsTest, InsAndDelRedrawTheWholeScreenWithoutReading)
{
    const std::string file = numberedFile(3);
    press({keyPgDn});
    START_ON(file);
    const auto colored = snapshot();
    scripted::reset();
    press({keyPgDn, keyDel});
    START_ON(file);
    EXPECT_EQ(state.colorScheme, monochromeScheme);
    EXPECT_EQ(attr(2, 39), 15);  // status number
    EXPECT_EQ(attr(2, 27), 7);   // status label
    EXPECT_EQ(attr(4, 1), 7);    // dark part of the position bar
    EXPECT_EQ(attr(24, 1), 15);  // light part
    EXPECT_EQ(attr(3, 4), 15);   // even byte
    EXPECT_EQ(attr(3, 6), 7);    // odd byte
    EXPECT_EQ(attr(1, 1), 15);   // frame
    EXPECT_EQ(scripted::colorSelect(), 0);
    EXPECT_TEXT_AT(2, 27, "Sector:     1 of     3");
    EXPECT_TEXT_AT(3, 4, "0101");

    scripted::reset();
    // Del followed by Ins must bring back the coloured screen cell for cell, not just the scheme.
    press({keyPgDn, keyDel, keyIns});
    START_ON(file);
    // The read count is kept before the next reset. The run below makes the same move without the
    // two switches; equal counts show that redrawing takes the bytes from memory.
    const int reads = scripted::callCount("read");
    EXPECT_TRUE(snapshot() == colored) << scripted::dumpScreen();
    scripted::reset();
    press({keyPgDn});
    START_ON(file);
    EXPECT_EQ(scripted::callCount("read"), reads);
}

TEST_F(CommandsTest, NumberBaseTogglesTheStatusLineOnly)
{
    press({keyEnd, keyShiftF7});
    // 2879 full sectors plus 100 bytes make sector 2879 the last one, and 2879 is 0x0B3F. The hex
    // form has letters and a leading zero, so it cannot be mistaken for the decimal one.
    START_ON(makeSized("disk.img", 2879 * 512 + 100));
    EXPECT_TRUE(state.hexNumbers);
    EXPECT_TEXT_AT(2, 27, "Sector:  0B3F of  0B3F          Mode: Read (EOF)");
    scripted::reset();
    press({keyEnd, keyShiftF7, keyShiftF7});
    START_ON(makeSized("disk.img", 2879 * 512 + 100));
    EXPECT_TEXT_AT(2, 27, "Sector:  2879 of  2879          Mode: Read (EOF)");
}

TEST_F(CommandsTest, HelpWindowListsTheKeys)
{
    press({keyF10});
    START_ON(numberedFile(2));
    EXPECT_NE(scripted::screenRow(3).find("Read Mode Command Keys"), std::string::npos) << scripted::dumpScreen();
    EXPECT_TEXT_AT(5, 9, "PgUp: Read the PREVIOUS sector     Home: Go to the FIRST sector");
    EXPECT_TEXT_AT(6, 9, "PgDn: Read the NEXT sector          End: Go to the LAST sector");
    EXPECT_TEXT_AT(8, 14, "F1: Open/Close Recovery File     Ins: Color ON");
    EXPECT_TEXT_AT(9, 14, "F2: Write Sector to Recovery     Del: Color OFF");
    EXPECT_TEXT_AT(10, 14, "F3: Enter the EDIT mode           F4: SEEK a sector");
    EXPECT_TEXT_AT(11, 14, "F5: Select another FILE or DISK   F6: Find HEX sequence");
    EXPECT_TEXT_AT(12, 14, "F7: Toggle non-ASCII on/off       F8: Search for TEXT");
    EXPECT_TEXT_AT(14, 13, "Shift-F4: Go to sector constaining absolute offset");
    EXPECT_TEXT_AT(15, 13, "Shift-F7: Toggle numeric values between Hex & ASCII");
    EXPECT_TEXT_AT(16, 13, "Shift-F8: Repeat last search from the current sector");
    EXPECT_TEXT_AT(17, 12, "Ctrl-R: Record length for highlight / turn highlight off");
    EXPECT_TEXT_AT(18, 12, "Ctrl-Z: Configure colors, confirmation on/off for Bexlor");
    EXPECT_TEXT_AT(19, 29, "F9 or Esc: EXIT to DOS");
    EXPECT_TEXT_AT(20, 29, "F10: Help (this window)");
    EXPECT_TEXT_AT(22, 24, "[*] Press any key to exit Help [*]");
    // Row 7 separates two groups of keys and must be blank, with nothing of the sector display
    // showing through.
    EXPECT_TEXT_AT(7, 9, std::string(60, ' '));
    const Attribute normal = deliveredColors[8];
    const Attribute bright = deliveredColors[9];
    EXPECT_EQ(attr(5, 9), bright);
    EXPECT_EQ(attr(5, 13), normal);
    // The right-hand key names are bright too. The row starts at column 9 and "Home" is 35
    // characters in, which gives column 44.
    EXPECT_EQ(attr(5, 44), bright);   // "Home"
    EXPECT_EQ(attr(5, 48), normal);   // its colon
    EXPECT_EQ(attr(8, 50), normal);   // the colon after "Ins"
    EXPECT_EQ(attr(22, 24), normal);  // "["
    EXPECT_EQ(attr(22, 25), bright);  // "*"
    EXPECT_EQ(attr(22, 28), bright);  // "Press ..."
    EXPECT_EQ(attr(3, 7), normal);    // frame
}

TEST_F(CommandsTest, HelpShowsInMonochromeToo)
{
    press({keyDel, keyF10});
    START_ON(numberedFile(2));
    EXPECT_TEXT_AT(19, 29, "F9 or Esc: EXIT to DOS");
    EXPECT_EQ(attr(19, 29), 15);
    // "F9" fills columns 29 and 30, so column 31 is the first cell back in the normal attribute.
    EXPECT_EQ(attr(19, 31), 7);
}

TEST_F(CommandsTest, KeyThatClosesHelpIsNotACommand)
{
    const std::string file = numberedFile(3);
    START_ON(file);
    const auto before = snapshot();
    scripted::reset();
    // As a command PgDn would move to sector 1. Staying on sector 0 with the old screen shows that
    // the window used the key up.
    press({keyF10, keyPgDn});
    START_ON(file);
    EXPECT_EQ(state.currentSector, 0);
    EXPECT_TRUE(snapshot() == before) << scripted::dumpScreen();
}

// F5 always asks; Esc at the prompt ends the program.
TEST_F(CommandsTest, NewSourceThenEscEnds)
{
    press({keyF5, keyEsc});
    const scripted::RunResult result = runProgramWith({numberedFile(2)});
    EXPECT_ENDED(result, 0);
    EXPECT_TRUE(state.selectNew);
    EXPECT_TRUE(screenCleared());
}

TEST_F(CommandsTest, NewSourceShowsTheOtherFile)
{
    // 600 bytes make a full sector 0 and 88 bytes in sector 1, hence "0 of 1" below; 'Q' is 0x51.
    // The PgDn before F5 leaves sector 0, so the new source must start again from its own
    // beginning.
    const std::string other = makeFile("other.bin", std::string(600, 'Q'));
    press({keyPgDn, keyF5});
    type(other);
    press({keyEnter});
    const scripted::RunResult result = runProgramWith({numberedFile(3)});
    EXPECT_TRUE(result.keysRanDry) << result.failure;
    EXPECT_TEXT_AT(2, 4, " other.bin ");
    EXPECT_TEXT_AT(2, 27, "Sector:     0 of     1");
    EXPECT_TEXT_AT(3, 4, "5151");
    EXPECT_TEXT_AT(25, 3, " F1:Save");
}

// The prompt after F5 offers the whole name, however long, so Enter opens
// the same file, and a name longer than the field can be typed whole.
TEST_F(CommandsTest, NewSourceOffersAndTakesAWholeLongName)
{
    // A full path of the 4095 bytes the field holds, and the file its
    // first part would name.
    const std::string shortName = longPath(maxNameLength - 4);
    const std::string longName = shortName + ".bin";
    // makeFile wants a name relative to the test directory, so the directory and the slash after
    // it are cut off.
    makeFile(longName.substr(directory.size() + 1), std::string(600, 'L'));
    makeFile(shortName.substr(directory.size() + 1), std::string(600, 'S'));
    ASSERT_EQ(longName.size(), maxNameLength);
    // Enter accepts the offered name untouched. Were it four bytes short, the file of 'S' would
    // open and show 53 in place of 4C.
    press({keyF5, keyEnter});
    START_ON(longName);
    EXPECT_EQ(state.sourceName, longName);
    EXPECT_TEXT_AT(3, 4, "4C4C");

    scripted::reset();
    // Ctrl-E comes before the typing so that the typed name replaces the long one on offer.
    press({keyF5, keyCtrlE});
    type(shortName);
    press({keyEnter});
    START_ON(longName);
    EXPECT_EQ(state.sourceName, shortName);
    EXPECT_TEXT_AT(3, 4, "5353");
}

// Found bytes lose their colour before a move, seek or search key runs,
// even when the move is refused (Home and PgUp on sector 0); other keys,
// those that only redraw or open a window among them, keep the mark.
TEST_F(CommandsTest, FoundBytesAreClearedBeforeMoves)
{
    const Attribute found = deliveredColors[7];
    // One key and whether it must take the mark away before it acts.
    struct Case {
        uint16_t key;
        bool cleared;
    };
    // clang-format off
    constexpr Case cases[] = {
        {keyHome, true},     {keyEnd, true},     {keyPgUp, true},    {keyPgDn, true},       {keyUp, true},
        {keyDown, true},     {keyLeft, true},    {keyRight, true},   {keyTab, true},        {keyShiftTab, true},
        {keyF4, true},       {keyShiftF4, true}, {keyF6, true},      {keyF8, true},         {keyShiftF8, true},
        {keyF7, false},      {keyIns, false},    {keyDel, false},    {keyShiftF7, false},   {keyF10, false},
        {keyCtrlR, false},
    };
    // clang-format on
    const std::string file = numberedFile(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        scripted::reset();
        scripted::setCommandLine({file});
        press({c.key});
        // The start-up steps are called one by one here because the mark has to be painted after
        // the first sector is drawn and before the loop reads the key.
        const scripted::RunResult result = scripted::runCode([] {
            state = ProgramState{};
            initScreen();
            loadStartupSettings();
            buildColorScheme(true);
            initProgramState();
            startUp();
            // Marks the first byte by hand: its two hex digits at column 4 and one cell at column
            // 54. foundShown must be set with them, as it is the flag checked after the run.
            paintBox(3, 4, 1, 2, state.colorScheme[7]);
            paintBox(3, 54, 1, 1, state.colorScheme[7]);
            state.foundShown = true;
            commandLoop();
        });
        EXPECT_TRUE(result.keysRanDry) << result.failure;
        EXPECT_EQ(state.foundShown, !c.cleared);
        // Among the keys that keep the mark, the cells are compared for F7 alone; Del, for one,
        // changes the colour scheme and F10 draws its window over row 3. The others are judged by
        // the flag.
        if (c.key == keyF7) {
            EXPECT_EQ(attr(3, 4), found);
            EXPECT_EQ(attr(3, 54), found);
        }
        if (c.cleared) {
            EXPECT_EQ(attr(3, 4), deliveredColors[3]);
            EXPECT_EQ(attr(3, 54), deliveredColors[3]);
        }
    }
}

}  // namespace
