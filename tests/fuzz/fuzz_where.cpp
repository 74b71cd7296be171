// Fuzz target: the file map over a damaged disk image. The program on the
// scripted host opens the image as its source and asks "What is here"
// (Ctrl-W) at a row of sectors, which reads the partition table and the
// file systems and builds the index of every file system a sector falls
// in; then "Go to a file" (Ctrl-F) at the root of the file system of the
// image and of partitions 1 to 4, whose runs it lists and follows.
//
// Input: the image, whole (a few hundred KiB at most: a file system cut
// short reads as zeros past the image's end, as a partial copy of a disk
// does).
//
// After each run: the program's keys ran out or it ended (no crash, no
// run the host stopped, the libFuzzer's timeout and memory limit catch a
// loop or a blow-up inside the library), and the image holds its old bytes.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

#include "core/keys.h"
#include "core/state.h"
#include "tests/fuzz/keystream.h"
#include "tests/fuzz/sandbox.h"
#include "where/index.h"

namespace {

using fuzzing::check;

// Sectors where tables and file systems begin, then the image in eighths.
constexpr int64_t startSectors[] = {0, 1, 2, 34, 63, 2048};

std::set<int64_t> sectorsAsked(std::size_t size)
{
    const int64_t last = size == 0 ? 0 : static_cast<int64_t>((size - 1) / sectorSize);
    std::set<int64_t> sectors;
    for (const int64_t sector : startSectors) {
        if (sector <= last) sectors.insert(sector);
    }
    for (int64_t eighth = 1; eighth <= 8; ++eighth) sectors.insert(last * eighth / 8);
    return sectors;
}

void key(KeyCode code) { scripted::pushKey(scripted::wordForKeyCode(code), scripted::atNextRead); }

void typeText(const std::string& text)
{
    for (const char c : text) key(static_cast<uint8_t>(c));
}

// Each window, notice and message takes one key; 'x' is no command, so
// one that none took only clicks.
void pushKeys(std::size_t size)
{
    for (const int64_t sector : sectorsAsked(size)) {
        key(keyF4);
        typeText(std::to_string(sector));
        key(keyEnter);
        key(keyCtrlW);
        key('x');
        key('x');
    }
    for (const char* path : {"/", "1:/", "2:/", "3:/", "4:/"}) {
        key(keyCtrlF);
        typeText(path);
        key(keyEnter);
        key(keyEnter);
        key('x');
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::freshSandbox();
    const std::string image = fuzzing::inSandbox("disk.img");
    const std::string before(reinterpret_cast<const char*>(data), size);
    fuzzing::writeFile(image, before);
    scripted::setCommandLine({image});
    pushKeys(size);
    const scripted::RunResult run = scripted::runProgram();
    check(run.ended || run.keysRanDry, "the run was stopped: " + run.failure);
    check(fuzzing::readFile(image) == before, "the map changed the image");
    forgetSourceMap();
    return 0;
}
