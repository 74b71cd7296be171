// Ctrl-W "What is here" and Ctrl-F "Go to a file" on images of real file
// systems: the bundled sample floppy, and images the tests make with the
// file-system tools (skipped where a tool is missing).
#include <cerrno>
#include <cstdlib>
#include <string>

#include "core/keys.h"
#include "tests/support.h"
#include "where/index.h"
#include "where/where.h"

namespace {

// The window's label and value columns (see where/whatis.cpp).
constexpr int valueColumn = 21;

class WhereTest : public ScriptedTest {
protected:
    // The sample floppy unpacked into the test's directory.
    std::string floppy()
    {
        const std::string image = path("floppy.img");
        const std::string command =
            std::string("gzip -dc '") + BEXLOR_TEST_DATA + "/sample-floppy.img.gz' > '" + image + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return image;
    }

    // The "What is here" window's value for a label, or empty.
    static std::string valueOf(std::string_view label)
    {
        for (int r = 1; r <= 25; ++r) {
            if (scripted::screenText(r, 7, static_cast<int>(label.size())) == label) {
                return trimRight(scripted::screenText(r, valueColumn, 52));
            }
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

// The FAT12 sample: its boot sector, FATs, root directory and a file's
// first sector, named with its path and offset 0.
TEST_F(WhereTest, SampleFloppyStructures)
{
    const std::string image = floppy();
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
        const std::string fresh = floppy();
        askAt(c.sector);
        START_ON(fresh);
        EXPECT_EQ(valueOf("Sector:"), std::to_string(c.sector)) << scripted::dumpScreen();
        EXPECT_EQ(valueOf("File system:"), "FAT12, blocks of 512 bytes; block " + std::to_string(c.sector));
        EXPECT_EQ(valueOf("Block:"), c.block) << scripted::dumpScreen();
        const std::string file = valueOf(c.file == "/" ? "Directory:" : "File:");
        EXPECT_EQ(file, c.file) << scripted::dumpScreen();
        EXPECT_EQ(valueOf("Offset:"), c.offset) << scripted::dumpScreen();
    }
    static_cast<void>(image);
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
