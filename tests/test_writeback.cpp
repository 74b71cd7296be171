// Writing an edited sector back (F4 in Edit mode): the question and its
// answers, the bytes landing exactly where the screen shows them in files
// and drives (past 4 GiB too), the file's size, and every failure reported
// with the edits kept: a failed call, a read-back that differs, a Read-Only
// source.
#include "tests/edittest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "screen/message.h"
#include "screen/screen.h"

namespace {

class WriteBackTest : public EditTest {
protected:
    void SetUp() override
    {
        EditTest::SetUp();
        file = patternFile("data.bin", 4 * 512);
        original = readFile(file);
    }

    // The source after a write of byte value at offset: the original
    // with that one byte changed.
    std::string originalWith(std::size_t offset, uint8_t value) const
    {
        std::string expected = original;
        expected[offset] = static_cast<char>(value);
        return expected;
    }

    // Changes one byte of a file outside the program, as another writer
    // or a medium that does not keep what it was given would.
    static void patchFile(const std::string& full, uint64_t offset, uint8_t value)
    {
        std::fstream out(full, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(offset));
        out.put(static_cast<char>(value));
    }

    static uint8_t byteAt(const std::string& full, uint64_t offset)
    {
        const int fd = open(full.c_str(), O_RDONLY);
        uint8_t byte = 0xEE;
        EXPECT_EQ(pread(fd, &byte, 1, static_cast<off_t>(offset)), 1);
        close(fd);
        return byte;
    }

    std::string file;
    std::string original;
};

TEST_F(WriteBackTest, QuestionNamesTheSector)
{
    press({keyPgDn, keyF3});
    type("12");
    press({keyF4});
    START_ON(file);
    EXPECT_TEXT_AT(10, 20, "╒[ WRITE the Sector ]═");
    EXPECT_TEXT_AT(12, 26, "ARE YOU SURE you want to");
    EXPECT_TEXT_AT(14, 26, "make these changes to sector");
    EXPECT_TEXT_AT(16, 26, "number     1?");
    EXPECT_TEXT_AT(18, 26, "<Y>es or <N>o:");
    EXPECT_EQ(attr(12, 26), deliveredColors[colorFileName]);
    EXPECT_EQ(attr(18, 26), deliveredColors[colorFileName]);
    EXPECT_EQ(attr(18, 27), deliveredColors[colorDialog]);
    EXPECT_EQ(attr(18, 28), deliveredColors[colorFileName]);
    EXPECT_EQ(attr(18, 36), deliveredColors[colorDialog]);
    EXPECT_EQ(cursorAt(), std::make_pair(18, 41));
    EXPECT_EQ(scripted::cursorShape() & 0x2000, 0);
    EXPECT_TRUE(holds(file, original)) << "nothing is written before the answer";
}

struct SectorNumberCase {
    uint64_t size;
    bool hex;
    int64_t sector;
    const char* shown;
};

// The question names the sector the status line shows: a number past
// 65535 is shown whole, never as its low 16 bits.
TEST_F(WriteBackTest, QuestionShowsTheWholeSectorNumber)
{
    const SectorNumberCase cases[] = {
        {3 * 512 + 10, false, 3, "number     3?"},
        {3 * 512 + 10, true, 3, "number  0003?"},
        {65536ull * 512 + 10, false, 65536, "number 65536?"},
        {70000ull * 512 + 10, false, 70000, "number 70000?"},
        {70000ull * 512 + 10, true, 70000, "number  11170?"},
    };
    for (const SectorNumberCase& c : cases) {
        SCOPED_TRACE(c.shown);
        scripted::reset();
        const std::string big = makeSized("big.img", c.size);
        if (c.hex) {
            press({keyShiftF7});
        }
        press({keyEnd, keyF3});
        type("1");
        press({keyF4});
        START_ON(big);
        EXPECT_EQ(state.currentSector, c.sector);
        EXPECT_TEXT_AT(16, 26, c.shown);
    }
}

struct AnswerCase {
    uint16_t key;
    bool writes;
};

// "y" and "Y" write and go back to Read mode with the sector shown again;
// every other answer goes back to editing with the changes in place.
TEST_F(WriteBackTest, OnlyYesWrites)
{
    const AnswerCase cases[] = {
        {'y', true}, {'Y', true}, {'N', false}, {'n', false}, {keyEsc, false}, {keyEnter, false}, {keyF4, false},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.key);
        scripted::reset();
        ASSERT_EQ(makeFile("data.bin", original), file);
        press({keyPgDn, keyF3});
        type("12");
        press({keyF4, c.key});
        START_ON(file);
        EXPECT_TRUE(holds(file, c.writes ? originalWith(512, 0x12) : original));
        EXPECT_EQ(state.sectorBuffer[0], 0x12);
        EXPECT_TEXT_AT(3, 4, "12");
        EXPECT_EQ(inEditMode(), !c.writes);
        EXPECT_EQ(scripted::screenText(12, 26, 12) == "ARE YOU SURE", false);
        EXPECT_EQ(alarmMilliseconds(), 0u);
        if (c.writes) {
            EXPECT_TEXT_AT(2, 64, " Read ");
            EXPECT_TEXT_AT(25, 3, " F1:Save F2:Write F3:Edit");
            EXPECT_EQ(attr(3, 4), deliveredColors[colorEvenBytes]) << "shown again as read";
            EXPECT_TEXT_AT(24, 21, "                                 ");
        } else {
            EXPECT_EQ(attr(3, 4), deliveredColors[colorChanged]);
            EXPECT_EQ(cursorAt(), std::make_pair(3, 6));
        }
    }
}

TEST_F(WriteBackTest, EditingGoesOnAfterANo)
{
    press({keyF3});
    type("12");
    press({keyF4, 'n'});
    type("34");
    press({keyF4, 'y'});
    START_ON(file);
    std::string expected = originalWith(0, 0x12);
    expected[1] = 0x34;
    EXPECT_TRUE(holds(file, expected));
    EXPECT_FALSE(inEditMode());
}

// With the question switched off, F4 writes at once and no window opens:
// the run stops in Read mode waiting for the next key.
TEST_F(WriteBackTest, NoConfirmWritesAtOnce)
{
    START_ON(file);
    state.noConfirm = true;
    press({keyF3});
    type("12");
    press({keyF4});
    GO_ON();
    EXPECT_TRUE(holds(file, originalWith(0, 0x12)));
    EXPECT_TEXT_AT(2, 64, " Read ");
    EXPECT_NE(scripted::screenText(12, 26, 12), "ARE YOU SURE");
}

// The last sector of a 1000-byte file holds bytes 512 to 999: the write
// changes those 488 bytes and the file stays 1000 bytes long.
TEST_F(WriteBackTest, LastSectorWritesOnlyItsValidBytes)
{
    const std::string shortFile = patternFile("short.bin", 1000);
    std::string expected = readFile(shortFile);
    press({keyPgDn, keyF3});
    type("AB");
    press({keyEnd});
    type("CD");
    press({keyF4, 'y'});
    START_ON(shortFile);
    expected[512] = '\xAB';
    expected[999] = '\xCD';
    EXPECT_TRUE(holds(shortFile, expected));
    EXPECT_EQ(std::filesystem::file_size(shortFile), 1000u);
}

// Byte 26 of sector 3 is at offset 3 x 512 + 25 of a file and of a drive
// image alike; nothing else changes.
TEST_F(WriteBackTest, ByteLandsWhereTheScreenShowsIt)
{
    for (bool drive : {false, true}) {
        SCOPED_TRACE(drive ? "drive" : "file");
        scripted::reset();
        ASSERT_EQ(makeFile("data.bin", original), file);
        if (drive) {
            ASSERT_EQ(scripted::mapDrive('A', file), 0);
        }
        press({keyPgDn, keyPgDn, keyPgDn, keyF3, keyDown, keyRight, keyRight});
        type("5A");
        press({keyF4, 'y'});
        START_ON(drive ? "A:" : file);
        EXPECT_TRUE(holds(file, originalWith(3 * 512 + 25, 0x5A)));
        EXPECT_FALSE(inEditMode());
    }
}

// Sector 33554432 of a sparse 16 GiB file starts at 2^34: the write goes
// there, not to a position a 32-bit product would give.
TEST_F(WriteBackTest, WritePastFourGibibytesLandsInPlace)
{
    constexpr uint64_t base = 1ull << 34;
    const std::string big = makeSized("big.img", base + 300);
    press({keyEnd, keyF3, keyEnd});
    type("C3");
    press({keyF4});
    START_ON(big);
    EXPECT_TEXT_AT(16, 26, "number 33554432?");
    scripted::reset();
    press({keyEnd, keyF3, keyEnd});
    type("C3");
    press({keyF4, 'y'});
    START_ON(big);
    EXPECT_EQ(byteAt(big, base + 299), 0xC3);
    EXPECT_EQ(byteAt(big, base + 298), 0);
    EXPECT_EQ(byteAt(big, 299), 0);
    EXPECT_EQ(std::filesystem::file_size(big), base + 300);
    EXPECT_FALSE(inEditMode());
}

struct ResizedCase {
    const char* name;
    uint64_t sizeAtWrite;
    bool written;
};

// Another writer changed the file's size while its last sector was being
// edited. A file grown since writes only the bytes the screen showed and
// keeps the bytes it gained; a file shrunk since cannot take the edits
// past its new end, and writing the rest would be a partial save: the
// write is refused and the file left as it is.
TEST_F(WriteBackTest, FileResizedDuringTheEditNeverLosesBytes)
{
    const ResizedCase cases[] = {
        {"grown", 1200, true},
        {"shrunk", 600, false},
    };
    for (const ResizedCase& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset();
        const std::string resized = patternFile("short.bin", 1000);
        press({keyPgDn});
        START_ON(resized);
        const std::string before = readFile(makeFile("short.bin", c.sizeAtWrite, patternAt));
        scripted::snapshotAt(scripted::nowMilliseconds() + 1000);
        press({keyF3});
        type("AB");
        press({keyEnd});
        type("CD");
        press({keyF4, 'y'});
        GO_ON();
        std::string expected = before;
        if (c.written) {
            expected[512] = '\xAB';
            expected[999] = '\xCD';
        } else {
            EXPECT_TRUE(messageShown(0, "Sector NOT written:  the file's size changed!"));
        }
        EXPECT_TRUE(holds(resized, expected));
        EXPECT_EQ(inEditMode(), !c.written);
    }
}

struct FailureCase {
    const char* name;
    bool drive;
    const char* operation;
    int errnoValue;
    const char* shown;
    bool untouched;  // false: the bytes went out, only making them durable failed
};

// A failed write says so and why; Edit mode goes on with the edits in the
// buffer and on the screen, and the source is as it was.
TEST_F(WriteBackTest, FailedWriteIsReportedAndTheEditsStay)
{
    const FailureCase cases[] = {
        {"file write", false, "write", EIO, "Sector NOT written:  write fault!", true},
        {"file full", false, "write", ENOSPC, "Sector NOT written:  disk full!", true},
        {"file sync", false, "sync", EIO, "Sector NOT written:  write fault!", false},
        {"file seek", false, "seek", EINVAL, "Sector NOT written:  general failure!", true},
        {"drive write", true, "diskwrite", EIO, "Sector NOT written:  general failure!", true},
        {"drive protected", true, "diskwrite", EROFS, "Sector NOT written:  disk write-protected!", true},
        {"drive sync", true, "sync", EIO, "Sector NOT written:  general failure!", false},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset();
        ASSERT_EQ(makeFile("data.bin", original), file);
        if (c.drive) {
            ASSERT_EQ(scripted::mapDrive('A', file), 0);
        }
        press({keyPgDn});
        START_ON(c.drive ? "A:" : file);
        scripted::failCall(c.operation, 1, c.errnoValue);
        scripted::snapshotAt(scripted::nowMilliseconds() + 1000);
        press({keyF3});
        type("12");
        press({keyF4, 'y'});
        GO_ON();
        EXPECT_EQ(scripted::pendingFaults(), 0u);
        EXPECT_TRUE(messageShown(0, c.shown));
        EXPECT_EQ(alarmMilliseconds(), 3u * beepMilliseconds);
        EXPECT_TRUE(inEditMode());
        EXPECT_EQ(state.sectorBuffer[0], 0x12);
        EXPECT_TEXT_AT(3, 4, "12");
        EXPECT_EQ(attr(3, 4), deliveredColors[colorChanged]);
        if (c.untouched) {
            EXPECT_TRUE(holds(file, original));
        }
    }
}

// What the source holds after the write is read again: bytes that differ
// from the screen's are reported like a failed write.
TEST_F(WriteBackTest, ReadBackThatDiffersIsReported)
{
    for (bool drive : {false, true}) {
        SCOPED_TRACE(drive ? "drive" : "file");
        scripted::reset();
        ASSERT_EQ(makeFile("data.bin", original), file);
        if (drive) {
            ASSERT_EQ(scripted::mapDrive('A', file), 0);
        }
        press({keyPgDn});
        START_ON(drive ? "A:" : file);
        scripted::beforeCall(drive ? "diskread" : "read", 1, [&] { patchFile(file, 512 + 300, 0x99); });
        scripted::snapshotAt(scripted::nowMilliseconds() + 1000);
        press({keyF3});
        type("12");
        press({keyF4, 'y'});
        GO_ON();
        EXPECT_TRUE(messageShown(0, "Sector NOT written:  the bytes read back differ!"));
        EXPECT_TRUE(inEditMode());
        EXPECT_EQ(state.sectorBuffer[0], 0x12);
        EXPECT_EQ(state.sectorBuffer[300], patternAt(512 + 300));
    }
}

// Every file or drive call of a write failed in turn: each run ends either
// in Read mode with the byte in the source, or in Edit mode with the edit
// kept and the failure reported. A failure never looks like a success.
TEST_F(WriteBackTest, FaultSweepNeverReportsAFailureAsDone)
{
    for (bool drive : {false, true}) {
        for (int nth = 1;; ++nth) {
            SCOPED_TRACE(testing::Message() << (drive ? "drive" : "file") << ", call " << nth);
            scripted::reset();
            ASSERT_EQ(makeFile("data.bin", original), file);
            if (drive) {
                ASSERT_EQ(scripted::mapDrive('A', file), 0);
            }
            START_ON(drive ? "A:" : file);
            scripted::failCall("any", nth, EIO);
            press({keyF3});
            type("12");
            press({keyF4, 'y'});
            GO_ON();
            const bool fired = scripted::pendingFaults() == 0;
            const bool written = readFile(file) == originalWith(0, 0x12);
            if (inEditMode()) {
                EXPECT_TRUE(fired);
                EXPECT_EQ(alarmMilliseconds(), 3u * beepMilliseconds);
                EXPECT_EQ(state.sectorBuffer[0], 0x12);
            } else {
                EXPECT_TRUE(written);
                EXPECT_EQ(alarmMilliseconds(), 0u);
            }
            if (!fired) {
                EXPECT_TRUE(written);
                scripted::clearFaults();
                break;
            }
            ASSERT_LT(nth, 20);
        }
    }
}

// A source that could only be opened for reading says so at F3, lets the
// user look on, and refuses F4 without asking.
TEST_F(WriteBackTest, ReadOnlySourceSaysSoAtF3AndRefusesTheWrite)
{
    for (bool drive : {false, true}) {
        SCOPED_TRACE(drive ? "drive" : "file");
        scripted::reset();
        scripted::failCall("open", 1, EACCES);
        if (drive) {
            ASSERT_EQ(scripted::mapDrive('A', file), 0);
        }
        START_ON(drive ? "A:" : file);
        ASSERT_TRUE(state.sourceReadOnly);
        scripted::clearTones();
        const uint64_t now = scripted::nowMilliseconds();
        scripted::snapshotAt(now + 1000);
        scripted::snapshotAt(now + 4300);
        press({keyF3});
        type("12");
        press({keyF4});
        GO_ON();
        EXPECT_TRUE(messageShown(0, "Read-Only source:  this sector cannot be written back!"));
        EXPECT_TRUE(messageShown(1, "Sector NOT written:  the source is Read-Only!"));
        EXPECT_EQ(alarmMilliseconds(), 6u * beepMilliseconds);
        EXPECT_TRUE(inEditMode());
        EXPECT_EQ(state.sectorBuffer[0], 0x12);
        EXPECT_TRUE(holds(file, original));
        EXPECT_EQ(scripted::callCount(drive ? "diskwrite" : "write"), 0);
    }
}

}  // namespace
