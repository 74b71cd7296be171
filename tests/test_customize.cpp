// The customization screen and the stored settings: finding the program
// file under each DOS version, the items, the picker, "Update?", writing
// the program file (with every file call failed in turn) and Ctrl-Z.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "config/customize.h"
#include "config/store.h"
#include "tests/programfile.h"
#include "tests/readmode.h"

namespace {

constexpr uint8_t pointerChar = 0xCD;

class CustomizeTest : public ReadModeTest {
protected:
    void SetUp() override
    {
        ReadModeTest::SetUp();
        original = programFileBytes();
        program = makeFile("bexlor", original);
        scripted::setProgramFile(program);
    }

    // The program file's byte at an offset of its settings record.
    uint8_t stored(int recordOffset) const
    {
        return static_cast<uint8_t>(readFile(program)[static_cast<std::size_t>(settingsFileOffset + recordOffset)]);
    }

    // Offsets in the file where it differs from the file as delivered.
    std::vector<int> changedOffsets() const
    {
        const std::string now = readFile(program);
        std::vector<int> changed;
        EXPECT_EQ(now.size(), original.size());
        for (std::size_t i = 0; i < std::min(now.size(), original.size()); ++i) {
            if (now[i] != original[i]) changed.push_back(static_cast<int>(i) - settingsFileOffset);
        }
        return changed;
    }

    std::vector<std::string> filesInDirectory() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The customization screen alone, stopped when its keys are used up.
    static void customizeUntilDry()
    {
        const scripted::RunResult result = runProgramWith({"/I"});
        ASSERT_TRUE(result.keysRanDry) << result.failure << scripted::dumpScreen();
    }

    std::string numbered(int sectors)
    {
        return makeFile("numbered.bin", static_cast<std::size_t>(sectors) * 512,
                        [](std::size_t i) { return static_cast<uint8_t>(i / 512 + 1); });
    }

    std::string original;
    std::string program;
};

int colorOffset(int i) { return firstColorOffset + colorStride * i; }

// The delivered file: item 1 "Yes", item 2 "No ", each colour label in its
// delivered colour, the preview and the key bar.
TEST_F(CustomizeTest, DeliveredFileShowsTheDeliveredSettings)
{
    customizeUntilDry();
    EXPECT_TEXT_AT(1, 2, "[ Customization for Bexlor " BEXLOR_VERSION " ]");
    EXPECT_EQ(attr(1, 5), 15);
    EXPECT_EQ(attr(1, 1), 14);
    EXPECT_TEXT_AT(4, 5, "Confirm Writes / Exit?");
    EXPECT_TEXT_AT(4, 33, "Yes");
    EXPECT_TEXT_AT(5, 5, "Display Values in Hex?");
    EXPECT_TEXT_AT(5, 33, "No ");
    EXPECT_EQ(scripted::cellChar(4, 2), pointerChar);
    EXPECT_EQ(scripted::cellChar(4, 3), 0x10);
    for (int i = 0; i < colorCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TEXT_AT(6 + i, 5, std::string(colorItems[static_cast<std::size_t>(i)].label));
        EXPECT_EQ(attr(6 + i, 5), deliveredColors[static_cast<std::size_t>(i)]);
    }
    EXPECT_TEXT_AT(10, 5, "Mode \"Wait\" Message");
    EXPECT_TEXT_AT(25, 15, "[ Esc:When done  F3:Mono Defaults  F4:Color Defaults ]");
    EXPECT_EQ(attr(25, 17), deliveredColors[colorHelpBright]);
    EXPECT_EQ(attr(25, 20), deliveredColors[colorHelpNormal]);
    EXPECT_TEXT_AT(3, 55, "[ Bexlor ]");
    EXPECT_TEXT_AT(4, 44, "Filename");
    EXPECT_EQ(attr(4, 44), deliveredColors[colorFileName]);
    EXPECT_TEXT_AT(5, 67, "Edited");
    EXPECT_EQ(attr(5, 67), deliveredColors[colorChanged]);
    EXPECT_EQ(attr(6, 46), deliveredColors[colorEvenBytes]);
    EXPECT_EQ(attr(6, 45), deliveredColors[colorOddBytes]);
    EXPECT_TEXT_AT(9, 55, "[ Help ]");
    EXPECT_TEXT_AT(10, 56, "Bright");
    EXPECT_EQ(attr(10, 56), deliveredColors[colorHelpBright]);
    EXPECT_TEXT_AT(8, 71, "**");
    EXPECT_EQ(attr(8, 71), deliveredColors[colorEditCursor]);
    EXPECT_TRUE(state.defaultKeysActive);
}

// Stored colours that all differ: each label and each place of the preview
// shows the one colour it stands for, and the border colour shows nowhere.
TEST_F(CustomizeTest, EachPlaceShowsItsOwnColour)
{
    std::string distinct = original;
    for (int i = 0; i < colorCount; ++i)
        distinct[static_cast<std::size_t>(settingsFileOffset + colorOffset(i))] = char(0x30 + i);
    makeFile("bexlor", distinct);
    customizeUntilDry();
    struct Place {
        int row;
        int column;
        std::string_view text;
        ColorEntry color;
    };
    const Place places[] = {
        {3, 42, "╔════", colorEvenBytes},
        {14, 78, "╝", colorEvenBytes},
        {3, 55, "[ Bexlor ]", colorOddBytes},
        {4, 43, " ", colorDialog},
        {4, 44, "Filename", colorFileName},
        {4, 52, "    Sector", colorDialog},
        {4, 69, "Wait", colorWaitMark},
        {4, 73, "     ", colorDialog},
        {7, 44, "00", colorOddBytes},
        {7, 46, "00", colorEvenBytes},
        {7, 48, "00", colorOddBytes},
        {7, 62, "00", colorEvenBytes},
        {7, 67, ".", colorOddBytes},
        {7, 68, ".", colorEvenBytes},
        {7, 75, ".", colorOddBytes},
        {7, 76, ".", colorEvenBytes},
        {5, 67, "Edited", colorChanged},
        {6, 69, "Found", colorFound},
        {9, 54, "┌[ Help ]─┐", colorHelpNormal},
        {12, 54, "└─────────┘", colorHelpNormal},
        {10, 56, "Bright", colorHelpBright},
        {8, 71, "**", colorEditCursor},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(std::string(place.text));
        EXPECT_TEXT_AT(place.row, place.column, std::string(place.text));
        for (int c = 0; c < glyphCount(place.text); ++c)
            EXPECT_EQ(attr(place.row, place.column + c), 0x30 + place.color) << c;
    }
    for (int i = 0; i < colorCount; ++i) EXPECT_EQ(attr(6 + i, 5), 0x30 + i) << i;
    for (int r = 3; r <= 14; ++r) {
        for (int c = 42; c <= 78; ++c) EXPECT_NE(attr(r, c), 0x30 + colorBorder) << r << "," << c;
    }
}

// Permanent writes only the setting bytes, keeps the mode bits, leaves no
// copy behind, and the next start of the screen reads the new values.
TEST_F(CustomizeTest, PermanentStoresTheSettingBytes)
{
    struct Case {
        std::vector<uint16_t> keys;
        std::vector<std::pair<int, uint8_t>> bytes;
    };
    std::vector<std::pair<int, uint8_t>> mono;
    for (int i = 0; i < colorCount; ++i)
        mono.emplace_back(colorOffset(i), monochromeScheme[static_cast<std::size_t>(i)]);
    const Case cases[] = {
        {{keyF3}, mono},
        {{'N'}, {{noConfirmOffset, 1}}},
        {{keyDown, 'Y'}, {{hexNumbersOffset, 1}}},
        {{keyDown, keyDown, keyEnter, keyLeft, keyDown, 'B'}, {{colorOffset(0), 79 + 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.front().first);
        scripted::reset();
        makeFile("bexlor", original);
        chmod(program.c_str(), 0751);
        scripted::setProgramFile(program);
        for (uint16_t key : c.keys) press({key});
        press({keyEsc});
        type("p");
        EXPECT_ENDED(runProgramWith({"/I"}), 0);
        std::vector<int> expected;
        for (const auto& [offset, value] : c.bytes) {
            EXPECT_EQ(stored(offset), value) << offset;
            if (original[static_cast<std::size_t>(settingsFileOffset + offset)] != static_cast<char>(value)) {
                expected.push_back(offset);
            }
        }
        EXPECT_EQ(changedOffsets(), expected);
        struct stat status {};
        ASSERT_EQ(stat(program.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0751u);
        EXPECT_EQ(filesInDirectory(), std::vector<std::string>{"bexlor"});

        scripted::reset();
        scripted::setProgramFile(program);
        customizeUntilDry();
        EXPECT_TEXT_AT(4, 33, stored(noConfirmOffset) == 1 ? "No " : "Yes");
        EXPECT_TEXT_AT(5, 33, stored(hexNumbersOffset) == 1 ? "Yes" : "No ");
        for (int i = 0; i < colorCount; ++i) EXPECT_EQ(attr(6 + i, 5), stored(colorOffset(i))) << i;
    }
}

// Temporary: hexadecimal numbers for this run, the file unchanged, and
// Ctrl-Z shows the stored settings again; Read mode comes back in colour
// with the sector read again.
TEST_F(CustomizeTest, TemporaryAppliesForThisRunOnly)
{
    const std::string file = numbered(3);
    press({keyPgDn, keyCtrlZ, keyDown});
    type("Y");
    press({keyEsc});
    type("t");
    START_ON(file, "/B");
    EXPECT_TRUE(state.hexNumbers);
    EXPECT_TEXT_AT(2, 27, "Sector:  0001 of  0003");
    EXPECT_EQ(state.colorScheme, deliveredColors);
    EXPECT_EQ(state.sectorBuffer[0], 2);
    EXPECT_TEXT_AT(3, 4, "0202");
    EXPECT_EQ(state.slotDepth, 0);
    EXPECT_FALSE(state.defaultKeysActive);
    EXPECT_TRUE(changedOffsets().empty());

    scripted::reset();
    scripted::setProgramFile(program);
    press({keyCtrlZ, keyDown});
    type("Y");
    press({keyEsc});
    type("t");
    press({keyCtrlZ});
    START_ON(file);
    EXPECT_TEXT_AT(5, 33, "No ");
}

// Esc at "Update?" goes back to editing with the stored values read anew.
TEST_F(CustomizeTest, BackAtUpdateBringsBackTheStoredColour)
{
    press({keyF3, keyEsc});
    customizeUntilDry();
    EXPECT_TEXT_AT(8, 10, "╒[ Update? ]");
    EXPECT_EQ(attr(10, 12), 112);
    EXPECT_TEXT_AT(10, 12, "Press:  <P>ermanent, <T>emporary, or <Esc> to go back:");
    EXPECT_EQ(attr(6, 5), monochromeScheme[0]);

    scripted::reset();
    scripted::setProgramFile(program);
    press({keyF3, keyEsc, keyEsc});
    customizeUntilDry();
    EXPECT_EQ(scripted::cellChar(4, 2), pointerChar);
    for (int i = 0; i < colorCount; ++i) EXPECT_EQ(attr(6 + i, 5), deliveredColors[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(attr(4, 44), deliveredColors[colorFileName]);
}

// Up on item 1 goes to item 13, Down on item 13 to item 1; the label of the
// item Esc ended on stays white.
TEST_F(CustomizeTest, ItemsWrapAround)
{
    struct Case {
        std::vector<uint16_t> keys;
        int row;
    };
    const Case cases[] = {
        {{keyUp}, 16},
        {{keyUp, keyDown}, 4},
        {{keyDown, keyDown, keyUp}, 5},
        {{keyDown, keyDown, keyDown}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        scripted::reset();
        scripted::setProgramFile(program);
        for (uint16_t key : c.keys) press({key});
        customizeUntilDry();
        for (int r = 4; r <= 16; ++r) EXPECT_EQ(scripted::cellChar(r, 2), r == c.row ? pointerChar : ' ') << r;
    }
    press({keyUp, keyEsc});
    customizeUntilDry();
    EXPECT_EQ(scripted::cellChar(16, 2), ' ');
    EXPECT_EQ(attr(16, 5), 15);
}

// The picker: the grid, the markers, the label previewing the choice while
// the sample waits for the picker to close; F8 does nothing, Esc restores.
TEST_F(CustomizeTest, PickerPreviewsAndEscRestores)
{
    press({keyDown, keyDown, keyEnter, keyLeft, keyLeft, keyDown, keyF8});
    customizeUntilDry();
    EXPECT_TEXT_AT(4, 31, "┌[ Pick a Color ]");
    EXPECT_TEXT_AT(22, 28, " CR accepts, ESC aborts ");
    EXPECT_EQ(attr(5, 32), 0x00);
    EXPECT_EQ(attr(20, 47), 0xFF);
    EXPECT_EQ(scripted::cellChar(20, 47), 0xFE);
    const int r = 79 / 16 + 1;
    const int k = 79 % 16 - 2;
    EXPECT_EQ(attr(6, 5), 16 * r + k);
    EXPECT_EQ(attr(4, 50), 79);
    EXPECT_EQ(scripted::cellChar(5 + 79 / 16, 32 + 79 % 16), 0x0F);
    EXPECT_EQ(scripted::cellChar(5 + r, 31), 0x1A);
    EXPECT_EQ(scripted::cellChar(21, 32 + k), 0x18);
    EXPECT_EQ(scripted::cellChar(5 + 79 / 16, 31), 0xB3);
    EXPECT_EQ(scripted::cellChar(21, 32 + 79 % 16), 0xC4);
    int row = 0, column = 0;
    scripted::cursorPosition(row, column);
    EXPECT_EQ(row, 5 + r);
    EXPECT_EQ(column, 32 + k);

    scripted::reset();
    scripted::setProgramFile(program);
    press({keyDown, keyDown, keyEnter, keyLeft, keyDown, keyF8, keyEsc});
    customizeUntilDry();
    EXPECT_EQ(workingSettings.colors[0], 79);
    EXPECT_EQ(attr(4, 44), 79);
    EXPECT_EQ(attr(6, 5), 79);
    EXPECT_EQ(state.slotDepth, 1);
}

// Under version 2 the name is asked for, offering BEXLOR and the version's
// digits (BEXLOR65.EXE); a wrong name blinks on row 7, steadies, vanishes,
// and the prompt comes back.
TEST_F(CustomizeTest, VersionTwoAsksForTheName)
{
    std::string digits = BEXLOR_VERSION;
    std::erase(digits, '.');
    const std::string offered = "BEXLOR" + digits + ".EXE";
    scripted::setDosVersion(2);
    scripted::setCurrentDirectory(directory);
    makeFile(offered, original);
    type("nosuch");
    press({keyEnter});
    scripted::snapshotAt(1000);
    scripted::snapshotAt(3000);
    customizeUntilDry();
    EXPECT_TEXT_AT(5, 5, "Enter the filename you have chosen for Bexlor " BEXLOR_VERSION ": " + offered);
    EXPECT_EQ(attr(5, 5), 7);
    EXPECT_EQ(attr(5, 56), 14);
    EXPECT_EQ(attr(7, 5), 0);
    EXPECT_EQ(attr(7, 74), 0);
    const std::string line = " Cannot find or open nosuch - try again! ";
    ASSERT_TRUE(scripted::viewSnapshot(0));
    EXPECT_TEXT_AT(7, 5, line);
    EXPECT_EQ(attr(7, 5), 240);
    ASSERT_TRUE(scripted::viewSnapshot(1));
    EXPECT_EQ(attr(7, 5), 112);
    EXPECT_TRUE(scripted::viewSnapshot(-1));

    scripted::reset();
    scripted::setDosVersion(2);
    scripted::setCurrentDirectory(directory);
    press({keyF4});
    customizeUntilDry();
    EXPECT_TEXT_AT(4, 5, "Confirm Writes / Exit?");
    EXPECT_TEXT_AT(5, 5, "Display Values in Hex?    ");

    scripted::reset();
    scripted::setDosVersion(2);
    press({keyEsc});
    EXPECT_ENDED(runProgramWith({"/I"}), 0);
}

// Any other version ends the program after its console line, from "/I"
// and from Read mode alike.
TEST_F(CustomizeTest, UnknownVersionEndsTheProgram)
{
    for (const uint8_t version : {uint8_t{1}, uint8_t{4}, uint8_t{7}}) {
        SCOPED_TRACE(int(version));
        scripted::reset();
        scripted::setDosVersion(version);
        EXPECT_ENDED(runProgramWith({"/I"}), 0);
        EXPECT_EQ(scripted::consoleLines(), std::vector<std::string>{"Unknown DOS version."});
        EXPECT_GE(scripted::nowMilliseconds(), 3000u);
    }
    scripted::reset();
    scripted::setDosVersion(5);
    press({keyCtrlZ});
    EXPECT_ENDED(runProgramWith({numbered(2)}), 0);
    EXPECT_EQ(scripted::consoleLines(), std::vector<std::string>{"Unknown DOS version."});
}

// Under version 3 a program file that cannot be opened, or holds no
// settings, is not retried without end: the name is asked for, offering
// the one that failed, and Esc leaves with nothing changed.
TEST_F(CustomizeTest, VersionThreeFailureAsksForTheName)
{
    struct Case {
        std::string name;
        std::string contents;
        std::string line;
    };
    SettingsRecord blank{};
    std::string noMarker = original;
    std::copy(blank.begin(), blank.end(), noMarker.begin() + settingsFileOffset);
    // Names relative to the test's folder fit the line whole.
    const Case cases[] = {
        {"missing", "", " Cannot find or open missing - try again! "},
        {"plain", noMarker, " plain holds no settings - try again! "},
        {"short", original.substr(0, 4600), " short holds no settings - try again! "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset();
        scripted::setCurrentDirectory(directory);
        if (!c.contents.empty()) makeFile(c.name, c.contents);
        const std::string before = c.contents.empty() ? "" : readFile(path(c.name));
        scripted::setProgramFile(c.name);
        scripted::snapshotAt(1000);
        customizeUntilDry();
        ASSERT_TRUE(scripted::viewSnapshot(0));
        EXPECT_TEXT_AT(7, 5, c.line);
        EXPECT_TRUE(scripted::viewSnapshot(-1));
        EXPECT_TEXT_AT(5, 5, "Enter the filename you have chosen for Bexlor " BEXLOR_VERSION ": ");
        EXPECT_EQ(scripted::screenText(5, 56, 22).substr(0, c.name.size()), c.name);

        scripted::reset();
        scripted::setCurrentDirectory(directory);
        scripted::setProgramFile(c.name);
        press({keyEsc});
        EXPECT_ENDED(runProgramWith({"/I"}), 0);
        if (!c.contents.empty()) {
            EXPECT_EQ(readFile(path(c.name)), before);
        }
    }
    scripted::reset();
    scripted::setProgramFile(path("missing"));
    press({keyCtrlE});
    type(program);
    press({keyEnter});
    customizeUntilDry();
    EXPECT_TEXT_AT(4, 33, "Yes");
}

// The program file loses its marker behind the screen's back before "back"
// reads it again: the screen says so and ends, and the file is not written.
TEST_F(CustomizeTest, SettingsLostWhileEditingEndTheScreen)
{
    std::string noMarker = original;
    noMarker[static_cast<std::size_t>(settingsFileOffset + stretchOffset + 1)] = 'X';
    scripted::beforeCall("open", 3, [&] { makeFile("bexlor", noMarker); });
    press({keyF3, keyEsc, keyEsc});
    type("p");
    scripted::snapshotAt(1000);
    const scripted::RunResult result = runProgramWith({"/I"});
    EXPECT_ENDED(result, 0);
    EXPECT_EQ(scripted::pendingFaults(), 0u);
    ASSERT_TRUE(scripted::viewSnapshot(0));
    EXPECT_NE(scripted::dumpScreen().find("The program file's settings cannot be read."), std::string::npos)
        << scripted::dumpScreen();
    EXPECT_TRUE(scripted::viewSnapshot(-1));
    EXPECT_EQ(readFile(program), noMarker);
}

// A long name keeps its line within row 7's 70 columns, its front cut
// and marked as every shortened name is.
TEST_F(CustomizeTest, LongNameStaysOnItsLine)
{
    const std::string name = "/" + std::string(4000, 'x') + "end";
    scripted::setProgramFile(name);
    scripted::snapshotAt(1000);
    customizeUntilDry();
    ASSERT_TRUE(scripted::viewSnapshot(0));
    EXPECT_TEXT_AT(7, 5, " Cannot find or open ~" + std::string(31, 'x') + "end - try again! ");
    EXPECT_EQ(scripted::cellChar(7, 75), ' ');
    EXPECT_EQ(attr(7, 75), 14);
    EXPECT_EQ(scripted::cellChar(8, 5), ' ');
}

// A failed Permanent write says so, leaves the file and its directory as
// they were, and the values still serve this run.
TEST_F(CustomizeTest, FailedWriteAppliesForThisRunOnly)
{
    struct Case {
        std::string call;
        int errnoValue;
        std::string_view reason;
    };
    const Case cases[] = {
        {"rename", EACCES, "access denied"},
        {"write", ENOSPC, "disk full"},
        {"write", EFBIG, "file too large"},
        {"access", EROFS, "read-only file system"},
        {"create", EROFS, "read-only file system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call + " " + std::to_string(c.errnoValue));
        scripted::reset();
        scripted::setProgramFile(program);
        const std::string file = numbered(3);
        scripted::failCall(c.call, 1, c.errnoValue);
        press({keyCtrlZ, keyDown});
        type("Y");
        press({keyEsc});
        type("P");
        scripted::snapshotAt(2000);
        START_ON(file);
        ASSERT_TRUE(scripted::viewSnapshot(0));
        const std::string message =
            "Not saved (" + std::string(c.reason) + "):  the new values apply for this run only.";
        EXPECT_NE(row(12).find(message), std::string::npos) << scripted::dumpScreen();
        EXPECT_TRUE(scripted::viewSnapshot(-1));
        EXPECT_TRUE(changedOffsets().empty());
        EXPECT_EQ(filesInDirectory(), (std::vector<std::string>{"bexlor", "numbered.bin"}));
        EXPECT_TRUE(state.hexNumbers);
        EXPECT_TEXT_AT(2, 27, "Sector:  0000 of  0003");
    }
}

// A program file that cannot be read, before the write or while it is
// copied, is reported as such, not as a failed write.
TEST_F(CustomizeTest, AnUnreadableProgramFileIsReportedAsUnreadable)
{
    struct Case {
        std::string call;
        int nth;
    };
    const Case cases[] = {{"read", 1}, {"read", 2}, {"open", 1}, {"open", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call + " call " + std::to_string(c.nth));
        scripted::reset();
        makeFile("bexlor", original);
        scripted::failCall(c.call, c.nth, EIO);
        type("P");
        scripted::snapshotAt(1000);
        const scripted::RunResult run = scripted::runCode([&] {
            state = ProgramState{};
            buildColorScheme(true);
            (void)askUpdate(program, settingsFromRecord(settingsRecord.data()));
        });
        ASSERT_TRUE(run.returned) << run.failure;
        EXPECT_EQ(scripted::pendingFaults(), 0u);
        ASSERT_TRUE(scripted::viewSnapshot(0));
        EXPECT_NE(row(12).find("Not saved (file cannot be read):  the new values apply for this run only."),
                  std::string::npos)
            << scripted::dumpScreen();
        EXPECT_TRUE(scripted::viewSnapshot(-1));
        EXPECT_EQ(readFile(program), original);
    }
}

// Every file call of a Permanent write failed in turn, alone and after a
// transfer cut short, with and without the unnamed copy: each run either
// stores the new bytes or leaves the file exactly as it was, never leaves
// a copy behind, and the sweep ends with a run that no fault reaches.
TEST_F(CustomizeTest, WriteSurvivesEveryFailedCall)
{
    StoredSettings wanted = settingsFromRecord(settingsRecord.data());
    wanted.hexNumbers = true;
    wanted.colors = monochromeScheme;
    for (const bool unnamed : {true, false}) {
        for (const bool shortFirst : {false, true}) {
            sweepFaults([&](FaultRun& fault) {
                SCOPED_TRACE(std::string(unnamed ? "unnamed copy, " : "named copy, ") +
                             (shortFirst ? "cut short, then failed: call " : "failed: call ") +
                             std::to_string(fault.nth));
                scripted::reset();
                makeFile("bexlor", original);
                chmod(program.c_str(), 0700);
                if (!unnamed) {
                    scripted::failCall("create", 1, EOPNOTSUPP);
                }
                const int failing = fault.nth + (shortFirst ? 1 : 0);
                if (shortFirst) {
                    scripted::failCall("any", fault.nth, scripted::shortTransfer);
                }
                scripted::failCall("any", failing, fault.nth % 2 == 0 ? ENOSPC : EIO);
                IoResult result = ioOk;
                const scripted::RunResult run =
                    scripted::runCode([&] { result = writeStoredSettings(program, wanted); });
                ASSERT_TRUE(run.returned) << run.failure;
                // Counted, not taken from pendingFaults: the named copy's
                // "create" fault is still pending after a run that failed before it.
                fault.fired = scripted::callCount("any") >= failing;
                EXPECT_EQ(filesInDirectory(), std::vector<std::string>{"bexlor"});
                if (result == ioOk) {
                    EXPECT_EQ(stored(hexNumbersOffset), 1);
                    EXPECT_EQ(stored(colorOffset(colorChanged)), 112);
                    struct stat status {};
                    ASSERT_EQ(stat(program.c_str(), &status), 0);
                    EXPECT_EQ(status.st_mode & 07777, 0700u);
                } else {
                    EXPECT_TRUE(changedOffsets().empty());
                }
                if (!fault.fired) {
                    EXPECT_EQ(result, ioOk);
                }
            });
        }
    }
}

// The copy is written, given its mode and synced (fsync, for the mode)
// while it has no name: an update killed before its rename leaves nothing
// beside the program. Where the file system has no unnamed files, the
// copy has a hidden name while it is written.
TEST_F(CustomizeTest, TheCopyHasNoNameUntilItIsComplete)
{
    StoredSettings wanted = settingsFromRecord(settingsRecord.data());
    wanted.noConfirm = true;
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        scripted::reset();
        makeFile("bexlor", original);
        chmod(program.c_str(), 0751);
        if (!unnamed) {
            scripted::failCall("create", 1, EOPNOTSUPP);
        }
        std::vector<std::string> atSync;
        scripted::beforeCall("fsync", 1, [&] { atSync = filesInDirectory(); });
        IoResult result = 1;
        ASSERT_TRUE(scripted::runCode([&] { result = writeStoredSettings(program, wanted); }).returned);
        EXPECT_EQ(result, ioOk);
        ASSERT_EQ(atSync.size(), unnamed ? 1u : 2u);
        if (!unnamed) {
            EXPECT_TRUE(atSync[0].starts_with(".bexlor.new-")) << atSync[0];
        }
        EXPECT_EQ(filesInDirectory(), std::vector<std::string>{"bexlor"});
        EXPECT_EQ(stored(noConfirmOffset), 1);
        struct stat status {};
        ASSERT_EQ(stat(program.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0751u);
    }
}

// Copies that earlier updates, cut short, left beside the program are
// removed by the next update: names of exactly their pattern, regular
// files of this user, nothing else.
TEST_F(CustomizeTest, AnUpdateRemovesTheCopiesEarlierOnesLeft)
{
    makeFile(".bexlor.new-19566-0", original);
    makeFile(".bexlor.new-7-12", "x");
    const std::vector<std::string> kept = {".bexlor.new-1-", ".bexlor.new-1-2x", ".bexlor.new-x-1", ".other.new-1-1",
                                           "bexlor.new-1-1"};
    for (const std::string& name : kept) makeFile(name, "x");
    std::filesystem::create_directory(path(".bexlor.new-2-2"));
    std::filesystem::create_symlink(program, path(".bexlor.new-3-3"));
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(chown(makeFile(".bexlor.new-4-4", "x").c_str(), 65534, 65534), 0);
    }
    IoResult result = 1;
    ASSERT_TRUE(scripted::runCode([&] {
                    result = writeStoredSettings(program, settingsFromRecord(settingsRecord.data()));
                }).returned);
    EXPECT_EQ(result, ioOk);
    std::vector<std::string> wanted = kept;
    wanted.insert(wanted.end(), {".bexlor.new-2-2", ".bexlor.new-3-3", "bexlor"});
    if (asRoot) {
        wanted.push_back(".bexlor.new-4-4");
    }
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(filesInDirectory(), wanted);
}

// The marker is checked again before writing: a file that no longer holds
// it is not written.
TEST_F(CustomizeTest, WriteRefusesAFileWithoutTheMarker)
{
    std::string noMarker = original;
    noMarker[static_cast<std::size_t>(settingsFileOffset + stretchOffset + 1)] = 'X';
    makeFile("bexlor", noMarker);
    IoResult result = ioOk;
    const scripted::RunResult run =
        scripted::runCode([&] { result = writeStoredSettings(program, settingsFromRecord(settingsRecord.data())); });
    ASSERT_TRUE(run.returned) << run.failure;
    EXPECT_EQ(result, ioNoSettingsMarker);
    EXPECT_EQ(readFile(program), noMarker);
}

// A symbolic link to the program file updates the file, and stays a link.
TEST_F(CustomizeTest, WriteThroughALinkUpdatesTheFile)
{
    const std::string link = path("link");
    std::filesystem::create_symlink(program, link);
    StoredSettings wanted = settingsFromRecord(settingsRecord.data());
    wanted.noConfirm = true;
    IoResult result = 1;
    ASSERT_TRUE(scripted::runCode([&] { result = writeStoredSettings(link, wanted); }).returned);
    EXPECT_EQ(result, ioOk);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(stored(noConfirmOffset), 1);
}

// A link that cannot be followed to its file fails the write: the link is
// not replaced by a file of its own, and the file it names is unchanged.
TEST_F(CustomizeTest, ALinkThatCannotBeFollowedIsNotReplaced)
{
    const std::string link = path("link");
    std::filesystem::create_symlink(program, link);
    StoredSettings wanted = settingsFromRecord(settingsRecord.data());
    wanted.noConfirm = true;
    scripted::failCall("realpath", 1, EIO);
    IoResult result = ioOk;
    ASSERT_TRUE(scripted::runCode([&] { result = writeStoredSettings(link, wanted); }).returned);
    EXPECT_EQ(scripted::pendingFaults(), 0u);
    EXPECT_EQ(result, ioReadFault);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(program), original);
}

}  // namespace
