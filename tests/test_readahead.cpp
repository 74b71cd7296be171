// The read-ahead under the file and drive services: sequential reads are
// served from a block read ahead, and no read ever shows bytes older than
// the last write or the last key read.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support.h"

namespace {

constexpr uint32_t sector = 512;

uint8_t oldByte(std::size_t i) { return static_cast<uint8_t>(i * 13 + 1); }

class ReadAheadTest : public ScriptedTest {
protected:
    void SetUp() override
    {
        ScriptedTest::SetUp();
        name = makeFile("disk.img", 64 * sector, oldByte);
        ASSERT_EQ(dosOpen(name, OpenMode::readWrite, file), ioOk);
    }
    void TearDown() override
    {
        if (file.handle >= 0) {
            EXPECT_EQ(dosClose(file), ioOk);
        }
        ScriptedTest::TearDown();
    }

    // Sector n through the file service.
    std::array<uint8_t, sector> fileSector(uint64_t n)
    {
        std::array<uint8_t, sector> bytes{};
        uint32_t got = 0;
        EXPECT_EQ(dosSeek(file, n * sector), ioOk);
        EXPECT_EQ(dosRead(file, bytes.data(), sector, got), ioOk);
        return bytes;
    }
    // Sector n through drive A:, mapped to the same image.
    static std::array<uint8_t, sector> driveSector(uint16_t n)
    {
        std::array<uint8_t, sector> bytes{};
        EXPECT_EQ(absoluteDiskRead(0, 1, n, bytes.data()), 0);
        return bytes;
    }
    // Changes sector n behind the program's back, as another program would.
    void changeOutside(uint64_t n, uint8_t value)
    {
        const int fd = ::open(name.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const std::vector<uint8_t> bytes(sector, value);
        ASSERT_EQ(::pwrite(fd, bytes.data(), sector, static_cast<off_t>(n * sector)), static_cast<ssize_t>(sector));
        ::close(fd);
    }

    std::string name;
    DosFile file;
};

enum class Way { sameFile, otherFile, drive };

// Sectors 0 and 1 read in sequence put sectors 1 on in the block; a write
// by any of the program's own ways to the medium must then be what the
// next read of that sector shows, through the file and through the drive.
TEST_F(ReadAheadTest, AWriteByAnyWayIsSeenByTheNextRead)
{
    ASSERT_EQ(scripted::mapDrive('a', name), ioOk);
    uint8_t value = 0xA0;
    for (const Way reader : {Way::sameFile, Way::drive}) {
        for (const Way writer : {Way::sameFile, Way::otherFile, Way::drive}) {
            SCOPED_TRACE(testing::Message()
                         << "reader " << static_cast<int>(reader) << " writer " << static_cast<int>(writer));
            const auto read = [&](uint16_t n) { return reader == Way::drive ? driveSector(n) : fileSector(n); };
            const std::vector<uint8_t> bytes(sector, ++value);
            read(0);
            read(1);
            DosFile other;
            switch (writer) {
            case Way::sameFile:
                ASSERT_EQ(dosSeek(file, 2 * sector), ioOk);
                ASSERT_EQ(dosWrite(file, bytes.data(), sector), ioOk);
                break;
            case Way::otherFile:
                ASSERT_EQ(dosOpen(name, OpenMode::readWrite, other), ioOk);
                ASSERT_EQ(dosSeek(other, 2 * sector), ioOk);
                ASSERT_EQ(dosWrite(other, bytes.data(), sector), ioOk);
                ASSERT_EQ(dosClose(other), ioOk);
                break;
            case Way::drive:
                ASSERT_EQ(absoluteDiskWrite(0, 1, 2, bytes.data()), 0);
                break;
            }
            EXPECT_EQ(read(2)[0], value);
            EXPECT_EQ(read(2)[511], value);
        }
    }
}

// The read that checks a write back goes to the medium: a sector changed
// there since the block was read comes back as the medium holds it, the
// written one as written.
TEST_F(ReadAheadTest, ReadsAfterAWriteComeFromTheMedium)
{
    fileSector(0);
    EXPECT_EQ(fileSector(1)[0], oldByte(sector));
    changeOutside(2, 0x11);
    changeOutside(3, 0x22);
    const std::vector<uint8_t> written(sector, 0x33);
    ASSERT_EQ(dosSeek(file, 2 * sector), ioOk);
    ASSERT_EQ(dosWrite(file, written.data(), sector), ioOk);
    EXPECT_EQ(fileSector(2)[100], 0x33);
    EXPECT_EQ(fileSector(3)[100], 0x22);
}

// Each command starts with a key read: from then on it sees the medium,
// whatever another program changed while the user looked.
TEST_F(ReadAheadTest, AKeyReadDropsTheBlock)
{
    ASSERT_EQ(scripted::mapDrive('a', name), ioOk);
    fileSector(0);
    fileSector(1);
    driveSector(0);
    driveSector(1);
    changeOutside(2, 0x44);
    scripted::pushKey(keyWord('x'));
    const scripted::RunResult run = scripted::runCode([] { (void)biosReadKey(); });
    ASSERT_TRUE(run.returned) << run.failure;
    EXPECT_EQ(fileSector(2)[7], 0x44);
    EXPECT_EQ(driveSector(2)[7], 0x44);
}

// Reads and writes keep the file position as one: a write lands where the
// last seek and read left it, and a read goes on after the write.
TEST_F(ReadAheadTest, SeeksReadsAndWritesShareOnePosition)
{
    const std::string small = makeFile("small", "0123456789");
    DosFile f;
    ASSERT_EQ(dosOpen(small, OpenMode::readWrite, f), ioOk);
    std::array<uint8_t, 2> two{};
    uint32_t got = 0;
    ASSERT_EQ(dosSeek(f, 2), ioOk);
    ASSERT_EQ(dosRead(f, two.data(), 2, got), ioOk);
    EXPECT_EQ(std::string(two.begin(), two.end()), "23");
    ASSERT_EQ(dosWrite(f, reinterpret_cast<const uint8_t*>("ab"), 2), ioOk);
    ASSERT_EQ(dosRead(f, two.data(), 2, got), ioOk);
    EXPECT_EQ(std::string(two.begin(), two.end()), "67");
    ASSERT_EQ(dosSeek(f, 9), ioOk);
    EXPECT_EQ(dosRead(f, two.data(), 2, got), ioShortRead);
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(dosClose(f), ioOk);
    EXPECT_EQ(readFile(small), "0123ab6789");
}

// More files open than positions are held for: each still reads where it
// was told to.
TEST_F(ReadAheadTest, ManyOpenFilesEachKeepTheirPosition)
{
    std::vector<DosFile> files(12);
    for (DosFile& f : files) ASSERT_EQ(dosOpen(name, OpenMode::readOnly, f), ioOk);
    for (std::size_t i = 0; i < files.size(); ++i) ASSERT_EQ(dosSeek(files[i], i * sector + i), ioOk);
    for (std::size_t i = 0; i < files.size(); ++i) {
        uint8_t byte = 0;
        uint32_t got = 0;
        ASSERT_EQ(dosRead(files[i], &byte, 1, got), ioOk);
        EXPECT_EQ(byte, oldByte(i * sector + i)) << i;
    }
    for (DosFile& f : files) EXPECT_EQ(dosClose(f), ioOk);
}

}  // namespace
