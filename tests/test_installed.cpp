// An installed program's settings: the user's settings file read over the
// record built into the program, made by a Permanent update (its folders
// too) the same safe way the program file is replaced, and the program
// file never written. Also where that file is and when a program counts
// as installed.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "config/store.h"
#include "platform/common/installed.h"
#include "tests/programfile.h"
#include "tests/readmode.h"

namespace {

std::string withSettings(const StoredSettings& settings)
{
    SettingsRecord record = builtInRecord();
    settingsToRecord(settings, record.data());
    return std::string(record.begin(), record.end());
}

StoredSettings deliveredSettings() { return settingsFromRecord(settingsRecord.data()); }

mode_t modeOf(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

class InstalledTest : public ReadModeTest {
protected:
    void prepare() override
    {
        program = makeFile("bexlor", programFileBytes());
        chmod(program.c_str(), 0555);
        scripted::setProgramFile(program);
        std::filesystem::create_directory(path("home"));
        settingsFolder = path("home/.config/bexlor");
        settingsFile = settingsFolder + "/settings";
        scripted::installProgram(settingsFile);
    }

    std::string makeSettingsFile(std::string_view bytes, mode_t mode)
    {
        std::filesystem::create_directories(settingsFolder);
        const std::string full = makeFile("home/.config/bexlor/settings", bytes);
        chmod(full.c_str(), mode);
        return full;
    }

    std::vector<std::string> settingsFolderNames() const
    {
        std::vector<std::string> names;
        std::error_code missing;
        for (const auto& entry : std::filesystem::directory_iterator(settingsFolder, missing))
            names.push_back(entry.path().filename().string());
        return names;
    }

    std::string numbered(int sectors)
    {
        return makeFile("numbered.bin", static_cast<std::size_t>(sectors) * 512,
                        [](std::size_t i) { return static_cast<uint8_t>(i / 512 + 1); });
    }

    std::string program;
    std::string settingsFolder;
    std::string settingsFile;
};

// P makes ~/.config/bexlor/settings (the folders 0700, the file 0600): the
// record built into the program with the new values. The program file is
// not touched, the next start of the installed program uses the file, and
// a build run from elsewhere does not.
TEST_F(InstalledTest, PermanentMakesTheUserFileAndTheNextStartUsesIt)
{
    press({keyDown});
    type("Y");
    press({keyEsc});
    type("p");
    EXPECT_ENDED(runProgramWith({"/I"}), 0);
    StoredSettings wanted = deliveredSettings();
    wanted.hexNumbers = true;
    EXPECT_EQ(readFile(settingsFile), withSettings(wanted));
    EXPECT_EQ(readFile(program), programFileBytes());
    EXPECT_EQ(modeOf(settingsFile), 0600u);
    EXPECT_EQ(modeOf(settingsFolder), 0700u);
    EXPECT_EQ(modeOf(path("home/.config")), 0700u);
    EXPECT_EQ(settingsFolderNames(), std::vector<std::string>{"settings"});

    const std::string file = numbered(3);
    scripted::reset();
    scripted::setProgramFile(program);
    scripted::installProgram(settingsFile);
    START_ON(file);
    EXPECT_TEXT_AT(2, 27, "Sector:  0000 of  0003");

    scripted::reset();
    scripted::setProgramFile(program);
    START_ON(file);
    EXPECT_TEXT_AT(2, 27, "Sector:     0 of     3");
}

// The customization screen says where P goes: the user's file for an
// installed program, the program file for any other.
TEST_F(InstalledTest, TheScreenSaysWhereTheSettingsGo)
{
    scripted::installProgram("/home/ann/.config/bexlor/settings");
    const scripted::RunResult installed = runProgramWith({"/I"});
    ASSERT_TRUE(installed.keysRanDry) << installed.failure;
    EXPECT_TEXT_AT(23, 1, "│   Permanent updates go to /home/ann/.config/bexlor/settings   ");

    scripted::reset();
    scripted::setProgramFile(program);
    const scripted::RunResult built = runProgramWith({"/I"});
    ASSERT_TRUE(built.keysRanDry) << built.failure;
    EXPECT_TEXT_AT(23, 5, "Permanent updates go to " + program);

    scripted::reset();
    scripted::installProgram("/home/" + std::string(60, 'u') + "/.config/bexlor/settings");
    const scripted::RunResult longName = runProgramWith({"/I"});
    ASSERT_TRUE(longName.keysRanDry) << longName.failure;
    EXPECT_ROW(23, "│   Permanent updates go to ~" + std::string(26, 'u') + "/.config/bexlor/settings│");
}

// A settings file that is there is read at start and on the screen, and P
// replaces it whole, keeping its mode, with nothing left beside it.
TEST_F(InstalledTest, AnExistingFileIsReadAndReplacedKeepingItsMode)
{
    StoredSettings stored = deliveredSettings();
    stored.noConfirm = true;
    makeSettingsFile(withSettings(stored), 0640);
    const std::string file = numbered(3);
    press({keyF9});
    EXPECT_ENDED(runProgramWith({file}), 0);  // no exit prompt

    scripted::reset();
    scripted::setProgramFile(program);
    scripted::installProgram(settingsFile);
    press({keyF3, keyEsc});
    type("P");
    EXPECT_ENDED(runProgramWith({"/I"}), 0);
    stored.colors = monochromeScheme;
    EXPECT_EQ(readFile(settingsFile), withSettings(stored));
    EXPECT_EQ(modeOf(settingsFile), 0640u);
    EXPECT_EQ(settingsFolderNames(), std::vector<std::string>{"settings"});
    EXPECT_EQ(readFile(program), programFileBytes());
}

// A file without the settings marker (or too short to hold a record) is
// never taken for settings and never written: the start uses the
// delivered values, the screen says the file cannot be read.
TEST_F(InstalledTest, AFileThatHoldsNoSettingsIsPassedOverAndKept)
{
    StoredSettings hex = deliveredSettings();
    hex.hexNumbers = true;
    std::string unmarked = withSettings(hex);
    unmarked[stretchOffset + 1] = 'd';
    for (const std::string& bytes : {unmarked, std::string("hexNumbers=1\n")}) {
        nextCase();
        makeSettingsFile(bytes, 0600);
        const std::string file = numbered(3);
        press({keyCtrlZ});
        scripted::snapshotAt(2000);
        START_ON(file);
        ASSERT_TRUE(scripted::viewSnapshot(0));
        EXPECT_NE(row(12).find("The settings file's settings cannot be read."), std::string::npos)
            << scripted::dumpScreen();
        EXPECT_TRUE(scripted::viewSnapshot(-1));
        EXPECT_TEXT_AT(2, 27, "Sector:     0 of     3");
        EXPECT_EQ(readFile(settingsFile), bytes);
    }
}

// Without a home folder the settings cannot be kept: the screen says so
// and P applies them for this run only.
TEST_F(InstalledTest, WithoutAHomeFolderTheSettingsServeThisRunOnly)
{
    scripted::installProgram("");
    const std::string file = numbered(3);
    press({keyCtrlZ, keyDown});
    type("Y");
    press({keyEsc});
    type("P");
    scripted::snapshotAt(2000);
    START_ON(file);
    ASSERT_TRUE(scripted::viewSnapshot(0));
    EXPECT_TEXT_AT(23, 5, "No home folder: updates apply for this run only.");
    EXPECT_NE(row(12).find("Not saved (no home folder):  the new values apply for this run only."), std::string::npos)
        << scripted::dumpScreen();
    EXPECT_TRUE(scripted::viewSnapshot(-1));
    EXPECT_TEXT_AT(2, 27, "Sector:  0000 of  0003");
    EXPECT_EQ(readFile(program), programFileBytes());
}

// Every call of making the file failed in turn, plain or after a short
// transfer, with and without unnamed files: the result is the whole file
// or none, nothing is left beside it, and the program file is untouched.
TEST_F(InstalledTest, MakingTheFileSurvivesEveryFailedCall)
{
    StoredSettings wanted = deliveredSettings();
    wanted.colors = monochromeScheme;
    for (const bool unnamed : {true, false}) {
        for (const bool shortFirst : {false, true}) {
            for (int nth = 1;; ++nth) {
                SCOPED_TRACE(std::string(unnamed ? "unnamed copy, " : "named copy, ") +
                             (shortFirst ? "cut short, then failed: call " : "failed: call ") + std::to_string(nth));
                nextCase();
                if (!unnamed) scripted::failCall("create", 1, EOPNOTSUPP);
                const int failing = nth + (shortFirst ? 1 : 0);
                if (shortFirst) scripted::failCall("any", nth, scripted::shortTransfer);
                scripted::failCall("any", failing, nth % 2 == 0 ? ENOSPC : EIO);
                IoResult result = ioOk;
                const scripted::RunResult run =
                    scripted::runCode([&] { result = writeStoredSettings(program, wanted); });
                ASSERT_TRUE(run.returned) << run.failure;
                const bool fired = scripted::callCount("any") >= failing;
                if (result == ioOk) {
                    EXPECT_EQ(readFile(settingsFile), withSettings(wanted));
                    EXPECT_EQ(settingsFolderNames(), std::vector<std::string>{"settings"});
                } else {
                    EXPECT_TRUE(settingsFolderNames().empty());
                }
                EXPECT_EQ(readFile(program), programFileBytes());
                if (!fired) {
                    EXPECT_EQ(result, ioOk);
                    break;
                }
                ASSERT_LT(nth, 200);
            }
        }
    }
}

// The settings file's place from the environment: an absolute
// XDG_CONFIG_HOME, else HOME, else the password entry's home.
TEST(UserSettingsFile, FollowsTheEnvironment)
{
    struct Case {
        const char* configHome;
        const char* home;
        std::string expected;  // empty: under the password entry's home
    };
    const Case cases[] = {
        {"/x/conf", "/home/u", "/x/conf/bexlor/settings"},
        {"/x/conf", nullptr, "/x/conf/bexlor/settings"},
        {nullptr, "/home/u", "/home/u/.config/bexlor/settings"},
        {"", "/home/u", "/home/u/.config/bexlor/settings"},
        {"relative/conf", "/home/u", "/home/u/.config/bexlor/settings"},
        {nullptr, nullptr, ""},
        {nullptr, "relative", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.configHome ? c.configHome : "(unset)") + " " + (c.home ? c.home : "(unset)"));
        const std::string found = posixUserSettingsFile(c.configHome, c.home);
        if (!c.expected.empty()) {
            EXPECT_EQ(found, c.expected);
        } else if (!found.empty()) {
            EXPECT_EQ(found.front(), '/');
            EXPECT_TRUE(found.ends_with("/.config/bexlor/settings")) << found;
        }
    }
}

// Installed means standing in the configured bin folder itself, reached by
// any name; a folder of the same name elsewhere, or none, does not count.
TEST_F(InstalledTest, RunningFromTheBinFolderIsTold)
{
    std::filesystem::create_directories(path("usr/bin"));
    std::filesystem::create_directories(path("stage/usr/bin"));
    std::filesystem::create_directory_symlink(path("usr/bin"), path("bin"));
    struct Case {
        std::string programPath;
        std::string binFolder;
        bool installed;
    };
    const Case cases[] = {
        {path("usr/bin/bexlor"), path("usr/bin"), true},
        {path("usr/bin/bexlor"), path("bin"), true},
        {path("bin/bexlor"), path("usr/bin/"), true},
        {path("stage/usr/bin/bexlor"), path("usr/bin"), false},
        {path("usr/bexlor"), path("usr/bin"), false},
        {path("usr/bin/bexlor"), path("missing/bin"), false},
        {path("usr/bin/bexlor"), "", false},
        {"", path("usr/bin"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.programPath + " in " + c.binFolder);
        EXPECT_EQ(posixRunsFrom(c.programPath, c.binFolder), c.installed);
    }
}

}  // namespace
