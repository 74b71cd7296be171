// The Recovery File: F1 opens a new file or an existing one to append to
// or to overwrite, and offers to close it; F2 saves the current sector as
// the next 512-byte record, on the medium before it is confirmed, and
// never over another record or into the source itself.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/names.h"
#include "recovery/recovery.h"
#include "screen/ask.h"
#include "screen/message.h"
#include "shell/shell.h"
#include "tests/readmode.h"
#include "view/mainscreen.h"

namespace {

constexpr uint16_t keyCtrlA = 1;
constexpr uint16_t keyAltA = 0x11E;
constexpr uint16_t keyCtrlY = 25;
constexpr uint16_t keyAltY = 0x115;
constexpr uint16_t alarmFrequency = 975;

class RecoveryTest : public ReadModeTest {
protected:
    void SetUp() override
    {
        ReadModeTest::SetUp();
        source = makeFile("disk.img", 4 * sectorSize, sourceByte);
        saved = path("saved.rec");
        // A copy of the page every 100 ms: a message window stands only
        // during its wait, and is gone when the run returns.
        for (uint64_t ms = 0; ms < 60000; ms += 100) {
            scripted::snapshotAt(ms);
        }
    }

    static uint8_t sourceByte(std::size_t i) { return static_cast<uint8_t>(i * 7 + i / sectorSize); }

    std::string sector(int n) const
    {
        return readFile(source).substr(static_cast<std::size_t>(n) * sectorSize, sectorSize);
    }

    // F1 (or F2 with no file open), the name, Enter.
    static void openWith(uint16_t key, const std::string& name)
    {
        press({key});
        type(name);
        press({keyEnter});
    }

    // Whether a message window showed text while it waited.
    static bool messageShown(std::string_view text)
    {
        bool shown = false;
        for (int i = 0; scripted::viewSnapshot(i); ++i) {
            shown = shown || row(12).find(text) != std::string::npos;
        }
        EXPECT_TRUE(scripted::viewSnapshot(-1));
        return shown;
    }

    static int alarms()
    {
        int count = 0;
        for (const scripted::Tone& tone : scripted::tones()) {
            count += tone.frequency == alarmFrequency
                         ? static_cast<int>((tone.stopMs - tone.startMs) / beepMilliseconds)
                         : 0;
        }
        return count;
    }

    void expectMark(bool open)
    {
        EXPECT_TEXT_AT(2, 76, open ? "[S]" : "   ");
        if (open) {
            EXPECT_EQ(attr(2, 77), state.colorScheme[colorFileName]);
            EXPECT_EQ(attr(2, 76), state.colorScheme[colorDialog]);
        }
    }

    std::string source;
    std::string saved;
};

// F2 with no file open asks for one and saves nothing; each F2 after it
// appends the sector shown, with one beep and no wait.
TEST_F(RecoveryTest, ThreeSavesOnANewFileAreThreeRecords)
{
    openWith(keyF2, saved);
    press({keyF2, keyPgDn, keyF2, keyPgDn, keyF2});
    START_ON(source);
    EXPECT_EQ(readFile(saved), sector(0) + sector(1) + sector(2));
    expectMark(true);
    EXPECT_EQ(state.recoveryRecord, 2);
    EXPECT_EQ(alarms(), 3);
    EXPECT_FALSE(messageShown("Error"));
}

TEST_F(RecoveryTest, NamePromptAsksAgainWhileEmptyAndEscLeavesNothingOpen)
{
    press({keyF1, keyEnter});
    START_ON(source);
    EXPECT_TEXT_AT(7, 5, "[ Open a Recovery File ]");
    EXPECT_TEXT_AT(9, 6, "File to use for saving (Esc to close):");

    scripted::reset();
    press({keyF1, keyEnter, keyEsc, keyF2, keyEsc});
    START_ON(source);
    EXPECT_FALSE(state.recoveryOpen);
    expectMark(false);
    EXPECT_FALSE(std::filesystem::exists(saved));
}

// A and O are told by their keys, whatever the case or shift state;
// other keys are ignored. Append starts at the next 512-byte boundary;
// overwrite starts at record 0 and keeps the records after the last saved.
TEST_F(RecoveryTest, ExistingFilesAreAppendedToOrOverwrittenInPlace)
{
    struct Case {
        std::size_t oldSize;
        std::vector<uint16_t> answer;
        int saves;
        std::size_t firstRecordAt;
    };
    // clang-format off
    const Case cases[] = {
        {1024, {'a'}, 1, 1024},  {1000, {'A'}, 1, 1024},          {0, {keyCtrlA}, 2, 0},
        {512, {keyAltA}, 1, 512}, {5120, {'x', keyEsc, 'o'}, 2, 0}, {5120, {'O'}, 1, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        scripted::reset();
        makeFile("saved.rec", c.oldSize, [](std::size_t) { return 'E'; });
        openWith(keyF1, saved);
        for (uint16_t key : c.answer) {
            press({key});
        }
        for (int i = 0; i < c.saves; ++i) {
            press({keyF2, keyPgDn});
        }
        START_ON(source);
        std::string wanted(c.oldSize, 'E');
        wanted.resize(std::max(c.oldSize, c.firstRecordAt), '\0');
        for (int i = 0; i < c.saves; ++i) {
            wanted.replace(c.firstRecordAt + static_cast<std::size_t>(i) * sectorSize, sectorSize, sector(i));
        }
        EXPECT_EQ(readFile(saved), wanted) << c.oldSize << " bytes, " << c.answer.size() << " keys";
        EXPECT_EQ(alarms(), 1 + c.saves) << "the question's beep and one a save";
    }
}

TEST_F(RecoveryTest, TheShortLastSectorIsSavedWithItsZeros)
{
    const std::string shortSource = makeFile("short.bin", 1000, sourceByte);
    openWith(keyF1, saved);
    press({keyEnd, keyF2});
    START_ON(shortSource);
    EXPECT_EQ(readFile(saved), readFile(shortSource).substr(512) + std::string(24, '\0'));
}

// A failed write, a full disk, a short write that the disk then refuses
// the rest of, and a failed sync are all failed saves; the record's number
// is taken, so the next save goes after it.
TEST_F(RecoveryTest, AFailedSaveIsReportedAndTheNextGoesToTheFollowingRecord)
{
    struct Case {
        const char* operation;
        int errnoValue;
        int thenErrno;  // of the write after it, when not 0
    };
    constexpr Case cases[] = {
        {"write", EIO, 0}, {"write", ENOSPC, 0}, {"write", scripted::shortTransfer, ENOSPC}, {"sync", EIO, 0}};
    for (const Case& c : cases) {
        scripted::reset();
        for (uint64_t ms = 0; ms < 30000; ms += 100) {
            scripted::snapshotAt(ms);
        }
        std::filesystem::remove(saved);
        openWith(keyF1, saved);
        press({keyF2, keyPgDn, keyF2});
        scripted::failCall(c.operation, 1, c.errnoValue);
        if (c.thenErrno != 0) {
            scripted::failCall("write", 2, c.thenErrno);
        }
        START_ON(source);
        EXPECT_TRUE(messageShown("Error writing to Save file")) << c.operation;
        EXPECT_EQ(alarms(), 4) << "three for the failure, one for the save";
        const std::string file = readFile(saved);
        ASSERT_EQ(file.size(), 1024u) << c.operation;
        EXPECT_EQ(file.substr(512), sector(1)) << c.operation;
        EXPECT_EQ(state.recoveryRecord, 1);
    }
}

// A save that fails, a write cut short and then refused among them,
// leaves the file at its size before the save: no part of a record stays
// to be taken for one, even when the cut's own sync fails (the file is
// whole, as the one of a sync that keeps failing is). Only a cut that
// fails too after part of the record went out leaves one, and says so.
TEST_F(RecoveryTest, AFailedSaveLeavesTheFileAtWholeRecords)
{
    struct Case {
        std::size_t oldSize;  // an existing file appended to; 0: a new file
        const char* operation;
        int errnoValue;
        int thenErrno;  // of the write after it, when not 0
        const char* cutFailing = nullptr;  // the call of the cut that fails too
        int cutNth = 1;                    // which one of them, counted from the save
        bool cutFails = false;             // part of the record stays
    };
    const Case cases[] = {
        {0, "write", EIO, 0},
        {0, "write", scripted::shortTransfer, EIO},
        {0, "write", scripted::shortTransfer, ENOSPC},
        {0, "sync", EIO, 0},
        {1000, "write", scripted::shortTransfer, EIO},
        {0, "write", scripted::shortTransfer, EIO, "truncate", 1, true},
        {0, "write", EIO, 0, "truncate", 1},  // nothing to cut: a disk whose files cannot be cut
        {0, "write", scripted::shortTransfer, EIO, "sync", 1},
        {0, "sync", EIO, 0, "sync", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.oldSize) + " " + c.operation + " " + std::to_string(c.errnoValue) + " then " +
                     std::to_string(c.thenErrno) + (c.cutFailing ? std::string(", the cut's ") + c.cutFailing : ""));
        scripted::reset();
        for (uint64_t ms = 0; ms < 30000; ms += 100) {
            scripted::snapshotAt(ms);
        }
        std::filesystem::remove(saved);
        const std::string old(c.oldSize, 'E');
        if (c.oldSize != 0) {
            makeFile("saved.rec", old);
        }
        openWith(keyF1, saved);
        if (c.oldSize != 0) {
            press({'a'});
        }
        press({keyF2});
        START_ON(source);
        scripted::clearTones();
        scripted::failCall(c.operation, 1, c.errnoValue);
        if (c.thenErrno != 0) {
            scripted::failCall("write", 2, c.thenErrno);
        }
        if (c.cutFailing != nullptr) {
            scripted::failCall(c.cutFailing, c.cutNth, EIO);
        }
        const std::string before = readFile(saved);
        const scripted::RunResult run = scripted::runCode([] { saveSectorToRecovery(); });
        ASSERT_TRUE(run.returned) << run.failure;
        EXPECT_EQ(scripted::pendingFaults(), 0u);
        EXPECT_EQ(alarms(), 3);
        const std::string file = readFile(saved);
        EXPECT_EQ(state.recoveryRecord, c.oldSize != 0 ? 3 : 1) << "the failed record keeps its number";
        if (c.cutFails) {
            EXPECT_TRUE(messageShown("Error writing to Save file:  part of a record is left at its end!"));
            EXPECT_EQ(file.size(), 512u + 256u);
            continue;
        }
        EXPECT_TRUE(messageShown("Error writing to Save file"));
        EXPECT_FALSE(messageShown("part of a record"));
        EXPECT_EQ(file, before);
        EXPECT_EQ(file, c.oldSize != 0 ? old + std::string(24, '\0') + sector(0) : sector(0));
    }
}

TEST_F(RecoveryTest, RecordsPastThirtyTwoThousandGoOnInOrder)
{
    makeSized("saved.rec", 32768ull * sectorSize);
    openWith(keyF1, saved);
    press({'a', keyF2});
    START_ON(source);
    const std::string file = readFile(saved);
    ASSERT_EQ(file.size(), 32769ull * sectorSize);
    EXPECT_EQ(file.substr(16ull << 20), sector(0));
    EXPECT_EQ(file.substr(0, 512), std::string(512, '\0'));
    EXPECT_EQ(state.recoveryRecord, 32768);
}

// Saving into the file being viewed would change what is being rescued:
// the source is refused under any name, and for a drive its image too.
TEST_F(RecoveryTest, TheSourceItselfIsRefused)
{
    ASSERT_EQ(symlink(source.c_str(), path("link.img").c_str()), 0);
    const std::string before = readFile(source);
    struct Case {
        std::string name;
        bool drive;
    };
    const Case cases[] = {{source, false}, {path("link.img"), false}, {source, true}, {path("link.img"), true}};
    for (const Case& c : cases) {
        scripted::reset();
        for (uint64_t ms = 0; ms < 30000; ms += 100) {
            scripted::snapshotAt(ms);
        }
        openWith(keyF1, c.name);
        if (c.drive) {
            ASSERT_EQ(scripted::mapDrive('A', source), 0);
            START_ON("A:");
        } else {
            START_ON(source);
        }
        EXPECT_TRUE(messageShown("The source itself cannot be the Recovery File!")) << c.name;
        EXPECT_TEXT_AT(7, 5, "[ Open a Recovery File ]");
        EXPECT_FALSE(state.recoveryOpen);
        EXPECT_EQ(readFile(source), before);
    }
}

// An existing file that cannot be opened is never created over (which
// would empty it); a name that cannot be created, or cannot even be
// looked at (a loop of symbolic links), is reported with the reason.
// Either way the prompt comes back with the name still in it.
TEST_F(RecoveryTest, ANameThatCannotBeUsedIsReportedAndKept)
{
    makeFile("saved.rec", "earlier records");
    ASSERT_EQ(symlink("circle.rec", path("circle.rec").c_str()), 0);
    struct Case {
        std::string name;
        const char* failing;
        std::string_view cause;
    };
    const Case cases[] = {
        {saved, "open", "(I/O error)"},
        {path("no/such/dir"), nullptr, "(no such file or directory)"},
        {directory, nullptr, "(not a file)"},
        {path("circle.rec"), nullptr, "(too many levels of symbolic links)"},
    };
    for (const Case& c : cases) {
        scripted::reset();
        for (uint64_t ms = 0; ms < 30000; ms += 100) {
            scripted::snapshotAt(ms);
        }
        openWith(keyF1, c.name);
        if (c.failing != nullptr) {
            scripted::failCall(c.failing, 2, EIO);
        }
        START_ON(source);
        const std::string prefix = "Cannot open or create ";
        const std::string message =
            prefix + fitNameEnd(c.name, maxQuestionLength - prefix.size() - c.cause.size() - 1) + " " +
            std::string(c.cause);
        EXPECT_TRUE(messageShown(message)) << message;
        EXPECT_FALSE(messageShown("The source itself")) << c.name;
        EXPECT_TEXT_AT(7, 5, "[ Open a Recovery File ]");
        EXPECT_EQ(state.recoveryName, c.name);
        EXPECT_FALSE(state.recoveryOpen);
    }
    EXPECT_EQ(readFile(saved), "earlier records");
}

// Y by its key means Yes; every other key, N and Esc included, means No.
TEST_F(RecoveryTest, TheCloseQuestionTakesYByItsKey)
{
    struct Case {
        uint16_t key;
        bool closed;
    };
    constexpr Case cases[] = {{'y', true},  {'Y', true},     {keyCtrlY, true}, {keyAltY, true},
                              {'n', false}, {keyEsc, false}, {keyEnter, false}};
    for (const Case& c : cases) {
        scripted::reset();
        std::filesystem::remove(saved);
        openWith(keyF1, saved);
        press({keyF1, c.key});
        START_ON(source);
        EXPECT_EQ(state.recoveryOpen, !c.closed) << c.key;
        expectMark(!c.closed);
    }
    scripted::reset();
    std::filesystem::remove(saved);
    openWith(keyF1, saved);
    press({keyF1});
    START_ON(source);
    // The whole name where it fits (a long temporary folder shortens it).
    const std::string ending = "? (Y/N):";
    const std::string prefix = "Do you want to close ";
    const std::string question = prefix + fitNameEnd(saved, maxQuestionLength - prefix.size() - ending.size()) + ending;
    const int column = 37 - static_cast<int>(question.size()) / 2;
    EXPECT_TEXT_AT(10, column + 3, question);
    EXPECT_TEXT_AT(9, column + 1, "[ Yes or No ]");
    EXPECT_EQ(attr(9, column + 3), state.colorScheme[colorFileName]);
    EXPECT_EQ(attr(9, column + 4), state.colorScheme[colorDialog]);
    int r = 0;
    int c = 0;
    scripted::cursorPosition(r, c);
    EXPECT_EQ(c, static_cast<int>(question.size()) / 2 + 41);
}

// A long path is taken whole, and shortened to its end in the close
// question and in the saved message, so their windows stay on the screen.
TEST_F(RecoveryTest, ALongNameIsShortenedToItsEnd)
{
    // A name of 1000 bytes relative to the test's folder, typed whole.
    scripted::setCurrentDirectory(directory);
    const std::string name = "./" + longPath(directory.size() + 1 + 994, 'r').substr(directory.size() + 1) + ".rec";
    ASSERT_EQ(name.size(), 1000u);
    openWith(keyF1, name);
    press({keyF2, keyF1});
    START_ON(source);
    const std::string question = "Do you want to close ~" + name.substr(name.size() - 40) + "? (Y/N):";
    ASSERT_EQ(question.size(), maxQuestionLength);
    EXPECT_TEXT_AT(10, 5, question);
    EXPECT_EQ(scripted::cellChar(9, 2), 0xDA) << "the window's left edge at column 2";
    EXPECT_EQ(scripted::cellChar(9, 78), 0xBF) << "its right edge at 78";

    const std::string message = savedMessage();
    EXPECT_LE(message.size(), maxQuestionLength);
    EXPECT_EQ(message.substr(0, 26), "Sector #    0 written to ~");
    EXPECT_TRUE(name.ends_with(message.substr(26))) << message << " shows the end of the name";
    EXPECT_GT(message.size(), 60u) << "as much of the name as fits";
    EXPECT_EQ(readFile(path(name.substr(2))), sector(0));
}

// A name typed as the screen shows it saves to its UTF-8 file, and the
// close question shows it as typed.
TEST_F(RecoveryTest, ANameTypedWithAGlyphSavesToItsUtf8Name)
{
    scripted::setCurrentDirectory(directory);
    openWith(keyF1, std::string("r\x82") + "cup.rec");
    press({keyF2, keyF1});
    START_ON(source);
    EXPECT_EQ(state.recoveryName, "récup.rec");
    EXPECT_EQ(readFile(path("récup.rec")), sector(0));
    EXPECT_NE(row(10).find("Do you want to close récup.rec? (Y/N):"), std::string::npos) << scripted::dumpScreen();
}

// The saved message shows the sector number as the status line does:
// five columns while they hold it, the whole number past them.
TEST_F(RecoveryTest, TheSavedMessageShowsTheWholeSectorNumber)
{
    struct Case {
        int64_t sector;
        bool hex;
        const char* shown;
    };
    constexpr Case cases[] = {
        {7, false, "Sector #    7 written to a.rec"},
        {99999, false, "Sector #99999 written to a.rec"},
        {4294967296, false, "Sector #4294967296 written to a.rec"},
        {255, true, "Sector # 00FF written to a.rec"},
    };
    for (const Case& c : cases) {
        state.currentSector = c.sector;
        state.hexNumbers = c.hex;
        state.recoveryName = "a.rec";
        EXPECT_EQ(savedMessage(), c.shown);
    }
    state = ProgramState{};
}

// Choosing a new source closes the file; the next F2 asks for one again
// and offers the last name.
// A sector that could not be read holds zeros, not its bytes: F2 says so
// and saves nothing, and the next record is still the next one saved.
TEST_F(RecoveryTest, ASectorThatCouldNotBeReadIsNotSaved)
{
    openWith(keyF1, saved);
    press({keyF2});
    START_ON(source);
    scripted::failCall("read", 1, EIO);
    press({keyPgDn, keyF2, keyPgDn, keyF2});
    const scripted::RunResult went = scripted::runCode(commandLoop);
    ASSERT_TRUE(went.keysRanDry) << went.failure;
    EXPECT_EQ(scripted::pendingFaults(), 0u);
    EXPECT_TRUE(messageShown("Sector NOT saved:  it could not be read!"));
    EXPECT_EQ(readFile(saved), sector(0) + sector(2));
    EXPECT_EQ(state.recoveryRecord, 1);
}

TEST_F(RecoveryTest, NewSourceClosesTheFile)
{
    const std::string other = makeFile("other.img", 2 * sectorSize, sourceByte);
    openWith(keyF1, saved);
    press({keyF2, keyF5});
    type(other);
    press({keyEnter, keyF2});
    START_ON(source);
    EXPECT_FALSE(state.recoveryOpen);
    EXPECT_EQ(state.recoveryFile.handle, -1);
    EXPECT_TEXT_AT(7, 5, "[ Open a Recovery File ]");
    EXPECT_EQ(state.recoveryName, saved);
    EXPECT_EQ(readFile(saved), sector(0));
}

// Every file call of opening, saving and closing failed in turn, and cut
// short and then failed: each run ends with the record saved or a failure
// reported, never a partial file called saved, the file at whole records
// unless the message says otherwise, and the source as it was.
TEST_F(RecoveryTest, EveryFailingCallIsReported)
{
    const std::string before = readFile(source);
    START_ON(source);
    const int startUpCalls = scripted::callCount("any");
    for (const bool shortFirst : {false, true}) {
        const int runs = sweepFaults([&](FaultRun& fault) {
            SCOPED_TRACE((shortFirst ? "cut short, then failed: call " : "failed: call ") + std::to_string(fault.nth));
            scripted::reset();
            for (uint64_t ms = 0; ms < 30000; ms += 100) {
                scripted::snapshotAt(ms);
            }
            std::filesystem::remove(saved);
            openWith(keyF1, saved);
            press({keyF2, keyF1, 'y', keyF2});
            if (shortFirst) {
                scripted::failCall("any", startUpCalls + fault.nth, scripted::shortTransfer);
            }
            scripted::failCall("any", startUpCalls + fault.nth + (shortFirst ? 1 : 0), EIO);
            START_ON(source);
            if (!faultsFired(fault)) {
                return;
            }
            const bool reported = messageShown("Error") || messageShown("annot");
            const bool exists = std::filesystem::exists(saved);
            const bool savedWhole = exists && readFile(saved) == sector(0);
            EXPECT_TRUE(reported) << "failed unseen";
            EXPECT_TRUE(reported || savedWhole);
            if (exists && !messageShown("part of a record")) {
                EXPECT_EQ(readFile(saved).size() % sectorSize, 0u);
            }
            EXPECT_EQ(readFile(source), before);
        });
        EXPECT_GT(runs, 10);
    }
}

}  // namespace
