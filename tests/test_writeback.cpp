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
#include <functional>

#include "core/numbers.h"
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

    // The sector buffer holds these 512 bytes.
    static bool bufferHolds(const std::string& bytes)
    {
        return bytes.size() == sectorSize && std::equal(bytes.begin(), bytes.end(), state.sectorBuffer.begin(),
                                                        [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
    }

    // A copy of the page every 100 ms for the next 20 seconds, and whether
    // a message window showed text in any of them: the waits before it
    // (a read error's) end on a whole clock second.
    static void snapshotTheNextSeconds()
    {
        const uint64_t now = scripted::nowMilliseconds();
        for (uint64_t ms = 100; ms < 20000; ms += 100) {
            scripted::snapshotAt(now + ms);
        }
    }
    static bool shownInAWindow(std::string_view text)
    {
        bool shown = false;
        for (int i = 0; scripted::viewSnapshot(i); ++i) {
            shown = shown || textAt(12, 40 - static_cast<int>(text.size()) / 2, text);
        }
        EXPECT_TRUE(scripted::viewSnapshot(-1));
        return shown;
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
};

// A write refused or failed before any byte went out says so and why;
// Edit mode goes on with the edits in the buffer and on the screen, the
// source is as it was, and Esc puts back the screen of before F3.
TEST_F(WriteBackTest, NothingWrittenIsReportedAndTheEditsStay)
{
    const FailureCase cases[] = {
        {"file write", false, "write", EIO, "Sector NOT written:  write fault!"},
        {"file full", false, "write", ENOSPC, "Sector NOT written:  disk full!"},
        {"file size limit", false, "write", EFBIG, "Sector NOT written:  file too large!"},
        {"file seek", false, "seek", EINVAL, "Sector NOT written:  general failure!"},
        {"file size", false, "size", EIO, "Sector NOT written:  general failure!"},
        {"drive write", true, "diskwrite", EIO, "Sector NOT written:  general failure!"},
        {"drive protected", true, "diskwrite", EROFS, "Sector NOT written:  disk write-protected!"},
        {"drive size", true, "size", EIO, "Sector NOT written:  general failure!"},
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
        const auto screenBefore = scripted::screenCells();
        scripted::failCall(c.operation, 1, c.errnoValue);
        scripted::snapshotAt(scripted::nowMilliseconds() + 1000);
        press({keyF3});
        type("12");
        press({keyF4, 'y', keyEsc});
        GO_ON();
        EXPECT_EQ(scripted::pendingFaults(), 0u);
        EXPECT_TRUE(messageShown(0, c.shown));
        EXPECT_EQ(alarmMilliseconds(), 3u * beepMilliseconds);
        ASSERT_TRUE(scripted::viewSnapshot(0));
        EXPECT_TRUE(inEditMode());
        EXPECT_TEXT_AT(3, 4, "12");
        EXPECT_EQ(attr(3, 4), deliveredColors[colorChanged]) << "the edits stay to try again";
        EXPECT_TRUE(scripted::viewSnapshot(-1));
        EXPECT_TRUE(holds(file, original));
        EXPECT_TRUE(scripted::screenCells() == screenBefore) << "Esc: the screen of before F3\n" << scripted::dumpScreen();
        EXPECT_EQ(state.sectorBuffer[0], patternAt(512));
    }
}

struct UnverifiedCase {
    const char* name;
    bool drive;
    // The faults (or the change behind the program's back) that hit the
    // write of the sector or its read-back.
    std::function<void(const std::string& file)> arrange;
    const char* shown;
};

// A write that may have reached the medium is no "NOT written": the sync
// failed, or a short write was followed by an error (byte 0 new, byte 511
// old), or the read-back failed or differs. The message says the sector
// was written but not verified, and why; Esc then shows the sector as the
// source holds it now, read again, never the copy taken at F3.
TEST_F(WriteBackTest, AWriteThatMayHaveReachedTheMediumIsNotVerified)
{
    const auto fail = [](const char* operation, int errnoValue) {
        return [=](const std::string&) { scripted::failCall(operation, 1, errnoValue); };
    };
    const auto cutShort = [](const char* operation) {
        return [=](const std::string&) {
            scripted::failCall(operation, 1, scripted::shortTransfer);
            scripted::failCall(operation, 2, EIO);
        };
    };
    const auto patched = [](const char* operation) {
        return [=](const std::string& full) {
            scripted::beforeCall(operation, 1, [full] { patchFile(full, 512 + 300, 0x99); });
        };
    };
    const UnverifiedCase cases[] = {
        {"file sync", false, fail("sync", EIO), "Sector written, NOT verified:  write fault!"},
        {"file short, then fails", false, cutShort("write"), "Sector written, NOT verified:  write fault!"},
        {"file read-back fails", false, fail("read", EIO), "Sector written, NOT verified:  it could not be read back!"},
        {"file read-back differs", false, patched("read"),
         "Sector written, NOT verified:  the bytes read back differ!"},
        {"drive sync", true, fail("sync", EIO), "Sector written, NOT verified:  general failure!"},
        {"drive short, then fails", true, cutShort("diskwrite"), "Sector written, NOT verified:  general failure!"},
        {"drive read-back fails", true, fail("diskread", EIO),
         "Sector written, NOT verified:  it could not be read back!"},
        {"drive read-back differs", true, patched("diskread"),
         "Sector written, NOT verified:  the bytes read back differ!"},
    };
    for (const UnverifiedCase& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset();
        ASSERT_EQ(makeFile("data.bin", original), file);
        if (c.drive) {
            ASSERT_EQ(scripted::mapDrive('A', file), 0);
        }
        press({keyPgDn});
        START_ON(c.drive ? "A:" : file);
        c.arrange(file);
        scripted::snapshotAt(scripted::nowMilliseconds() + 1000);
        press({keyF3});
        type("12");
        press({keyEnd});
        type("34");
        press({keyF4, 'y', keyEsc});
        GO_ON();
        EXPECT_EQ(scripted::pendingFaults(), 0u);
        EXPECT_TRUE(messageShown(0, c.shown));
        ASSERT_TRUE(scripted::viewSnapshot(0));
        EXPECT_TRUE(inEditMode());
        EXPECT_EQ(attr(24, 18), deliveredColors[colorChanged]) << "the edits stay to try again";
        EXPECT_TRUE(scripted::viewSnapshot(-1));
        EXPECT_EQ(readFile(file)[512], '\x12') << "the first byte reached the source";
        EXPECT_FALSE(inEditMode());
        const std::string now = readFile(file).substr(512, 512);
        EXPECT_TRUE(bufferHolds(now)) << "the sector read again";
        EXPECT_TEXT_AT(3, 4, "12");
        const auto last = static_cast<uint8_t>(now[511]);
        const std::string lastDigits{hexDigits[last >> 4], hexDigits[last & 15]};
        EXPECT_TEXT_AT(24, 18, lastDigits);
        EXPECT_EQ(attr(3, 4), deliveredColors[colorEvenBytes]);
        EXPECT_FALSE(state.sectorUnread);
        EXPECT_TEXT_AT(2, 64, " Read ");
    }
}

// When the sector cannot be read again either, the screen says so: the
// read error on row 2, the sector marked unread, the panes holding no
// bytes that could pass for the sector's.
TEST_F(WriteBackTest, LeavingAfterAnUnverifiedWriteShowsASectorThatCannotBeRead)
{
    press({keyPgDn});
    START_ON(file);
    scripted::failCall("read", 1, EIO);
    scripted::failCall("read", 2, EIO);
    press({keyF3});
    type("12");
    press({keyF4, 'y', keyEsc});
    GO_ON();
    EXPECT_EQ(scripted::pendingFaults(), 0u);
    EXPECT_FALSE(inEditMode());
    EXPECT_TRUE(state.sectorUnread);
    EXPECT_TEXT_AT(2, 27, "Sector:     1 of     4");
    EXPECT_TEXT_AT(2, 64, "Read Error!");
    EXPECT_TEXT_AT(3, 4, "00");
    EXPECT_EQ(readFile(file)[512], '\x12');
}

struct SweepCase {
    const char* name;
    bool drive;
    bool cutShortFirst;  // a short transfer at call n, the failure at n + 1
};

// Every file or drive call of a write failed in turn, alone or right after
// a call cut short: each run ends in Read mode with the byte in the
// source; or in Edit mode with the edit kept and either "NOT written" over
// an untouched source or "written, NOT verified". Esc then shows what the
// source holds. A failure never looks like a success, and "NOT written"
// never stands over a changed source.
TEST_F(WriteBackTest, FaultSweepNeverReportsAFailureAsDone)
{
    const SweepCase cases[] = {
        {"file", false, false},
        {"drive", true, false},
        {"file, cut short first", false, true},
        {"drive, cut short first", true, true},
    };
    for (const SweepCase& c : cases) {
        bool sawUnverified = false;
        sweepFaults([&](FaultRun& fault) {
            SCOPED_TRACE(testing::Message() << c.name << ", call " << fault.nth);
            scripted::reset();
            ASSERT_EQ(makeFile("data.bin", original), file);
            if (c.drive) {
                ASSERT_EQ(scripted::mapDrive('A', file), 0);
            }
            START_ON(c.drive ? "A:" : file);
            if (c.cutShortFirst) {
                scripted::failCall("any", fault.nth, scripted::shortTransfer);
            }
            scripted::failCall("any", fault.nth + (c.cutShortFirst ? 1 : 0), EIO);
            scripted::snapshotAt(scripted::nowMilliseconds() + 1000);
            press({keyF3});
            type("12");
            press({keyEnd});
            type("34");
            press({keyF4, 'y', keyEsc});
            GO_ON();
            const bool fired = faultsFired(fault);
            const bool untouched = readFile(file) == original;
            if (scripted::viewSnapshot(0)) {
                const std::string message = row(12);
                const bool editing = inEditMode();
                EXPECT_TRUE(scripted::viewSnapshot(-1));
                EXPECT_TRUE(fired);
                EXPECT_TRUE(editing);
                EXPECT_EQ(alarmMilliseconds(), 3u * beepMilliseconds);
                const bool notWritten = message.find("Sector NOT written:") != std::string::npos;
                EXPECT_TRUE(notWritten || message.find("Sector written, NOT verified:") != std::string::npos)
                    << message;
                if (notWritten) {
                    EXPECT_TRUE(untouched) << message;
                } else {
                    sawUnverified = true;
                }
                const std::string now = readFile(file).substr(0, 512);
                EXPECT_TRUE(state.sectorUnread || bufferHolds(now)) << "Esc shows what the source holds";
            } else {
                std::string expected = originalWith(0, 0x12);
                expected[511] = 0x34;
                EXPECT_TRUE(holds(file, expected));
                EXPECT_EQ(alarmMilliseconds(), 0u);
                EXPECT_TRUE(textAt(12, 23, "Esc has been struck."));
            }
            if (!fired) {
                EXPECT_FALSE(untouched);
            }
        });
        EXPECT_TRUE(sawUnverified) << c.name;
    }
}

// Another program cut a drive's image short while the program ran: the
// sector now past its end cannot be read, and a write of it is refused as
// "sector not found" instead of growing the image.
TEST_F(WriteBackTest, ADriveImageCutShortIsNotGrownByAWrite)
{
    const std::string image = patternFile("s.img", 8 * 512);
    ASSERT_EQ(scripted::mapDrive('A', image), 0);
    START_ON("A:");
    ASSERT_EQ(state.lastSector, 7);
    ASSERT_EQ(truncate(image.c_str(), 2 * 512 + 100), 0);
    snapshotTheNextSeconds();
    press({keyF4});
    type("5\r");
    press({keyF3});
    type("12");
    press({keyF4, 'y'});
    GO_ON();
    EXPECT_TRUE(state.sectorUnread);
    EXPECT_EQ(state.diskError, driveSectorNotFound);
    EXPECT_TRUE(shownInAWindow("Sector NOT written:  sector not found!"));
    EXPECT_TRUE(inEditMode());
    EXPECT_EQ(std::filesystem::file_size(image), 2u * 512 + 100);
}

struct UnreadCase {
    const char* name;
    bool drive;
    std::size_t size;
    int pgDn;
    const char* notice;
    const char* replaced;
};

// F3 on a sector that could not be read says that the bytes shown are not
// the sector's and what a write replaces; Edit mode goes on, and the write
// question says the same. A file's short last sector keeps its size: the
// write replaces the bytes the file holds there.
TEST_F(WriteBackTest, OverAnUnreadSectorF3AndTheQuestionSaySo)
{
    const UnreadCase cases[] = {
        {"file", false, 4 * 512, 1, "Unread sector:  these are not its bytes; a write replaces all 512 bytes!",
         "all 512 bytes of sector"},
        {"drive", true, 4 * 512, 1, "Unread sector:  these are not its bytes; a write replaces all 512 bytes!",
         "all 512 bytes of sector"},
        {"short last sector", false, 1000, 1,
         "Unread sector:  these are not its bytes; a write replaces its 488 bytes!", "the file's 488 bytes of sector"},
        {"one byte", false, 513, 1, "Unread sector:  these are not its bytes; a write replaces its 1 byte!",
         "the file's 1 byte of sector"},
    };
    for (const UnreadCase& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset();
        ASSERT_EQ(patternFile("data.bin", c.size), file);
        const std::string before = readFile(file);
        if (c.drive) {
            ASSERT_EQ(scripted::mapDrive('A', file), 0);
        }
        START_ON(c.drive ? "A:" : file);
        scripted::failCall(c.drive ? "diskread" : "read", 1, EIO);
        snapshotTheNextSeconds();
        press({keyPgDn, keyF3});
        type("12");
        press({keyF4});
        GO_ON();
        EXPECT_TRUE(shownInAWindow(c.notice));
        EXPECT_EQ(alarmMilliseconds(), 3u * beepMilliseconds);
        EXPECT_TEXT_AT(10, 20, "╒[ WRITE the Sector ]═");
        EXPECT_TEXT_AT(11, 26, "This sector could not be read:");
        EXPECT_TEXT_AT(12, 26, "the bytes shown are not its own.");
        EXPECT_TEXT_AT(14, 26, "ARE YOU SURE you want to replace");
        EXPECT_TEXT_AT(15, 26, c.replaced);
        EXPECT_TEXT_AT(16, 26, "number     1?");
        EXPECT_TEXT_AT(18, 26, "<Y>es or <N>o:");
        EXPECT_TRUE(holds(file, before)) << "nothing is written before the answer";
    }
}

// Writing over a sector that could not be read (how a disk is made to
// remap a bad sector) puts the bytes shown in its place, all of them; the
// sector is then read, and marked so.
TEST_F(WriteBackTest, WritingOverAnUnreadSectorReplacesItWhole)
{
    START_ON(file);
    scripted::failCall("read", 1, EIO);
    press({keyPgDn, keyF3});
    type("12");
    press({keyF4, 'y'});
    GO_ON();
    std::string expected = original;
    expected.replace(512, 512, std::string(512, '\0'));
    expected[512] = 0x12;
    EXPECT_TRUE(holds(file, expected));
    EXPECT_FALSE(inEditMode());
    EXPECT_FALSE(state.sectorUnread);
    EXPECT_TEXT_AT(2, 64, " Read ");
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
