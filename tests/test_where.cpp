// Ctrl-W "What is here" and Ctrl-F "Go to a file" on images of real file
// systems: the bundled sample floppy, and images the tests make with the
// file-system tools (skipped where a tool is missing).
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "core/keys.h"
#include "core/state.h"
#include "tests/support.h"
#include "where/index.h"
#include "where/library.h"
#include "where/where.h"

namespace {

// The window's label and value columns (see where/whatis.cpp).
constexpr int valueColumn = 21;

class WhereTest : public ScriptedTest {
protected:
    // A run stopped by its keys leaves the map open, as a program would
    // until its end: it is closed before the next test.
    void TearDown() override
    {
        forgetSourceMap();
        ScriptedTest::TearDown();
    }

    // The sample floppy unpacked into the test's directory.
    std::string floppy()
    {
        const std::string image = path("floppy.img");
        const std::string command =
            std::string("gzip -dc '") + BEXLOR_TEST_DATA + "/sample-floppy.img.gz' > '" + image + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return image;
    }

    // The "What is here" window's value for a label, with the lines it goes
    // on over, or empty.
    static std::string valueOf(std::string_view label)
    {
        const int width = static_cast<int>(label.size());
        for (int r = 1; r <= 25; ++r) {
            if (scripted::screenText(r, 7, width) != label) continue;
            // A value fills its 52 columns on every line but its last.
            std::string value = scripted::screenText(r, valueColumn, 52);
            std::string piece = value;
            while (piece.back() != ' ' && ++r <= 25 && trimRight(scripted::screenText(r, 7, 14)).empty()) {
                piece = scripted::screenText(r, valueColumn, 52);
                value += piece;
            }
            value = trimRight(value);
            return value;
        }
        return {};
    }

    // Goes to a sector with F4 and asks what is there.
    static void askAt(int64_t sector)
    {
        press({keyF4});
        type(std::to_string(sector));
        press({keyEnter, keyCtrlW});
    }
};

// Runs a shell command line in dir; true when it succeeded.
bool shell(const std::string& dir, const std::string& line)
{
    return std::system(("cd '" + dir + "' && { " + line + "; } >/dev/null 2>&1").c_str()) == 0;
}

bool haveTools(std::initializer_list<const char*> tools)
{
    for (const char* tool : tools) {
        const std::string probe = std::string("command -v ") + tool + " >/dev/null 2>&1 || test -x /usr/sbin/" + tool;
        if (std::system(probe.c_str()) != 0) return false;
    }
    return true;
}

// Writes bytes at offset of an existing file.
void patch(const std::string& file, uint64_t offset, std::string_view bytes)
{
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// FAT32 with one file of its own, made without mounting: NOTE.TXT in
// cluster 3 (sector 1167 of the file system: 32 reserved sectors and two
// FATs of 567), named in the root directory at cluster 2.
constexpr uint64_t fatPartition = 36864;
constexpr uint64_t fatFirstData = 1166;
void addFat32File(const std::string& part)
{
    std::string entry = std::string("NOTE    TXT") + '\x20' + std::string(8, '\0');
    entry += std::string("\0\0", 2) + std::string(4, '\0') + std::string("\x03\0", 2) + std::string("\x09\0\0\0", 4);
    patch(part, fatFirstData * 512, entry);
    for (const uint64_t fat : {32, 32 + 567}) {
        patch(part, fat * 512 + 3 * 4, std::string("\xFF\xFF\xFF\x0F", 4));
    }
    patch(part, (fatFirstData + 1) * 512, "fat-data\n");
}

// The FAT12 sample: its boot sector, FATs, root directory and a file's
// first sector, named with its path and offset 0.
TEST_F(WhereTest, SampleFloppyStructures)
{
    struct Case {
        int64_t sector;
        std::string block;
        std::string file;
        std::string offset;
    };
    const Case cases[] = {
        {0, "boot sector, allocated", "/$MBR", "0 in the file"},
        {1, "FAT, allocated", "/$FAT1", "0 in the file"},
        {10, "FAT, allocated", "/$FAT2", "0 in the file"},
        {19, "directory, allocated", "/", "0 in the file"},
        {20, "directory, allocated", "/", "512 in the file"},
        {33, "file data, allocated", "/README.TXT", "0 in the file"},
        {2000, "free space, not allocated", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sector);
        nextCase();
        const std::string image = floppy();
        askAt(c.sector);
        START_ON(image);
        EXPECT_EQ(valueOf("Sector:"), std::to_string(c.sector)) << scripted::dumpScreen();
        EXPECT_EQ(valueOf("File system:"), "FAT12, blocks of 512 bytes; block " + std::to_string(c.sector));
        EXPECT_EQ(valueOf("Block:"), c.block) << scripted::dumpScreen();
        const std::string file = valueOf(c.file == "/" ? "Directory:" : "File:");
        EXPECT_EQ(file, c.file) << scripted::dumpScreen();
        EXPECT_EQ(valueOf("Offset:"), c.offset) << scripted::dumpScreen();
    }
}

// A GPT image of an ext4 and a FAT32 partition with a gap between them:
// partition 1 (root) at 2048-34815, partition 2 (data) at 36864-110591.
// Made once for all the tests that only read it; empty when a tool is
// missing.
std::string makeGptImage(const std::string& dir)
{
    if (!haveTools({"sgdisk", "mkfs.ext4", "mkfs.fat"})) return {};
    const bool made = shell(dir, "mkdir -p d/etc && printf 'hello ext4\\n' > d/hello.txt && "
                                 "head -c 20000 /dev/zero | tr '\\0' 'E' > d/etc/big.bin && : > d/empty && printf 'accent' > \"d/$(printf 'caf\\303\\251.txt')\" && "
                                 "mkfs.ext4 -q -F -b 1024 -d d p1.img 16384 && "
                                 "truncate -s $((73728*512)) p2.img && mkfs.fat -F 32 -s 1 p2.img");
    if (!made) return {};
    addFat32File(dir + "/p2.img");
    const bool joined = shell(dir, "truncate -s 60M gpt.img && "
                                   "dd if=p1.img of=gpt.img bs=512 seek=2048 conv=notrunc && "
                                   "dd if=p2.img of=gpt.img bs=512 seek=36864 conv=notrunc && "
                                   "sgdisk -o -n 1:2048:34815 -t 1:8300 -c 1:root "
                                   "-n 2:36864:110591 -t 2:0700 -c 2:data gpt.img");
    return joined ? dir + "/gpt.img" : std::string();
}

class GptTest : public WhereTest {
protected:
    static void SetUpTestSuite()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "bexlor-gpt-XXXXXX").string();
        if (mkdtemp(templ.data()) == nullptr) return;
        imageDir = templ;
        image = makeGptImage(imageDir);
    }
    static void TearDownTestSuite()
    {
        std::error_code ignored;
        if (!imageDir.empty()) std::filesystem::remove_all(imageDir, ignored);
    }
    void prepare() override
    {
        if (image.empty()) GTEST_SKIP() << "sgdisk, mkfs.ext4 or mkfs.fat is missing, or failed";
    }
    static inline std::string imageDir;
    static inline std::string image;
};

TEST_F(GptTest, ExtAndFatStructuresAndFiles)
{
    struct Case {
        int64_t sector;
        std::string label;
        std::string value;
    };
    const Case cases[] = {
        {0, "Partition:", "none: in the partition table (Safety Table), sectors 0 to 0"},
        {1, "Table:", "GPT"},
        {1, "Partition:", "none: in the partition table (GPT Header), sectors 1 to 1"},
        {2, "Partition:", "none: in the partition table (Partition Table), sectors 2 to 33"},
        {2050, "Block:", "superblock, allocated"},
        {2052, "Block:", "group descriptors, allocated"},
        {2048 + 16383 * 2, "Partition:", "1, Linux filesystem, named \"root\""},
        {35000, "Partition:", "none: in a gap between partitions, sectors 34816 to"},
        {36864 + 5, "Partition:", "2, Microsoft basic data, named \"data\""},
        {36864, "Block:", "boot sector, allocated"},
        {36864 + 40, "Block:", "FAT, allocated"},
        {int64_t{fatPartition + fatFirstData + 1}, "File:", "/NOTE.TXT"},
        {int64_t{fatPartition + fatFirstData + 1}, "Offset:", "0 in the file"},
        {int64_t{fatPartition + 60000}, "Block:", "free space, not allocated"},
        {120000, "Partition:", "none: in a gap between partitions, sectors 110592 to 122879"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sector);
        nextCase();
        askAt(c.sector);
        START_ON(image);
        EXPECT_EQ(valueOf(c.label), c.value) << scripted::dumpScreen();
    }
}

// A file system whose superblock is overwritten is none to the library:
// the partition is still told, and the window says no file system is there.
TEST_F(GptTest, DamagedSuperblock)
{
    const std::string damaged = path("damaged.img");
    ASSERT_TRUE(shell(directory, "cp --sparse=always '" + image + "' damaged.img"));
    patch(damaged, 2050 * 512, std::string(1024, '\0'));
    askAt(2050);
    START_ON(damaged);
    EXPECT_EQ(valueOf("Partition:"), "1, Linux filesystem, named \"root\"") << scripted::dumpScreen();
    EXPECT_EQ(valueOf("File system:"), "none found here");
}

// The mapping shows its progress: "Mapping files..." over a bar and a
// percentage, while the files are walked (seen in a snapshot taken during
// the walk's last poll for a key).
TEST_F(GptTest, MappingShowsItsProgress)
{
    askAt(int64_t{fatPartition});
    START_ON(image);
    const uint64_t end = scripted::nowMilliseconds();
    nextCase();
    askAt(int64_t{fatPartition});
    scripted::snapshotAt(end - 1);
    START_ON(image);
    ASSERT_TRUE(scripted::viewSnapshot(0));
    const std::string screen = scripted::dumpScreen();
    static_cast<void>(scripted::viewSnapshot(-1));
    EXPECT_NE(screen.find("[ Mapping files... ]"), std::string::npos) << screen;
    EXPECT_NE(screen.find("%"), std::string::npos) << screen;
}

// A name in UTF-8 is shown in the code page, and typed in it.
TEST_F(GptTest, Utf8NamesShownAndTyped)
{
    press({keyCtrlF});
    type("1:/caf\x82.txt");
    press({keyEnter, keyEnter, keyCtrlW});
    START_ON(image);
    EXPECT_EQ(valueOf("File:"), "/café.txt") << scripted::dumpScreen();
}

// The ext4 files of the GPT image: a file's data named with its path and
// inode, and the offset of a later sector in it.
TEST_F(GptTest, Ext4FileData)
{
    if (!haveTools({"istat"})) GTEST_SKIP() << "istat (sleuthkit) is missing";
    const std::string blocks = "i=$(ifind -o 2048 -n /etc/big.bin '" + image + "') && echo $i > inode.txt && "
                               "istat -o 2048 '" + image + "' $i | sed -n '/Direct Blocks/{n;p}' > blocks.txt";
    ASSERT_TRUE(shell(directory, blocks));
    const int64_t block = std::stoll(readFile(path("blocks.txt")));
    const std::string inode = trimRight(readFile(path("inode.txt")).substr(0, readFile(path("inode.txt")).find('\n')));
    nextCase();
    askAt(2048 + block * 2 + 1);
    START_ON(image);
    EXPECT_EQ(valueOf("File:"), "/etc/big.bin") << scripted::dumpScreen();
    EXPECT_EQ(valueOf("Inode:"), inode);
    EXPECT_EQ(valueOf("Offset:"), "512 in the file");
    EXPECT_EQ(valueOf("Block:"), "file data, allocated");
}

// A key stops the mapping: the window says the files are not mapped, and
// the next Ctrl-W maps them again and names the owner.
TEST_F(WhereTest, AKeyStopsTheMapping)
{
    const std::string image = floppy();
    press({keyF4});
    type("33");
    press({keyEnter, keyCtrlW});
    pressAt(0, 'x');
    START_ON(image);
    EXPECT_EQ(valueOf("Files:"), "not mapped: stopped by a key") << scripted::dumpScreen();
    EXPECT_EQ(valueOf("File:"), "");
    EXPECT_EQ(indexRunCount(0), 0u);
    nextCase();
    const std::string again = floppy();
    press({keyF4});
    type("33");
    press({keyEnter, keyCtrlW});
    pressAt(0, 'x');
    press({keyEsc, keyCtrlW});
    START_ON(again);
    EXPECT_EQ(valueOf("File:"), "/README.TXT") << scripted::dumpScreen();
}

// A walk's stop is asked inside the library's own work too, from its
// allocations, so a key ends a walk the library would hold in one call.
TEST_F(WhereTest, AStopAskedInsideTheLibraryEndsTheWalk)
{
    const std::string image = floppy();
    askAt(33);
    START_ON(image);
    ASSERT_TRUE(sourceMapOpen());
    struct Count {
        int files = 0;
        int asked = 0;
    };
    const auto countFile = [](void* context, const FoundFile&) {
        ++static_cast<Count*>(context)->files;
        return true;
    };
    Count whole;
    std::string failure;
    ASSERT_TRUE(walkFiles(0, {.context = &whole, .file = countFile}, failure)) << failure;
    Count stopped;
    const auto stop = [](void* context) {
        ++static_cast<Count*>(context)->asked;
        return true;
    };
    EXPECT_FALSE(walkFiles(0, {.context = &stopped, .file = countFile, .stop = stop}, failure));
    EXPECT_EQ(failure, "");
    EXPECT_EQ(stopped.asked, 1);
    EXPECT_LT(stopped.files, whole.files);
}

// The map is dropped by a confirmed write and by F5, and kept otherwise.
TEST_F(WhereTest, TheMapIsDroppedOnWriteAndNewSource)
{
    struct Case {
        std::vector<uint16_t> keys;
        bool kept;
    };
    const Case cases[] = {
        {{keyF3, keyEsc}, true},
        {{keyF3, 'Z', keyF4, 'Y'}, false},
        {{keyF5, keyEnter}, false},
    };
    for (const Case& c : cases) {
        nextCase();
        const std::string image = floppy();
        press({keyF4});
        type("33");
        press({keyEnter, keyCtrlW, keyEsc});
        for (uint16_t key : c.keys) press({key});
        START_ON(image);
        EXPECT_EQ(indexRunCount(0) > 0, c.kept) << scripted::dumpScreen();
    }
}

// Ctrl-F on the sample: the file's first sector is shown and its runs are
// listed; Enter on a run goes to its first sector, which holds the file's
// bytes. A name is found whatever its case on FAT.
TEST_F(WhereTest, GoToAFileAndItsRuns)
{
    const std::string image = floppy();
    press({keyCtrlF});
    type("/bytes.bin");
    press({keyEnter});
    START_ON(image);
    EXPECT_EQ(state.currentSector, 35) << scripted::dumpScreen();
    EXPECT_NE(scripted::dumpScreen().find("Runs of /BYTES.BIN"), std::string::npos) << scripted::dumpScreen();
    EXPECT_NE(scripted::dumpScreen().find("              35           2                   0"), std::string::npos)
        << scripted::dumpScreen();
    nextCase();
    const std::string again = floppy();
    press({keyCtrlF});
    type("/BYTES.BIN");
    press({keyEnter, keyEnter});
    START_ON(again);
    EXPECT_EQ(state.currentSector, 35);
    const std::string bytes = readFile(again).substr(35 * 512, 512);
    EXPECT_EQ(std::string(state.sectorBuffer.begin(), state.sectorBuffer.end()), bytes);
    EXPECT_EQ(row(5).find("Runs of"), std::string::npos) << scripted::dumpScreen();
}

TEST_F(WhereTest, GoToAFileRefusals)
{
    struct Case {
        std::string path;
        std::string shown;
    };
    const Case cases[] = {
        {"/NONE.TXT", "No such file: /NONE.TXT"},
        {"7:/README.TXT", std::string(noLayoutMessage)},
    };
    for (const Case& c : cases) {
        nextCase();
        const std::string image = floppy();
        press({keyCtrlF});
        type(c.path);
        press({keyEnter});
        START_ON(image);
        EXPECT_NE(row(12).find(c.shown), std::string::npos) << scripted::dumpScreen();
        EXPECT_EQ(state.currentSector, 0);
    }
}

// Ctrl-F with a partition number reaches the other file system; an
// empty file says it has no sectors; a file's run holds its bytes.
TEST_F(GptTest, GoToFilesInEachPartition)
{
    press({keyCtrlF});
    type("2:/note.txt");
    press({keyEnter, keyEnter});
    START_ON(image);
    EXPECT_EQ(state.currentSector, int64_t{fatPartition + fatFirstData + 1}) << scripted::dumpScreen();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(state.sectorBuffer.data()), 9), "fat-data\n");
    nextCase();
    press({keyCtrlF});
    type("1:/etc/big.bin");
    press({keyEnter, keyEnter});
    START_ON(image);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(state.sectorBuffer.data()), 512), std::string(512, 'E'))
        << scripted::dumpScreen();
    EXPECT_GE(state.currentSector, 2048);
    nextCase();
    press({keyCtrlF});
    type("1:/empty");
    press({keyEnter});
    START_ON(image);
    EXPECT_NE(row(12).find("/empty has no sectors of its own (resident, inline or empty)."), std::string::npos)
        << scripted::dumpScreen();
}

// Images of one file system each, made once: NTFS with a file of 9000
// bytes in clusters and a small one resident in its record; exFAT, empty;
// ext4 with a deleted file (debugfs, no mount needed).
class SingleTest : public WhereTest {
protected:
    static void SetUpTestSuite()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "bexlor-fs-XXXXXX").string();
        if (mkdtemp(templ.data()) == nullptr) return;
        imageDir = templ;
        if (haveTools({"mkntfs", "ntfscp", "istat"}) &&
            shell(imageDir, "truncate -s 16M ntfs.img && mkntfs -F -Q -q ntfs.img && "
                            "head -c 9000 /dev/zero | tr '\\0' N > big.txt && printf small > s.txt && "
                            "ntfscp -f ntfs.img big.txt big.txt && ntfscp -f ntfs.img s.txt s.txt && "
                            "istat ntfs.img 64 | sed -n '/Non-Resident/{n;p}' | cut -d' ' -f1 > cluster.txt")) {
            ntfs = imageDir + "/ntfs.img";
        }
        // The deleted file needs the file system mounted: ntfs-3g, as root
        // with FUSE. The mount is undone whatever happened inside it.
        if (!ntfs.empty() && geteuid() == 0 && haveTools({"ntfs-3g"}) &&
            shell(imageDir, "cp ntfs.img gone.img && mkdir -p mnt && ntfs-3g gone.img mnt && "
                            "{ rm mnt/big.txt; r=$?; umount mnt; test $r -eq 0; }")) {
            ntfsDeleted = imageDir + "/gone.img";
        }
        if (haveTools({"mkfs.exfat"}) && shell(imageDir, "truncate -s 16M exfat.img && mkfs.exfat exfat.img")) {
            exfat = imageDir + "/exfat.img";
        }
        // Files on exFAT need it mounted: exfat-fuse over a loop device, as
        // root. The mount and the device are undone whatever happened.
        if (!exfat.empty() && geteuid() == 0 && haveTools({"mount.exfat-fuse", "losetup", "istat", "ifind"}) &&
            shell(imageDir, "cp exfat.img exfiles.img && mkdir -p xmnt && d=$(losetup -f --show exfiles.img) && "
                            "{ mount.exfat-fuse $d xmnt >/dev/null && "
                            "{ head -c 5000 /dev/zero | tr '\\0' E > xmnt/story.txt && printf 'gone soon' > "
                            "xmnt/gone.txt && sync && rm xmnt/gone.txt; r=$?; umount xmnt; test $r -eq 0; }; "
                            "r=$?; losetup -d $d; test $r -eq 0; } && "
                            "istat exfiles.img $(ifind -n /story.txt exfiles.img) | sed -n '/Sectors:/{n;p}' | "
                            "cut -d' ' -f1 > story.txt && "
                            "istat exfiles.img $(fls -r -d exfiles.img | sed -n 's/.* \\([0-9]*\\):.gone.txt$/\\1/p') | "
                            "sed -n '/Sectors:/{n;p}' | cut -d' ' -f1 > xgone.txt")) {
            exfatFiles = imageDir + "/exfiles.img";
        }
        if (haveTools({"mkfs.ext4", "debugfs"}) &&
            shell(imageDir, "mkdir -p x && printf 'gone soon' > x/gone.txt && "
                            "mkfs.ext4 -q -F -b 1024 -d x ext.img 4096 && "
                            "istat ext.img $(ifind -n /gone.txt ext.img) | sed -n '/Direct Blocks/{n;p}' > gone.txt && "
                            "debugfs -w -R 'rm /gone.txt' ext.img")) {
            ext = imageDir + "/ext.img";
        }
    }
    static void TearDownTestSuite()
    {
        std::error_code ignored;
        if (!imageDir.empty()) std::filesystem::remove_all(imageDir, ignored);
    }
    static int64_t firstNumber(const std::string& name)
    {
        return std::stoll(readFile(imageDir + "/" + name));
    }
    static inline std::string imageDir;
    static inline std::string ntfs;
    static inline std::string ntfsDeleted;
    static inline std::string exfat;
    static inline std::string exfatFiles;
    static inline std::string ext;
};

TEST_F(SingleTest, NtfsStructuresAndFiles)
{
    if (ntfs.empty()) GTEST_SKIP() << "mkntfs, ntfscp or istat is missing, or failed";
    const int64_t data = firstNumber("cluster.txt") * 8;
    struct Case {
        int64_t sector;
        std::string label;
        std::string value;
    };
    const Case cases[] = {
        {0, "Block:", "boot sector, allocated"},
        {0, "File system:", "NTFS, blocks of 4096 bytes; block 0"},
        {data, "File:", "/big.txt"},
        {data, "MFT entry:", "64"},
        {data + 9, "Offset:", "4608 in the file"},
        {data + 9, "Block:", "file data, allocated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sector);
        nextCase();
        askAt(c.sector);
        START_ON(ntfs);
        EXPECT_EQ(valueOf(c.label), c.value) << scripted::dumpScreen();
    }
    nextCase();
    press({keyCtrlF});
    type("/$MFT");
    press({keyEnter, keyEnter, keyCtrlW});
    START_ON(ntfs);
    EXPECT_EQ(valueOf("Block:"), "MFT table, allocated") << scripted::dumpScreen();
    nextCase();
    press({keyCtrlF});
    type("/S.TXT");
    press({keyEnter});
    START_ON(ntfs);
    EXPECT_NE(row(12).find("/s.txt has no sectors of its own"), std::string::npos) << scripted::dumpScreen();
}

// A resident attribute of a type NTFS does not define (s.txt's data, its
// type made 9000h): the file is listed, with no sectors and not resident.
TEST_F(SingleTest, NtfsAttributeOfNoKnownType)
{
    if (ntfs.empty()) GTEST_SKIP() << "mkntfs, ntfscp or istat is missing, or failed";
    const std::string image = path("odd.img");
    ASSERT_TRUE(shell(directory, "cp '" + ntfs + "' odd.img"));
    const std::string bytes = readFile(image);
    const auto field = [&](std::size_t at, int length) {
        uint64_t value = 0;
        for (int i = length - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
        return value;
    };
    const uint64_t cluster = field(0x0B, 2) * field(0x0D, 1);
    const auto recordSize = static_cast<int8_t>(bytes[0x40]);
    const uint64_t record = field(0x30, 8) * cluster + 65 * (recordSize < 0 ? uint64_t{1} << -recordSize
                                                                              : recordSize * cluster);
    std::size_t attribute = record + field(record + 0x14, 2);
    while (field(attribute, 4) != 0x80 && field(attribute, 4) != 0xFFFFFFFF) attribute += field(attribute + 4, 4);
    ASSERT_EQ(field(attribute, 4), 0x80u) << "no data attribute in record 65";
    patch(image, attribute, std::string("\0\x90\0\0", 4));
    press({keyCtrlF});
    type("/s.txt");
    press({keyEnter});
    START_ON(image);
    EXPECT_NE(row(12).find("/s.txt has no sectors of its own"), std::string::npos) << scripted::dumpScreen();
}

TEST_F(SingleTest, ExfatStructures)
{
    if (exfat.empty()) GTEST_SKIP() << "mkfs.exfat is missing, or failed";
    press({keyCtrlW});
    START_ON(exfat);
    EXPECT_EQ(valueOf("Block:"), "boot sector, allocated") << scripted::dumpScreen();
    nextCase();
    press({keyCtrlF});
    type("/$UPCASE_TABLE");
    press({keyEnter, keyEnter, keyCtrlW});
    START_ON(exfat);
    EXPECT_EQ(valueOf("Block:"), "up-case table, allocated") << scripted::dumpScreen();
}

TEST_F(SingleTest, ExfatFileAndDeletedFile)
{
    if (exfatFiles.empty()) GTEST_SKIP() << "files on exFAT need root, a loop device, FUSE and exfat-fuse";
    const int64_t story = firstNumber("story.txt");
    struct Case {
        int64_t sector;
        std::string label;
        std::string value;
    };
    const Case cases[] = {
        {story, "File:", "/story.txt"},
        {story, "Offset:", "0 in the file"},
        {story + 2, "Offset:", "1024 in the file"},
        {story + 2, "Block:", "file data, allocated"},
        {firstNumber("xgone.txt"), "File:", "/gone.txt (deleted)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sector);
        nextCase();
        askAt(c.sector);
        START_ON(exfatFiles);
        EXPECT_EQ(valueOf(c.label), c.value) << scripted::dumpScreen();
    }
}

// A deleted file is named where the file system still holds its name and
// its blocks' place.
TEST_F(SingleTest, DeletedExt4File)
{
    if (ext.empty()) GTEST_SKIP() << "mkfs.ext4 or debugfs is missing, or failed";
    askAt(firstNumber("gone.txt") * 2);
    START_ON(ext);
    EXPECT_EQ(valueOf("File:"), "/gone.txt (deleted)") << scripted::dumpScreen();
    EXPECT_EQ(valueOf("Block:"), "file data, not allocated");
}

// A DOS table of one FAT16 partition, written here byte by byte: the
// table's sector, the gap before the partition, its boot sector, and the
// sectors past it.
TEST_F(WhereTest, DosTableWithFat16)
{
    if (!haveTools({"mkfs.fat"})) GTEST_SKIP() << "mkfs.fat is missing";
    const std::string image = path("dos.img");
    std::string entry(16, '\0');
    entry[4] = '\x06';
    entry.replace(8, 4, std::string("\x00\x08\x00\x00", 4));
    entry.replace(12, 4, std::string("\x00\x78\x00\x00", 4));
    struct Case {
        int64_t sector;
        std::string label;
        std::string value;
    };
    const Case cases[] = {
        {0, "Table:", "DOS"},
        {0, "Partition:", "none: in the partition table (Primary Table (#0)), sectors 0 to 0"},
        {100, "Partition:", "none: in a gap between partitions, sectors 0 to 2047"},
        {2048, "Partition:", "1, DOS FAT16 (0x06)"},
        {2048, "Block:", "boot sector, allocated"},
        {2048, "File system:", "FAT16, blocks of 512 bytes; block 0"},
        {40000, "Partition:", "none: in a gap between partitions, sectors 32768 to"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sector);
        nextCase();
        ASSERT_TRUE(shell(directory, "truncate -s 20M dos.img && truncate -s $((30720*512)) p.img && "
                                     "mkfs.fat -F 16 p.img && dd if=p.img of=dos.img bs=512 seek=2048 conv=notrunc"));
        patch(image, 446, entry);
        patch(image, 510, "\x55\xAA");
        askAt(c.sector);
        START_ON(image);
        EXPECT_EQ(valueOf(c.label), c.value) << scripted::dumpScreen();
    }
}

TEST_F(SingleTest, DeletedNtfsFile)
{
    if (ntfsDeleted.empty()) GTEST_SKIP() << "deleting on NTFS needs root, FUSE and ntfs-3g";
    askAt(firstNumber("cluster.txt") * 8 + 1);
    START_ON(ntfsDeleted);
    EXPECT_EQ(valueOf("File:"), "/big.txt (deleted)") << scripted::dumpScreen();
    EXPECT_EQ(valueOf("Offset:"), "512 in the file");
    EXPECT_EQ(valueOf("Block:"), "file data, not allocated");
}

// A file system whose boot sector is gone is no file system to the
// library: the window says nothing was found.
TEST_F(WhereTest, DamagedBootSector)
{
    const std::string image = floppy();
    patch(image, 0, std::string(512, '\0'));
    press({keyCtrlW});
    START_ON(image);
    EXPECT_NE(row(12).find(std::string(noLayoutMessage)), std::string::npos) << scripted::dumpScreen();
}

// Sectors that cannot be read inside the map's reads are read as zeros
// and counted; the files are still mapped.
TEST_F(WhereTest, UnreadableRangeStillMapped)
{
    const std::string image = floppy();
    press({keyF4});
    type("33");
    press({keyEnter});
    START_ON(image);
    const int before = scripted::callCount("read");
    nextCase();
    const std::string again = floppy();
    press({keyF4});
    type("33");
    press({keyEnter});
    for (int nth = before + 4; nth <= before + 40; ++nth) scripted::failCall("read", nth - 0, EIO);
    press({keyCtrlW});
    START_ON(again);
    EXPECT_EQ(valueOf("File:"), "/README.TXT") << scripted::dumpScreen();
    EXPECT_NE(valueOf("Unreadable:"), "") << scripted::dumpScreen();
}

// A source with neither a table nor a file system says so, and any key
// closes the notice and leaves the screen as it was.
TEST_F(WhereTest, NothingFound)
{
    const std::string file = makeFile("zeros.bin", 64 * 512, [](std::size_t) { return uint8_t{0}; });
    START_ON(file);
    const std::string before = scripted::dumpScreen();
    nextCase();
    const std::string again = makeFile("zeros.bin", 64 * 512, [](std::size_t) { return uint8_t{0}; });
    press({keyCtrlW});
    START_ON(again);
    EXPECT_NE(row(12).find(std::string(noLayoutMessage)), std::string::npos) << scripted::dumpScreen();
    nextCase();
    const std::string third = makeFile("zeros.bin", 64 * 512, [](std::size_t) { return uint8_t{0}; });
    press({keyCtrlW, 'x'});
    START_ON(third);
    EXPECT_EQ(scripted::dumpScreen(), before);
}

}  // namespace

namespace {

// Every read the map makes may fail: each is failed in turn while Ctrl-W
// maps the sample, and every run ends with the window or a message, the
// program still in Read mode. A sector that cannot be read is read as
// zeros and counted, so the window says how many.
TEST_F(WhereTest, ReadFaultsSweep)
{
    const int runs = sweepFaults([&](FaultRun& run) {
        nextCase();
        const std::string image = floppy();
        press({keyF4});
        type("33");
        press({keyEnter});
        scripted::failCall("read", run.nth + 2, EIO);
        press({keyCtrlW});
        const scripted::RunResult result = runProgramWith({image});
        faultsFired(run);
        EXPECT_TRUE(result.keysRanDry) << result.failure << scripted::dumpScreen();
        EXPECT_NE(scripted::dumpScreen().find("Sector:"), std::string::npos) << scripted::dumpScreen();
    });
    EXPECT_GT(runs, 1);
}

}  // namespace

namespace {

// A GPT entry whose partition runs to the last sector 64 bits can count, or
// to 2^63 - 1: the partition runs on to the largest sector number, and the
// window names it for a sector inside.
TEST_F(WhereTest, PartitionPastEverySectorNumber)
{
    if (!haveTools({"sgdisk"})) GTEST_SKIP() << "sgdisk is missing";
    for (const std::string_view last : {std::string_view("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8),
                                        std::string_view("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 8)}) {
        nextCase();
        ASSERT_TRUE(shell(directory, "truncate -s 1M big.img && sgdisk -o big.img && sgdisk -a 1 -n 1:40:100 big.img"));
        // The first entry's last sector (the library reads no checksum).
        patch(path("big.img"), 1024 + 40, last);
        askAt(50);
        START_ON(path("big.img"));
        EXPECT_EQ(valueOf("Partition:").substr(0, 3), "1, ") << scripted::dumpScreen();
        EXPECT_NE(scripted::dumpScreen().find("sectors 40 to 9223372036854775806; sector 10 in it"), std::string::npos)
            << scripted::dumpScreen();
    }
}

// Damaged ext inodes the library would spend gigabytes or hours on: the
// root's inline data claiming 64 MiB (the library takes what it claims);
// the root of an ext2 file system in block maps claiming 256 MiB, all of
// it holes (the library builds its runs block by block, in more than
// linear time). The files are not mapped, and the window says why.
TEST_F(WhereTest, DamagedExtInodesRefused)
{
    if (!haveTools({"mkfs.ext4", "debugfs"})) GTEST_SKIP() << "mkfs.ext4 or debugfs is missing";
    struct Case {
        std::string make;
        std::string said;
    };
    const Case cases[] = {
        {"mkfs.ext4 -q -F -b 1024 -N 16 -O inline_data ext.img 256 && "
         "debugfs -w -R 'sif <2> flags 0x10000000' ext.img && debugfs -w -R 'sif <2> size 67108864' ext.img",
         "a damaged structure asks for more memory than the source could fill"},
        {"mkfs.ext4 -q -F -b 1024 -N 16 -t ext2 ext.img 256 && debugfs -w -R 'sif <2> size 268435456' ext.img",
         "the root directory claims more bytes than its file system holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.make);
        nextCase();
        ASSERT_TRUE(shell(directory, c.make));
        askAt(2);
        START_ON(path("ext.img"));
        EXPECT_NE(valueOf("Files:").find(c.said), std::string::npos) << scripted::dumpScreen();
    }
}

// An ext4 superblock that counts 2^40 blocks in groups of 8: its table of
// group descriptors would be terabytes, far past what the source holds.
// The structures are not given; the window still tells the file system.
TEST_F(WhereTest, GroupTablePastTheSource)
{
    if (!haveTools({"mkfs.ext4"})) GTEST_SKIP() << "mkfs.ext4 is missing";
    ASSERT_TRUE(shell(directory, "mkfs.ext4 -q -F -b 1024 -N 16 -O 64bit ext.img 256"));
    patch(path("ext.img"), 1024 + 0x20, std::string("\x08\0\0\0", 4));   // blocks per group
    patch(path("ext.img"), 1024 + 0x150, std::string("\0\x01\0\0", 4));  // blocks, high half
    askAt(2);
    START_ON(path("ext.img"));
    EXPECT_EQ(valueOf("File system:").substr(0, 5), "ext4,") << scripted::dumpScreen();
}

}  // namespace
