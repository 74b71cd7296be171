// The sector source: reading and writing one sector of a file or a drive,
// the valid bytes of the last sector, 64-bit file positions, the row-2
// error reports, and lastSector of a drive from its boot sector.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "screen/screen.h"
#include "source/sector.h"
#include "tests/support.h"
#include "view/mainscreen.h"

namespace {

uint8_t patternByte(std::size_t i) { return static_cast<uint8_t>(i * 7 + i / 512 + 3); }

class SectorTest : public ScriptedTest {
protected:
    void prepare() override
    {
        state = ProgramState{};
        buildColorScheme(true);
        state.sourceName = "fixture";
    }

    // Opens a file as the source the way the source prompt leaves it.
    void openSource(const std::string& full, OpenMode mode = OpenMode::readWrite)
    {
        ASSERT_EQ(dosOpen(full, mode, state.sourceFile), ioOk) << full;
        uint64_t size = 0;
        ASSERT_EQ(dosFileSize(state.sourceFile, size), ioOk);
        state.diskMode = false;
        state.lastSector = fileLastSector(size);
    }

    void mapDriveA(const std::string& full)
    {
        ASSERT_EQ(scripted::mapDrive('A', full), 0);
        state.diskMode = true;
        state.driveNumber = 0;
        state.lastSector = 3;
    }

    scripted::RunResult read(int64_t sector)
    {
        state.currentSector = sector;
        state.sectorBuffer.fill(0xAA);
        return scripted::runCode([] { readCurrentSector(); });
    }
};

struct FileCase {
    std::size_t size;
    int64_t sector;
    int64_t lastSector;
    int16_t bytesInSector;
};

// The last sector holds size mod 512 bytes; a size that is a multiple of
// 512 (an empty file too) ends with an empty sector.
TEST_F(SectorTest, FileSectorsHoldTheirBytesAndZerosAfterThem)
{
    constexpr FileCase cases[] = {
        {0, 0, 0, 0}, {513, 0, 1, 512}, {513, 1, 1, 1}, {1024, 1, 2, 512}, {1024, 2, 2, 0}, {700, 1, 1, 188},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + " sector " + std::to_string(c.sector));
        nextCase();
        openSource(makeFile("f.bin", c.size, patternByte));
        EXPECT_EQ(state.lastSector, c.lastSector);
        EXPECT_TRUE(read(c.sector).returned);
        EXPECT_EQ(state.bytesInSector, c.bytesInSector);
        for (int i = 0; i < sectorSize; ++i) {
            const uint8_t expected = i < c.bytesInSector ? patternByte(c.sector * 512 + i) : 0;
            ASSERT_EQ(state.sectorBuffer[i], expected) << "byte " << i;
        }
        EXPECT_EQ(scripted::nowMilliseconds(), 0u) << "a short or empty sector is no error";
        EXPECT_EQ(scripted::screenText(2, 64, 6), " Read ");
    }
}

// writeCurrentSector stores 512 bytes, or size mod 512 on the last
// sector, and never changes the file's size.
TEST_F(SectorTest, WritingASectorNeverChangesTheFileSize)
{
    constexpr FileCase cases[] = {{1024, 0, 2, 512}, {513, 1, 1, 1}, {1024, 2, 2, 0}, {0, 0, 0, 0}};
    for (const FileCase& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + " sector " + std::to_string(c.sector));
        nextCase();
        const std::string full = makeFile("w.bin", c.size, patternByte);
        openSource(full);
        state.currentSector = c.sector;
        state.bytesInSector = c.bytesInSector;
        state.sectorBuffer.fill(0xEE);
        EXPECT_EQ(writeCurrentSector(), ioOk);
        std::string expected(c.size, '\0');
        for (std::size_t i = 0; i < c.size; ++i) {
            const bool written = i >= static_cast<std::size_t>(c.sector) * 512 &&
                                 i < static_cast<std::size_t>(c.sector) * 512 + c.bytesInSector;
            expected[i] = static_cast<char>(written ? 0xEE : patternByte(i));
        }
        EXPECT_EQ(readFile(full), expected);
    }
}

// A file cut shorter while its sector was shown cannot take the bytes
// past its new end: writing the rest would be a partial save, so nothing
// is written and the file keeps its size.
TEST_F(SectorTest, WritingAFileThatShrankWritesNothing)
{
    const std::string full = makeFile("s.bin", 1024, patternByte);
    openSource(full);
    state.currentSector = 1;
    state.bytesInSector = 512;
    ASSERT_EQ(truncate(full.c_str(), 700), 0);
    const std::string before = readFile(full);
    state.sectorBuffer.fill(0xEE);
    EXPECT_EQ(writeCurrentSector(), ioSizeChanged);
    EXPECT_EQ(readFile(full), before);
}

// Sector 33554431 of a 16 GiB file lies at byte 2^34 - 512: a 32-bit
// product would wrap to a position near the start.
TEST_F(SectorTest, SixteenGibibyteFileIsAddressedWithoutWrapping)
{
    constexpr uint64_t size = 1ull << 34;
    constexpr int64_t sector = 33554431;
    const std::string full = path("sparse.img");
    const int fd = open(full.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    const char marker[] = "far end";
    ASSERT_EQ(pwrite(fd, marker, sizeof marker, static_cast<off_t>(size - 512)), static_cast<ssize_t>(sizeof marker));
    close(fd);

    openSource(full);
    EXPECT_EQ(state.lastSector, sector + 1);
    EXPECT_TRUE(read(sector).returned);
    EXPECT_EQ(state.bytesInSector, 512);
    EXPECT_STREQ(reinterpret_cast<const char*>(state.sectorBuffer.data()), marker);

    state.sectorBuffer.fill(0x5A);
    EXPECT_EQ(writeCurrentSector(), ioOk);
    std::ifstream in(full, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(size - 512));
    EXPECT_EQ(in.get(), 0x5A);
    in.seekg(0);
    EXPECT_EQ(in.get(), 0);
    EXPECT_EQ(std::filesystem::file_size(full), size);
}

struct ErrorCase {
    const char* name;
    const char* operation;  // the seam call that fails; nullptr: the file is not open
    int errnoValue;
    const char* shown;  // on row 2 at column 64
    int16_t bytesInSector;
};

// Any failed seek, "not open" (103) or a DOS error code, gives "Seek
// Error!" and reads nothing: the file still stands at some other sector.
TEST_F(SectorTest, FileErrorsAreShownBlinkingOnRowTwoAndSurvived)
{
    const ErrorCase cases[] = {
        {"file not open", nullptr, 0, "Seek Error!", 512},
        {"read fails", "read", EIO, "Read Error!", 512},
        {"seek fails with a DOS error code", "seek", EIO, "Seek Error!", 512},
        {"last sector seek fails", "seek", EINVAL, "Seek Error!", 188},
        {"last sector read fails", "read", EIO, "Read Error!", 188},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        nextCase();
        openSource(makeFile("e.bin", 700, patternByte));
        if (c.operation == nullptr) {
            dosClose(state.sourceFile);
        } else {
            scripted::failCall(c.operation, 1, c.errnoValue);
        }
        state.currentSector = c.bytesInSector == 512 ? 0 : 1;
        state.sectorBuffer.fill(0);  // as readCurrentSector leaves it
        EXPECT_TRUE(scripted::runCode(readAndReportSector).returned);
        EXPECT_EQ(state.bytesInSector, c.bytesInSector);
        EXPECT_EQ(scripted::screenText(2, 64, 11), c.shown) << scripted::dumpScreen();
        EXPECT_EQ(scripted::cellAttr(2, 64), state.colorScheme[0] ^ 0x80);
        EXPECT_EQ(scripted::cellAttr(2, 74), state.colorScheme[0] ^ 0x80);
        EXPECT_GE(scripted::nowMilliseconds(), 3000u) << "the report stays up to 3 seconds";
        EXPECT_EQ(state.sectorBuffer[1], 0) << "nothing of a failed transfer is kept";
    }
}

// After the wait the status line covers the report again, and a key
// pressed during it ends the wait early and is taken.
TEST_F(SectorTest, StatusLineComesBackAfterAReportAndAKeyShortensIt)
{
    openSource(makeFile("k.bin", 2048, patternByte));
    scripted::failCall("read", 1, EIO);
    pressAt(800, 'x');  // struck while the report stands
    EXPECT_TRUE(read(2).returned);
    EXPECT_EQ(scripted::keysLeft(), 0u);
    EXPECT_EQ(state.lastKey, 'x');
    EXPECT_LT(scripted::nowMilliseconds(), 3000u);
    EXPECT_EQ(scripted::screenText(2, 64, 11), "Read Error!") << scripted::dumpScreen();
    EXPECT_EQ(scripted::cellAttr(2, 64), state.colorScheme[0]) << "steady once the wait is over";

    EXPECT_TRUE(read(1).returned) << "the next sector reads normally";
    EXPECT_EQ(state.sectorBuffer[0], patternByte(512));
    EXPECT_FALSE(state.sectorUnread);
    EXPECT_EQ(scripted::screenText(2, 64, 11), " Read      ") << scripted::dumpScreen();
}

struct ReportCase {
    const char* name;
    bool drive;
    const char* operation;  // the seam call that fails; nullptr: the file is not open
    const char* shown;
};

// Through readCurrentSector: the report stands blinking where the mode
// mark stands for the whole 3 seconds, beside the number of the sector
// that failed; then it stays there steady, the sector's unread mark.
TEST_F(SectorTest, ReportsStandForThreeSecondsThenTheStatusLineReturns)
{
    const ReportCase cases[] = {
        {"file not open", false, nullptr, "Seek Error!"},
        {"file seek fails", false, "seek", "Seek Error!"},
        {"file read fails", false, "read", "Read Error!"},
        {"drive read fails", true, "diskread", "Read Error!"},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.name);
        nextCase();
        const std::string full = makeFile("r.img", 4 * 512, patternByte);
        if (c.drive) {
            mapDriveA(full);
        } else {
            openSource(full);
        }
        EXPECT_TRUE(read(0).returned);
        ASSERT_FALSE(state.sectorUnread);
        if (c.operation == nullptr) {
            dosClose(state.sourceFile);
        } else {
            scripted::failCall(c.operation, 1, EIO);
        }
        scripted::snapshotAt(2900);
        EXPECT_TRUE(read(2).returned);
        ASSERT_TRUE(scripted::viewSnapshot(0));
        EXPECT_TEXT_AT(2, 27, "Sector:     2 of ");
        EXPECT_TEXT_AT(2, 64, c.shown);
        EXPECT_EQ(scripted::cellAttr(2, 64), state.colorScheme[0] ^ 0x80);
        EXPECT_TRUE(scripted::viewSnapshot(-1));
        EXPECT_GE(scripted::nowMilliseconds(), 3000u);
        EXPECT_TEXT_AT(2, 27, "Sector:     2 of ");
        EXPECT_TEXT_AT(2, 64, c.shown);
        EXPECT_EQ(scripted::cellAttr(2, 64), state.colorScheme[0]);
        EXPECT_EQ(scripted::cellAttr(2, 74), state.colorScheme[0]);
        EXPECT_TRUE(state.sectorUnread);
        EXPECT_EQ(state.sectorBuffer, decltype(state.sectorBuffer){}) << "a failed sector shows zeros";
        EXPECT_TRUE(scripted::runCode(drawStatusLine).returned);
        EXPECT_TEXT_AT(2, 64, c.shown) << "every drawing of the status line keeps the mark";
    }
}

TEST_F(SectorTest, DriveSectorsAreReadAndWrittenInPlace)
{
    const std::string image = makeFile("d.img", 4 * 512, patternByte);
    mapDriveA(image);
    EXPECT_TRUE(read(2).returned);
    EXPECT_EQ(state.diskError, 0);
    EXPECT_EQ(state.bytesInSector, 512);
    EXPECT_EQ(state.sectorBuffer[5], patternByte(2 * 512 + 5));

    state.currentSector = 3;
    state.sectorBuffer.fill(0x77);
    EXPECT_EQ(writeCurrentSector(), ioOk);
    const std::string after = readFile(image);
    ASSERT_EQ(after.size(), 4u * 512);
    EXPECT_EQ(after.substr(3 * 512), std::string(512, '\x77'));
    EXPECT_EQ(static_cast<uint8_t>(after[3 * 512 - 1]), patternByte(3 * 512 - 1));
}

TEST_F(SectorTest, DriveReadErrorIsShownAndTheSectorIsZero)
{
    mapDriveA(makeFile("d.img", 4 * 512, patternByte));
    scripted::failCall("diskread", 1, EIO);
    state.currentSector = 1;
    state.sectorBuffer.fill(0xAA);
    EXPECT_TRUE(scripted::runCode(readAndReportSector).returned);
    EXPECT_NE(state.diskError, 0);
    EXPECT_EQ(state.bytesInSector, 512);
    EXPECT_EQ(scripted::screenText(2, 64, 11), "Read Error!") << scripted::dumpScreen();
    EXPECT_EQ(scripted::cellAttr(2, 70), state.colorScheme[0] ^ 0x80);

    state.currentSector = 9;  // past the end of the image: sector not found
    EXPECT_TRUE(read(9).returned);
    EXPECT_EQ(state.diskError, 0x0408);
    EXPECT_EQ(state.sectorBuffer[0], 0);
}

// A write the drive refuses leaves its word in diskError and gives the
// DOS error code (write-protected: 19).
TEST_F(SectorTest, RefusedDriveWriteKeepsTheDriveWord)
{
    const std::string image = makeFile("ro.img", 4 * 512, patternByte);
    scripted::failCall("open", 1, EACCES);
    mapDriveA(image);
    state.currentSector = 1;
    state.sectorBuffer.fill(0x11);
    EXPECT_EQ(writeCurrentSector(), 19);
    EXPECT_EQ(state.diskError & 0xFF, 0);
    EXPECT_NE(state.diskError, 0);
    EXPECT_EQ(static_cast<uint8_t>(readFile(image)[512]), patternByte(512));
}

struct BootCase {
    uint32_t total16;
    uint32_t total32;
    int64_t lastSector;
};

// A boot sector of zeros but for its two total-sectors counts.
std::array<uint8_t, sectorSize> bootSector(uint32_t total16, uint32_t total32)
{
    std::array<uint8_t, sectorSize> boot{};
    boot[19] = static_cast<uint8_t>(total16);
    boot[20] = static_cast<uint8_t>(total16 >> 8);
    for (int i = 0; i < 4; ++i) {
        boot[32 + i] = static_cast<uint8_t>(total32 >> (8 * i));
    }
    return boot;
}

// The 16-bit count at offsets 19-20 rules; when it is 0 (FAT32, NTFS,
// not FAT at all) the 32-bit count at 32 is taken, cut to the 65536
// sectors a drive sector number reaches; with neither only sector 0.
TEST(DriveLastSector, FromTheBootSectorCounts)
{
    // clang-format off
    constexpr BootCase cases[] = {
        {2880, 0, 2879},  {720, 0, 719},       {256, 0, 255},     {65535, 0, 65534}, {1, 0, 0},
        {2880, 99999, 2879}, {0, 40000, 39999}, {0, 65536, 65535}, {0, 3000000, 65535}, {0, 0, 0},
    };
    // clang-format on
    for (const BootCase& c : cases) {
        const std::array<uint8_t, sectorSize> boot = bootSector(c.total16, c.total32);
        EXPECT_EQ(driveLastSector(boot), c.lastSector) << c.total16 << " / " << c.total32;
    }
}

// The image's or device's size rules: a count past its end stops at its
// last whole sector, a boot sector without a count gets the size, and no
// drive offers more than the 65536 sectors a sector number reaches.
TEST(DriveLastSector, NeverPastTheDrivesSize)
{
    struct SizeCase {
        uint32_t total16;
        uint32_t total32;
        uint64_t driveBytes;
        int64_t lastSector;
    };
    // clang-format off
    constexpr SizeCase cases[] = {
        {35972, 0, 1024, 1},          {2880, 0, 1474560, 2879},     {2880, 0, 1474560 + 511, 2879},
        {62066, 0, 1ull << 30, 62065}, {0, 0xFFFFFFFF, 16ull << 30, 65535}, {0, 0, 16ull << 30, 65535},
        {0, 0, 5 * 512 + 100, 4},     {0, 40000, 1ull << 20, 2047}, {8, 0, 1000, 0},
        {8, 0, 512, 0},               {8, 0, 511, 0},               {0, 0, 0, 0},
        {65535, 0, 1ull << 25, 65534}, {1, 0, 1ull << 25, 0},
    };
    // clang-format on
    for (const SizeCase& c : cases) {
        const std::array<uint8_t, sectorSize> boot = bootSector(c.total16, c.total32);
        EXPECT_EQ(driveLastSectorOfSize(boot, c.driveBytes), c.lastSector)
            << c.total16 << " / " << c.total32 << " on " << c.driveBytes << " bytes";
    }
}

TEST(FileLastSector, IsTheSizeInWholeSectors)
{
    EXPECT_EQ(fileLastSector(0), 0);
    EXPECT_EQ(fileLastSector(511), 0);
    EXPECT_EQ(fileLastSector(512), 1);
    EXPECT_EQ(fileLastSector(1ull << 41), 1ll << 32);
}

}  // namespace
