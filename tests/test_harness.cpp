// The test host gives back what a test took: a run stopped with its keys
// dry leaves its files open in the program's state, and the reset between
// runs closes them; no test's temporary directory outlives the run. A fault
// sweep ends at the first run no fault reaches, and one that never would
// fails.
#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/common/posix.h"
#include "platform/platform.h"
#include "tests/readmode.h"

namespace {

// The files this process holds open whose path starts with prefix.
std::vector<std::string> openFilesUnder(const std::string& prefix)
{
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        char target[PATH_MAX];
        const ssize_t length = readlink(entry.path().c_str(), target, sizeof target - 1);
        if (length <= 0) {
            continue;
        }
        const std::string named(target, static_cast<std::size_t>(length));
        if (named.rfind(prefix, 0) == 0) {
            found.push_back(entry.path().filename().string() + " -> " + named);
        }
    }
    return found;
}

using HarnessTest = ReadModeTest;

// Sources opened by whole runs (a file, a file again after F5, a drive),
// a file opened by hand and a drive mapped: all open before the reset,
// none after it.
TEST_F(HarnessTest, ResetClosesEveryFileARunLeftOpen)
{
    const std::string first = makeFile("first.bin", std::string(1024, 'f'));
    const std::string second = makeFile("second.bin", std::string(600, 's'));
    const std::string image = makeFile("drive.img", std::string(4 * 512, 'd'));
    START_ON(first);
    const int firstHandle = state.sourceFile.handle;
    ASSERT_GE(firstHandle, 0);

    scripted::reset();
    press({keyF5});
    type(second);
    press({keyEnter});
    START_ON(first);
    EXPECT_EQ(state.sourceName, second);

    DosFile byHand;
    ASSERT_EQ(dosOpen(first, OpenMode::readOnly, byHand), ioOk);
    ASSERT_EQ(scripted::mapDrive('A', image), 0);
    EXPECT_GE(openFilesUnder(directory + "/").size(), 3u) << "the run's source, the file and the drive";

    scripted::reset();
    EXPECT_EQ(openFilesUnder(directory + "/"), std::vector<std::string>{});
}

// A descriptor the program closed itself, and whose number the system gave
// to another file since, is not closed a second time by the reset.
TEST_F(HarnessTest, ResetLeavesADescriptorReusedOutsideTheProgram)
{
    DosFile file;
    ASSERT_EQ(dosOpen(makeFile("program.bin", "p"), OpenMode::readOnly, file), ioOk);
    const int number = file.handle;
    ASSERT_EQ(close(number), 0);  // behind the seam's back
    const int reused = open(makeFile("other.bin", "o").c_str(), O_RDONLY);
    ASSERT_EQ(reused, number);

    scripted::reset();
    EXPECT_EQ(fcntl(reused, F_GETFD), 0) << "the other file's descriptor is still open";
    close(reused);
}

// Every name of the seam's table, and "any", is a fault the host takes.
TEST_F(HarnessTest, EverySeamOperationCanBeFailedCountedAndWatched)
{
    for (const SeamOperation& operation : seamOperations) {
        const std::string name(operation.name);
        scripted::failCall(name, 1, EIO);
        scripted::beforeCall(name, 1, [] {});
        EXPECT_EQ(scripted::callCount(name), 0) << name;
    }
    scripted::failCall("any", 1, EIO);
    EXPECT_EQ(scripted::callCount("any"), 0);
    EXPECT_EQ(scripted::pendingFaults(), std::size(seamOperations) + 1);
    scripted::clearFaults();
}

using HarnessDeathTest = HarnessTest;

// A misspelt operation names no call: its fault would never fire, and a
// sweep over it would end at once as if it had covered every call. The
// test host stops such a test, naming the name.
TEST_F(HarnessDeathTest, ASweepOverAMisspeltOperationStopsTheTest)
{
    const std::string name = makeFile("swept.bin", std::string(1024, 'x'));
    // Fails the nth call of the operation in turn while a file is opened,
    // read and closed; the runs in which a fault fired.
    const auto sweep = [&name](const std::string& operation) {
        int faulted = 0;
        for (int nth = 1;; ++nth) {
            scripted::failCall(operation, nth, EIO);
            DosFile file;
            uint8_t buffer[512];
            uint32_t got = 0;
            if (dosOpen(name, OpenMode::readOnly, file) == ioOk) {
                (void)dosRead(file, buffer, sizeof buffer, got);
                (void)dosClose(file);
            }
            const bool fired = scripted::pendingFaults() == 0;
            scripted::clearFaults();
            if (!fired) return faulted;
            ++faulted;
        }
    };
    EXPECT_GE(sweep("read"), 1);
    EXPECT_DEATH(sweep("reads"), "scripted::failCall: \"reads\" is no seam operation");
    EXPECT_DEATH((void)scripted::callCount("reads"), "scripted::callCount: \"reads\" is no seam operation");
    EXPECT_DEATH(scripted::beforeCall("any", 1, [] {}), "scripted::beforeCall: \"any\" is no seam operation");
}

// A sweep ends with the first run its fault does not reach: here the one
// after the last call that opening and closing a file make.
TEST_F(HarnessTest, AFaultSweepEndsAtTheFirstRunNoFaultReaches)
{
    const std::string name = makeFile("swept.bin", "s");
    const auto openAndClose = [&] {
        DosFile file;
        if (dosOpen(name, OpenMode::readOnly, file) == ioOk) (void)dosClose(file);
    };
    const int before = scripted::callCount("any");
    openAndClose();
    const int calls = scripted::callCount("any") - before;
    ASSERT_GT(calls, 1);
    int failed = 0;
    const int runs = sweepFaults([&](FaultRun& fault) {
        scripted::failCall("any", fault.nth, EIO);
        openAndClose();
        failed += faultsFired(fault) ? 1 : 0;
    });
    EXPECT_EQ(runs, calls + 1);
    EXPECT_EQ(failed, calls);
}

// A sweep that goes on firing faults never ends: it stops at its bound and
// fails, instead of passing or hanging.
TEST_F(HarnessTest, AFaultSweepThatNeverEndsFailsLoudly)
{
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(sweepFaults([](FaultRun&) {}), sweepBound), "it never ends");
}

// A confined run opens, makes, renames and removes files in its folder
// only: anywhere else (a name that leads out by "..", or through a link)
// the call fails as access denied and the file system is untouched; each
// change let through is logged with the file it changes.
TEST_F(HarnessTest, AConfinedRunKeepsItsFilesInItsFolder)
{
    const std::string inside = path("inside");
    std::filesystem::create_directory(inside);
    const std::string outsideFile = makeFile("outside.bin", "old");
    std::filesystem::create_symlink(outsideFile, inside + "/link");
    scripted::confineFiles(inside);

    DosFile file;
    EXPECT_EQ(dosCreate(inside + "/made.bin", file), ioOk);
    (void)dosClose(file);
    for (const std::string& name : {outsideFile, inside + "/../outside.bin", inside + "/link"}) {
        EXPECT_EQ(dosOpen(name, OpenMode::readOnly, file), ioAccessDenied) << name;
        EXPECT_EQ(dosCreate(name, file), ioAccessDenied) << name;
    }
    EXPECT_EQ(dosCreate(path("new.bin"), file), ioAccessDenied);
    EXPECT_EQ(readFile(outsideFile), "old");
    EXPECT_FALSE(std::filesystem::exists(path("new.bin")));
    const std::vector<scripted::WriteTarget> log = scripted::writeTargets();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].operation, "create");
    EXPECT_EQ(log[0].file, std::filesystem::canonical(inside).string() + "/made.bin");

    scripted::reset();
    EXPECT_EQ(dosOpen(outsideFile, OpenMode::readOnly, file), ioOk) << "the reset ends the confinement";
    (void)dosClose(file);
}

// At the end of the run: no temporary directory of this run's tests is
// left, and no file under one of them is still open.
class LeftoverCheck : public ::testing::Environment {
public:
    void TearDown() override
    {
        for (const std::string& made : madeDirectories()) {
            EXPECT_FALSE(std::filesystem::exists(made)) << "left behind: " << made;
            EXPECT_EQ(openFilesUnder(made + "/"), std::vector<std::string>{}) << "still open under " << made;
        }
    }
};

[[maybe_unused]] ::testing::Environment* const leftoverCheck = ::testing::AddGlobalTestEnvironment(new LeftoverCheck);

}  // namespace
