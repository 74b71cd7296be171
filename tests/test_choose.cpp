// Choosing the source: a name from the command line (its failures end the
// program with a console line), the prompt (its failures are messages and
// the prompt comes back), drive names, read-only files and devices in use.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "open/choose.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "shell/shell.h"
#include "source/sector.h"
#include "tests/support.h"
#include "view/mainscreen.h"

namespace {

constexpr uint64_t messageToneMs = 3 * 190;
constexpr uint64_t beepToneMs = 190;

class ChooseTest : public ScriptedTest {
protected:
    void prepare() override
    {
        scripted::setCurrentDirectory(directory);
        state = ProgramState{};
        initScreen();
        buildColorScheme(true);
        state.savedPalette = 0x40;
        state.savedCursorShape = 0x0B0C;
        writeColorSelect(0x05);
        setCursorShape(cursorBlock);
    }

    static scripted::RunResult startWith(const std::vector<std::string>& parameters)
    {
        scripted::setCommandLine(parameters);
        return scripted::runCode([] {
            state.nameOnCommandLine = true;
            if (!chooseSource()) {
                shutDown();
            }
        });
    }

    static scripted::RunResult prompt()
    {
        // As the shell does: leaving the prompt ends the program.
        return scripted::runCode([] {
            if (!chooseSource()) {
                shutDown();
            }
        });
    }

    // A drive image of `sectors` sectors whose boot sector counts them.
    std::string makeImage(const std::string& name, int sectors)
    {
        std::string bytes(static_cast<std::size_t>(sectors) * 512, '\0');
        bytes[19] = static_cast<char>(sectors & 0xFF);
        bytes[20] = static_cast<char>(sectors >> 8);
        bytes[510] = '\x55';
        bytes[511] = '\xAA';
        return makeFile(name, bytes);
    }

    static std::vector<uint64_t> toneLengths()
    {
        std::vector<uint64_t> lengths;
        for (const scripted::Tone& tone : scripted::tones()) {
            lengths.push_back(tone.stopMs - tone.startMs);
        }
        return lengths;
    }

    // The message window that stood in snapshot n: its text on row 12 in
    // colorScheme[2], its frame from row 10 in colorScheme[3], both
    // centred on the text; afterwards the views read the live screen again.
    static void expectMessage(int snapshot, std::string_view text)
    {
        SCOPED_TRACE(std::string("message \"") + std::string(text) + "\"");
        ASSERT_TRUE(scripted::viewSnapshot(snapshot)) << "no snapshot " << snapshot;
        const int half = static_cast<int>(text.size()) / 2;
        EXPECT_TEXT_AT(12, 40 - half, text);
        EXPECT_EQ(scripted::cellAttr(12, 40 - half), state.colorScheme[2]);
        EXPECT_EQ(scripted::cellAttr(12, 40 - half + static_cast<int>(text.size()) - 1), state.colorScheme[2]);
        EXPECT_EQ(scripted::cellChar(10, 38 - half), 0xD5) << scripted::dumpScreen();
        EXPECT_EQ(scripted::cellAttr(10, 38 - half), state.colorScheme[3]);
        EXPECT_TRUE(scripted::viewSnapshot(-1));
    }

    // The field at row 9, column 40, without its fill characters.
    static std::string field()
    {
        std::string shown = scripted::screenText(9, 40, 35);
        const std::string fill = glyphs("\xF9");
        for (std::size_t at; (at = shown.find(fill)) != std::string::npos;) {
            shown.erase(at, fill.size());
        }
        return shown;
    }
};

struct StartCase {
    const char* name;
    std::string parameter;
    int exitCode;
    const char* line;
};

// The console line stays, one beep sounds, palette and cursor shape go
// back, and the screen is not cleared.
TEST_F(ChooseTest, CommandLineFailuresEndTheProgramWithTheirLine)
{
    // The longest name there can be, and one byte more: it is refused, not
    // cut to the file the first 4095 bytes name.
    const std::string longest = longPath(maxNameLength);
    const StartCase cases[] = {
        {"missing file", "missing.bin", 1, "Bexlor Error:  File not found."},
        {"unmapped drive", "Q:", 1, "Invalid disk letter or disk read error!"},
        {"digit drive", "1:", 1, "Invalid disk letter or disk read error!"},
        {"bracket drive", "[:", 1, "Invalid disk letter or disk read error!"},
        {"directory", "sub", 1, "Bexlor Error:  Not a file or block device."},
        {"name over 4095 bytes", longest + "x", 1, "Bexlor Error:  Name longer than 4095 bytes."},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        nextCase();
        std::filesystem::create_directory(path("sub"));
        makeFile(longPath(maxNameLength).substr(directory.size() + 1), "a file the cut name would open");
        writeText(20, 1, 0x07, "left as it was");
        EXPECT_ENDED(startWith({c.parameter}), c.exitCode);
        EXPECT_EQ(scripted::consoleLines(), std::vector<std::string>{c.line});
        EXPECT_EQ(toneLengths(), std::vector<uint64_t>{beepToneMs});
        EXPECT_EQ(scripted::colorSelect(), 0x40);
        EXPECT_EQ(scripted::cursorShape(), 0x0B0C);
        EXPECT_EQ(scripted::screenText(20, 1, 14), "left as it was");
        EXPECT_EQ(state.sourceFile.handle, -1);
    }
}

TEST_F(ChooseTest, DriveWhoseSectorZeroCannotBeReadIsInvalid)
{
    ASSERT_EQ(scripted::mapDrive('A', makeImage("a.img", 8)), 0);
    scripted::failCall("diskread", 1, EIO);
    EXPECT_ENDED(startWith({"A:"}), 1);
    EXPECT_EQ(scripted::consoleLines(), std::vector<std::string>{"Invalid disk letter or disk read error!"});
}

// The name is opened and kept as typed; the title box shows for a second.
TEST_F(ChooseTest, CommandLineFileOpensAsTypedAndShowsTheTitleBox)
{
    makeFile("Mixed.Bin", std::string(1500, 'x'));
    const scripted::RunResult run = startWith({"Mixed.Bin", "/B"});
    ASSERT_TRUE(run.returned) << run.failure;
    EXPECT_EQ(state.sourceName, "Mixed.Bin");
    EXPECT_FALSE(state.diskMode);
    EXPECT_GE(state.sourceFile.handle, 0);
    EXPECT_EQ(state.lastSector, 2);
    EXPECT_EQ(state.currentSector, 0);
    EXPECT_TRUE(scripted::consoleLines().empty());
    EXPECT_TEXT_AT(2, 29, "*****  Bexlor  *****");
    EXPECT_EQ(scripted::cellAttr(2, 29), state.colorScheme[0]);
    EXPECT_EQ(scripted::cellAttr(2, 36), state.colorScheme[1]);
    EXPECT_EQ(scripted::cellAttr(2, 44), state.colorScheme[0]);
    EXPECT_EQ(scripted::cellChar(1, 10), 0xC9);
    EXPECT_EQ(scripted::cellChar(5, 70), 0xBC);
    EXPECT_GE(scripted::nowMilliseconds(), 1000u);
    EXPECT_TRUE(scripted::tones().empty());

    nextCase();
    makeFile("mixed.bin", "other");
    EXPECT_ENDED(startWith({"MIXED.BIN"}), 1);  // names are case-sensitive
}

TEST_F(ChooseTest, CommandLineDriveInEitherCaseOpensTheWholeDrive)
{
    for (const char* name : {"B:", "b:"}) {
        nextCase();
        ASSERT_EQ(scripted::mapDrive('B', makeImage("b.img", 30)), 0);
        const scripted::RunResult run = startWith({name});
        ASSERT_TRUE(run.returned) << run.failure;
        EXPECT_TRUE(state.diskMode);
        EXPECT_EQ(state.driveNumber, 1);
        EXPECT_EQ(state.lastSector, 29);
        EXPECT_EQ(state.diskError, 0);
        EXPECT_EQ(state.sectorBuffer[510], 0x55);
    }
}

TEST_F(ChooseTest, PromptIsDrawnOverTheTitleBox)
{
    const scripted::RunResult run = prompt();
    EXPECT_TRUE(run.keysRanDry);
    EXPECT_TEXT_AT(9, 6, "Enter file/disk (Esc:exit CR:dir):");
    EXPECT_EQ(scripted::cellAttr(9, 6), state.colorScheme[1]);
    EXPECT_EQ(scripted::cellAttr(9, 23), state.colorScheme[0]);  // Esc
    EXPECT_EQ(scripted::cellAttr(9, 26), state.colorScheme[1]);
    EXPECT_EQ(scripted::cellAttr(9, 32), state.colorScheme[0]);  // CR
    EXPECT_EQ(scripted::cellAttr(9, 39), state.colorScheme[1]);
    EXPECT_EQ(scripted::cellAttr(9, 40), state.colorScheme[0]);
    EXPECT_EQ(scripted::cellChar(7, 4), 0xD5);
    EXPECT_TEXT_AT(3, 18, "Raw sector viewer and editor for files and disks");
    EXPECT_EQ(scripted::cellAttr(3, 18), state.colorScheme[1]);
    EXPECT_EQ(scripted::cellAttr(4, 23), state.colorScheme[1]);
    EXPECT_EQ(scripted::cellChar(4, 69), ' ');
    EXPECT_EQ(scripted::cellAttr(25, 80) & 0x70, (state.colorScheme[6] & 0x07) << 4) << "cleared in the border colour";
}

TEST_F(ChooseTest, EscAtThePromptEndsTheProgram)
{
    press({keyEsc});
    EXPECT_ENDED(prompt(), 0);
    EXPECT_TRUE(scripted::consoleLines().empty());
}

// A wrong name is offered again for correction; the prompt says why.
TEST_F(ChooseTest, FileNotFoundAtThePromptKeepsTheName)
{
    type("nosuch");
    press({keyEnter});
    scripted::snapshotAt(2000);
    EXPECT_TRUE(prompt().keysRanDry);
    expectMessage(0, "File not found:  try again!");
    EXPECT_EQ(state.sourceName, "nosuch");
    EXPECT_EQ(field(), "nosuch");
    EXPECT_EQ(toneLengths(), std::vector<uint64_t>{messageToneMs});
    EXPECT_GE(scripted::nowMilliseconds(), 3000u);
}

TEST_F(ChooseTest, TypedNameOpensAfterAFailure)
{
    makeFile("good.bin", std::string(600, 'g'));
    type("nosuch");
    press({keyEnter});
    type("good.bin");
    press({keyEnter});
    const scripted::RunResult run = prompt();
    ASSERT_TRUE(run.returned) << run.failure;
    EXPECT_EQ(state.sourceName, "good.bin");
    EXPECT_EQ(state.lastSector, 1);
    // The message's 3 seconds, and no title box second after the typed name.
    EXPECT_LT(scripted::nowMilliseconds(), 4000u);
}

struct PromptCase {
    const char* name;
    const char* entry;
    const char* fieldAfter;
    const char* message;
};

// "1:" and "[:" are no letters; "q:" names no drive; "A:FILE" is a file.
TEST_F(ChooseTest, RefusedEntriesAtThePrompt)
{
    const PromptCase cases[] = {
        {"digit drive", "1:", "", "Invalid disk letter:  try again!"},
        {"bracket drive", "[:", "", "Invalid disk letter:  try again!"},
        {"unmapped drive", "q:", "", "Invalid disk letter:  try again!"},
        {"drive and file", "A:FILE", "A:FILE", "File not found:  try again!"},
        {"directory", "sub", "sub", "Not a file or disk device:  try again!"},
        {"missing path", "no/such", "no/such", "File not found:  try again!"},
    };
    for (const PromptCase& c : cases) {
        SCOPED_TRACE(c.name);
        nextCase();
        ASSERT_EQ(scripted::mapDrive('A', makeImage("a.img", 4)), 0);
        std::filesystem::create_directory(path("sub"));
        type(c.entry);
        press({keyEnter});
        scripted::snapshotAt(2000);
        EXPECT_TRUE(prompt().keysRanDry);
        expectMessage(0, c.message);
        EXPECT_EQ(state.sourceName, c.fieldAfter);
        EXPECT_EQ(field(), c.fieldAfter);
        EXPECT_EQ(toneLengths(), std::vector<uint64_t>{messageToneMs});
        EXPECT_EQ(state.sourceFile.handle, -1);
    }
}

TEST_F(ChooseTest, LowerCaseDriveLetterAtThePromptIsDriveA)
{
    ASSERT_EQ(scripted::mapDrive('A', makeImage("a.img", 16)), 0);
    type("a:");
    press({keyEnter});
    const scripted::RunResult run = prompt();
    ASSERT_TRUE(run.returned) << run.failure;
    EXPECT_TRUE(state.diskMode);
    EXPECT_EQ(state.driveNumber, 0);
    EXPECT_EQ(state.lastSector, 15);
    EXPECT_TRUE(scripted::tones().empty());
}

// An empty entry in a directory without ordinary files asks again at
// once, without a message.
TEST_F(ChooseTest, EmptyEntryAsksAgain)
{
    press({keyEnter, keyEnter, keyEsc});
    EXPECT_ENDED(prompt(), 0);
    EXPECT_TRUE(scripted::tones().empty());
}

// A file that refuses writing (EACCES, or ETXTBSY for a running program),
// or a device in use (EBUSY), is opened for reading only after a notice;
// writing it back then fails.
TEST_F(ChooseTest, ReadOnlyFileAndDeviceInUseOpenForReading)
{
    struct Refusal {
        int errnoValue;
        const char* message;
    };
    for (const Refusal refusal :
         {Refusal{EACCES, "This is a Read-Only file!"}, Refusal{ETXTBSY, "This is a Read-Only file!"},
          Refusal{EBUSY, "Device in use (mounted):  Read-Only!"}}) {
        SCOPED_TRACE(refusal.errnoValue);
        nextCase();
        const std::string full = makeFile("ro.bin", std::string(1024, 'r'));
        scripted::failCall("open", 1, refusal.errnoValue);
        scripted::snapshotAt(2000);
        const scripted::RunResult run = startWith({"ro.bin"});
        ASSERT_TRUE(run.returned) << run.failure;
        expectMessage(0, refusal.message);
        EXPECT_GE(state.sourceFile.handle, 0);
        EXPECT_EQ(toneLengths(), std::vector<uint64_t>{messageToneMs});
        EXPECT_EQ(fcntl(state.sourceFile.handle, F_GETFL) & O_ACCMODE, O_RDONLY);
        state.sectorBuffer.fill('w');
        state.bytesInSector = 512;
        EXPECT_NE(writeCurrentSector(), ioOk);
        EXPECT_EQ(readFile(full), std::string(1024, 'r'));
    }
}

// Asked for at start (-R), a writable file and a writable drive open for
// reading only, with the read-only notice, and nothing can be written.
TEST_F(ChooseTest, ReadOnlyRequestOpensWritableSourcesForReading)
{
    for (const char* name : {"rw.bin", "C:"}) {
        SCOPED_TRACE(name);
        nextCase();
        const std::string full = makeFile("rw.bin", std::string(1024, 'r'));
        const std::string image = makeImage("rw.img", 8);
        const std::string imageBytes = readFile(image);
        ASSERT_EQ(scripted::mapDrive('C', image), 0);
        scripted::setStartRequest(StartRequest{true, StartAt::firstSector, 0});
        scripted::snapshotAt(2000);
        const scripted::RunResult run = startWith({name});
        ASSERT_TRUE(run.returned) << run.failure;
        expectMessage(0, "This is a Read-Only file!");
        EXPECT_TRUE(state.sourceReadOnly);
        if (!state.diskMode) {
            EXPECT_EQ(fcntl(state.sourceFile.handle, F_GETFL) & O_ACCMODE, O_RDONLY);
            state.sectorBuffer.fill('w');
            state.bytesInSector = 512;
            EXPECT_NE(writeCurrentSector(), ioOk);
        }
        EXPECT_EQ(readFile(full), std::string(1024, 'r'));
        EXPECT_EQ(readFile(image), imageBytes);
    }
}

// The running test program itself: Linux refuses it for writing.
TEST_F(ChooseTest, RunningProgramFileOpensAsAReadOnlyFile)
{
    scripted::snapshotAt(2000);
    const scripted::RunResult run = startWith({"/proc/self/exe"});
    ASSERT_TRUE(run.returned) << run.failure;
    expectMessage(0, "This is a Read-Only file!");
    EXPECT_EQ(fcntl(state.sourceFile.handle, F_GETFL) & O_ACCMODE, O_RDONLY);
}

// A drive mapped for reading only because it is in use says so when chosen.
TEST_F(ChooseTest, DriveInUseSaysItIsReadOnly)
{
    const std::string image = makeImage("busy.img", 8);
    scripted::failCall("open", 1, EBUSY);
    ASSERT_EQ(scripted::mapDrive('C', image), 0);
    ASSERT_EQ(driveReadOnlyReason(2), ioSharingViolation);
    scripted::snapshotAt(2000);
    const scripted::RunResult run = startWith({"c:"});
    ASSERT_TRUE(run.returned) << run.failure;
    expectMessage(0, "Device in use (mounted):  Read-Only!");
    EXPECT_EQ(toneLengths(), std::vector<uint64_t>{messageToneMs});
    EXPECT_EQ(state.lastSector, 7);
}

// A drive's last sector is its boot sector's count less one, but never
// past the image's last whole sector: bytes 19-20 of a tiny image, or of
// one that holds no file system, are no count of its sectors. An image
// whose boot sector holds no count offers what it holds.
struct DriveSizeCase {
    const char* name;
    uint64_t bytes;
    uint8_t low19, high20;
    uint32_t total32;
    int64_t lastSector;
};

constexpr DriveSizeCase driveSizeCases[] = {
    {"OneKibWithCount35972", 1024, 0x84, 0x8C, 0, 1},
    {"EightSectorsOfRandomishBytes", 8 * 512, 0xC3, 0x5A, 0, 7},
    {"Floppy", 1474560, 0x40, 0x0B, 0, 2879},
    {"SixteenGibOfZeros", 16ull << 30, 0, 0, 0, 65535},
    {"SixteenGibWith32BitCount", 16ull << 30, 0, 0, 0xFFFFFFFF, 65535},
    {"APartSectorPastTheCount", 2 * 512 + 300, 0x10, 0x00, 0, 1},
};

class DriveSizeTest : public ChooseTest, public ::testing::WithParamInterface<DriveSizeCase> {};

TEST_P(DriveSizeTest, LastSectorIsNeverPastTheImagesEnd)
{
    const DriveSizeCase& c = GetParam();
    std::string boot(512, '\0');
    boot[19] = static_cast<char>(c.low19);
    boot[20] = static_cast<char>(c.high20);
    for (int i = 0; i < 4; ++i) {
        boot[32 + i] = static_cast<char>(c.total32 >> (8 * i));
    }
    const std::string image = makeFile("c.img", boot);
    ASSERT_EQ(truncate(image.c_str(), static_cast<off_t>(c.bytes)), 0);
    ASSERT_EQ(scripted::mapDrive('C', image), 0);
    const scripted::RunResult run = startWith({"C:"});
    ASSERT_TRUE(run.returned) << run.failure;
    EXPECT_EQ(state.lastSector, c.lastSector);
    EXPECT_EQ(absoluteRead(state.sectorBuffer.data(), 2, 1, static_cast<uint16_t>(state.lastSector)), 0)
        << "the last sector offered can be read";
}

INSTANTIATE_TEST_SUITE_P(Images, DriveSizeTest, ::testing::ValuesIn(driveSizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A block device the kernel holds read-only (faked here) is opened for
// reading only, with the read-only notice, as a file and as a drive.
class ReadOnlyDeviceTest : public ChooseTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ReadOnlyDeviceTest, OpensForReadingWithTheNotice)
{
    const std::string image = makeImage("ro.img", 8);
    const std::string before = readFile(image);
    scripted::failCall("readonly", 1, EROFS);
    ASSERT_EQ(scripted::mapDrive('D', image), 0);
    scripted::failCall("readonly", 1, EROFS);
    scripted::snapshotAt(2000);
    const scripted::RunResult run = startWith({GetParam()});
    ASSERT_TRUE(run.returned) << run.failure;
    expectMessage(0, "This is a Read-Only file!");
    EXPECT_EQ(toneLengths(), std::vector<uint64_t>{messageToneMs});
    state.sectorBuffer.fill('w');
    state.bytesInSector = 512;
    EXPECT_NE(writeCurrentSector(), ioOk);
    EXPECT_EQ(readFile(image), before);
}

INSTANTIATE_TEST_SUITE_P(NamedAs, ReadOnlyDeviceTest, ::testing::Values("ro.img", "D:"), [](const auto& info) {
    return std::string(std::string_view(info.param).ends_with(':') ? "ADrive" : "AFile");
});

// F5: the old file and the Recovery File are closed at the first attempt,
// so a wrong name leaves nothing open, and Esc ends the program.
TEST_F(ChooseTest, NewSourceClosesTheOldOneAtOnce)
{
    makeFile("old.bin", "old");
    makeFile("rec.bin", "");
    ASSERT_EQ(dosOpen("old.bin", OpenMode::readWrite, state.sourceFile), ioOk);
    ASSERT_EQ(dosOpen("rec.bin", OpenMode::readWrite, state.recoveryFile), ioOk);
    const int oldHandle = state.sourceFile.handle;
    const int recoveryHandle = state.recoveryFile.handle;
    state.recoveryOpen = true;
    state.selectNew = true;
    state.nameOnCommandLine = true;
    scripted::setCommandLine({"old.bin"});
    state.currentSector = 5;
    type("nosuch");
    press({keyEnter, keyEsc});
    EXPECT_ENDED(prompt(), 0);
    EXPECT_EQ(fcntl(oldHandle, F_GETFD), -1);
    EXPECT_EQ(fcntl(recoveryHandle, F_GETFD), -1);
    EXPECT_FALSE(state.recoveryOpen);
    EXPECT_EQ(state.currentSector, 0);
    EXPECT_TRUE(scripted::consoleLines().empty()) << "F5 reports in message windows";
}

int openDescriptors()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// Each file call of opening a named file fails in turn: the run either
// opens the file or ends with exit code 1 and its line, never leaking a
// descriptor, until no fault fires any more.
TEST_F(ChooseTest, FaultSweepOverOpeningAFile)
{
    sweepFaults([&](FaultRun& fault) {
        SCOPED_TRACE("failing call " + std::to_string(fault.nth));
        nextCase();
        makeFile("f.bin", std::string(700, 'f'));
        const int before = openDescriptors();
        scripted::failCall("any", fault.nth, EIO);
        const scripted::RunResult run = startWith({"f.bin"});
        const bool fired = faultsFired(fault);
        if (run.returned) {
            EXPECT_GE(state.sourceFile.handle, 0);
            EXPECT_EQ(state.lastSector, 1);
            dosClose(state.sourceFile);
        } else {
            EXPECT_ENDED(run, 1);
            ASSERT_EQ(scripted::consoleLines().size(), 1u);
            EXPECT_EQ(scripted::consoleLines()[0].rfind("Bexlor Error:  ", 0), 0u);
        }
        EXPECT_EQ(openDescriptors(), before);
        if (!fired) {
            EXPECT_TRUE(run.returned);
        }
    });
}

}  // namespace

namespace {

// The whole program: a missing file on the command line ends it with
// exit code 1 before the main screen is drawn; no name means the prompt.
TEST_F(ChooseTest, WholeProgramStartsThroughTheSourceChoice)
{
    scripted::setCommandLine({"missing.bin"});
    EXPECT_ENDED(scripted::runProgram(), 1);
    EXPECT_EQ(scripted::consoleLines(), std::vector<std::string>{"Bexlor Error:  File not found."});

    nextCase();
    scripted::setCommandLine({});
    press({keyEsc});
    EXPECT_ENDED(scripted::runProgram(), 0);
    EXPECT_TRUE(scripted::consoleLines().empty());
}

}  // namespace
