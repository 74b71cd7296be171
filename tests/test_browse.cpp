// The directory browser behind the source prompt's empty entry: the pages
// and columns of names, the moves and their refusals, the path carried
// over between uses, and the real name given back for the one picked.
#include <filesystem>
#include <fstream>

#include "core/names.h"
#include "open/browse.h"
#include "tests/readmode.h"

namespace {

constexpr uint16_t refusalFrequency = 1000;
constexpr uint64_t refusalMs = 60;

class BrowseTest : public ReadModeTest {
protected:
    void SetUp() override
    {
        ReadModeTest::SetUp();
        scripted::setCurrentDirectory(directory);
    }

    void makeNames(int count, const char* format)
    {
        char name[64];
        for (int i = 1; i <= count; ++i) {
            std::snprintf(name, sizeof name, format, i);
            std::ofstream(path(name)).put('x');
        }
    }

    // The program started without a source: the empty entry, the offered
    // directory accepted, then the keys given, until they run dry.
    static void browse(const std::vector<uint16_t>& keys)
    {
        press({keyEnter, keyEnter});
        for (uint16_t key : keys) {
            press({key});
        }
        START_ON();
    }

    // Refusals in a row sound as one tone: counted by their length.
    static uint64_t refusals()
    {
        uint64_t sounded = 0;
        for (const scripted::Tone& tone : scripted::tones()) {
            sounded += tone.frequency == refusalFrequency ? tone.stopMs - tone.startMs : 0;
        }
        return sounded / refusalMs;
    }

    static bool highlighted(int r, int c) { return attr(r, c) == state.colorScheme[colorEditCursor]; }
};

TEST(DirDisplayName, DotsLineUpAndLongNamesAreCut)
{
    struct Case {
        const char* name;
        const char* shown;
    };
    // clang-format off
    constexpr Case cases[] = {
        {"README.TXT", "README  .TXT"},
        {"a.c", "a       .c"},
        {"12345678.abc", "12345678.abc"},
        {"noext", "noext"},
        {"notes.markdown", "notes.markdown"},
        {"archive.tar.gz", "archive.tar.gz"},
        {"123456789.txt", "123456789.txt"},
        {"a-very-long-file-name.data", "a-very-long-f~"},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(dirDisplayName(c.name), c.shown) << c.name;
    }
}

// Five names make one page of two rows: columns of 2, 2 and 1.
TEST_F(BrowseTest, FiveNamesMoveThroughColumnsOfTwoTwoAndOne)
{
    struct Case {
        std::vector<uint16_t> keys;
        int row;
        int column;
        uint64_t refused;
    };
    const Case cases[] = {
        {{}, 7, 11, 0},
        {{keyRight, keyRight}, 7, 41, 0},
        {{keyDown, keyRight}, 8, 26, 0},
        {{keyDown, keyRight, keyRight}, 8, 26, 1},
        {{keyDown, keyDown, keyDown, keyDown, keyDown}, 7, 41, 1},
        {{keyRight, keyUp}, 8, 11, 0},
        {{keyUp, keyLeft, keyPgUp, keyPgDn, 'x'}, 7, 11, 5},
    };
    makeNames(5, "f%d.bin");
    for (const Case& c : cases) {
        scripted::reset();
        scripted::setCurrentDirectory(directory);
        browse(c.keys);
        EXPECT_TRUE(highlighted(c.row, c.column)) << scripted::dumpScreen();
        EXPECT_EQ(refusals(), c.refused);
    }
    EXPECT_TEXT_AT(7, 11, "f1      .bin   f3      .bin   f5      .bin");
    EXPECT_TEXT_AT(8, 11, "f2      .bin   f4      .bin");
    EXPECT_EQ(scripted::cellChar(10, 8), 0xC8) << "two rows of names and a blank one";
    // The whole pattern where it fits (a long temporary folder shortens it).
    EXPECT_TEXT_AT(5, 9, "[ Directory of " + fitNameEnd(directory + "/*.*", 45) + " ]");
}

TEST_F(BrowseTest, SixtyOneNamesMakeTwoPagesWithTheHint)
{
    makeNames(61, "n%02d");
    browse({});
    EXPECT_TEXT_AT(23, 29, "[ PgUp/PgDn for More ]");
    EXPECT_EQ(attr(23, 31), state.colorScheme[colorOddBytes]);
    EXPECT_TEXT_AT(21, 56, "n60");
    EXPECT_TEXT_AT(7, 11, "n01");

    scripted::reset();
    scripted::setCurrentDirectory(directory);
    browse({keyPgDn, keyUp, keyDown, keyPgDn});
    EXPECT_TEXT_AT(7, 11, "n61");
    EXPECT_TRUE(highlighted(7, 11));
    EXPECT_TEXT_AT(7, 26, "   ");
    EXPECT_TEXT_AT(8, 11, "   ");
    EXPECT_EQ(refusals(), 3u) << "Up on the page's first entry, Down on the last entry, PgDn on the last page";

    scripted::reset();
    scripted::setCurrentDirectory(directory);
    browse({keyPgDn, keyPgUp, keyDown});
    EXPECT_TEXT_AT(8, 11, "n02");
    EXPECT_TRUE(highlighted(8, 11));
    EXPECT_EQ(refusals(), 0u);
}

// A page turn clears every cell the names of the page before used, up to
// the last of the 14 columns the fourth column's long names take.
TEST_F(BrowseTest, APageTurnLeavesNothingOfThePageBefore)
{
    makeNames(75, "a-long-file-name-%02d.bin");
    browse({});
    EXPECT_TEXT_AT(7, 56, "a-long-file-n~");

    scripted::reset();
    scripted::setCurrentDirectory(directory);
    browse({keyPgDn});
    EXPECT_TEXT_AT(7, 11, "a-long-file-n~");
    for (int r = 7; r <= 21; ++r) {
        EXPECT_TEXT_AT(r, 26, std::string(44, ' '));
    }
}

// Names the list cuts cannot be told apart there: the highlighted one is
// shown whole on the blank row below the names, in the title's colour,
// inside the window and clear of the hint on its bottom edge.
TEST_F(BrowseTest, TheHighlightedNameCutInTheListIsShownWholeBelowIt)
{
    makeFile("backup-2024-01-01.img", "1");
    makeFile("backup-2024-01-02.img", "2");
    makeFile("short.img", "s");
    makeFile("\xC3\xA9\xC3\xA9\xC3\xA9-2024-1.img", "e");  // 14 characters in 17 bytes: not cut
    struct Case {
        std::vector<uint16_t> keys;
        std::string whole;  // row 8 from column 11, the list being one row
    };
    const Case cases[] = {
        {{}, "backup-2024-01-01.img"},
        {{keyRight}, "backup-2024-01-02.img"},
        {{keyRight, keyRight}, ""},
        {{keyRight, keyRight, keyRight}, ""},
        {{keyRight, keyRight, keyRight, keyLeft, keyLeft}, "backup-2024-01-02.img"},
    };
    for (const Case& c : cases) {
        scripted::reset();
        scripted::setCurrentDirectory(directory);
        browse(c.keys);
        EXPECT_TEXT_AT(7, 11, "backup-2024-0~ backup-2024-0~ short   .img   ééé-2024-1.img");
        EXPECT_TEXT_AT(8, 10, " " + c.whole + std::string(59 - c.whole.size(), ' ') + " ");
        EXPECT_EQ(attr(8, 11), state.colorScheme[colorOddBytes]);
        EXPECT_EQ(scripted::cellChar(9, 8), 0xC8) << "the window's bottom edge below it";
    }
}

// With the hint on the bottom edge, the row above it holds the name; a
// name longer than the row shows its end, which the list does not.
TEST_F(BrowseTest, TheWholeNameRowKeepsOffTheHint)
{
    makeNames(75, "a-long-file-name-%02d.bin");
    const std::string longest = std::string(70, 'x') + "-end.bin";
    makeFile(longest, "x");
    browse({});
    EXPECT_TEXT_AT(22, 11, "a-long-file-name-01.bin ");
    EXPECT_TEXT_AT(23, 29, "[ PgUp/PgDn for More ]");

    scripted::reset();
    scripted::setCurrentDirectory(directory);
    browse({keyPgDn});
    EXPECT_TEXT_AT(22, 11, "a-long-file-name-61.bin ");

    scripted::reset();
    scripted::setCurrentDirectory(directory);
    browse({keyPgDn, keyRight});
    EXPECT_TEXT_AT(7, 26, "xxxxxxxxxxxxx~");
    EXPECT_TEXT_AT(22, 10, " ~" + longest.substr(longest.size() - 58) + " ");
    EXPECT_TEXT_AT(23, 29, "[ PgUp/PgDn for More ]");
}

// The list shows a picture of each name; Enter opens the real one.
TEST_F(BrowseTest, PickedNamesOpenByTheirFullName)
{
    const std::string longName = "a-very-long-file-name.data";
    makeFile(longName, std::string(1024, 'L'));
    makeFile("noext", std::string(512, 'N'));
    browse({});
    EXPECT_TEXT_AT(7, 11, "a-very-long-f~ noext");

    struct Case {
        std::vector<uint16_t> keys;
        std::string name;
        int64_t lastSector;
    };
    const Case cases[] = {{{keyEnter}, longName, 2}, {{keyRight, keyEnter}, "noext", 1}};
    for (const Case& c : cases) {
        scripted::reset();
        scripted::setCurrentDirectory(directory);
        browse(c.keys);
        EXPECT_EQ(state.sourceName, directory + "/" + c.name);
        EXPECT_EQ(state.lastSector, c.lastSector);
        EXPECT_TEXT_AT(2, 59, "Mode: Read");
        EXPECT_EQ(state.directoryPath, directory + "/");
    }
}

// A pattern lists the current directory's matches and gives a bare name.
TEST_F(BrowseTest, PatternGivesABareName)
{
    makeFile("A.TXT", "text");
    makeFile("b.bin", "bin");
    makeFile("c.txt", "lower case: another name");
    press({keyEnter});
    type("*.TXT");
    press({keyEnter, keyEnter});
    START_ON();
    EXPECT_EQ(state.sourceName, "A.TXT");
    EXPECT_EQ(state.directoryPath, "");
    EXPECT_TEXT_AT(2, 59, "Mode: Read");
}

TEST_F(BrowseTest, EscReturnsToThePromptWithAnEmptyField)
{
    makeNames(3, "f%d");
    browse({keyEsc});
    EXPECT_TEXT_AT(9, 6, "Enter file/disk (Esc:exit CR:dir):");
    EXPECT_EQ(state.sourceName, "");
    EXPECT_EQ(scripted::cellChar(9, 40), 0xF9);
    EXPECT_EQ(state.slotDepth, 1) << "only the prompt's Editing Keys window is open";
}

// A path without "/" names a file in its parent; a directory is no file,
// so nothing is listed, and the next use offers it with "/" added.
TEST_F(BrowseTest, PathWithoutSlashIsCarriedOverWithOne)
{
    std::filesystem::create_directory(path("sub"));
    makeFile("sub/inside.bin", "x");
    press({keyEnter});
    type(path("sub"));
    press({keyEnter, keyEnter});
    START_ON();
    EXPECT_EQ(state.dirPattern, path("sub") + "/");
    EXPECT_EQ(state.slotDepth, 2) << "the Directory window and its field";

    scripted::reset();
    scripted::setCurrentDirectory(directory);
    press({keyEnter});
    type(path("sub"));
    press({keyEnter, keyEnter, keyEnter});
    START_ON();
    EXPECT_TEXT_AT(7, 11, "inside  .bin");
}

// A name picked from a folder whose path is long opens whole: the list
// and the title shorten it, what is opened never is.
TEST_F(BrowseTest, ALongNamePickedOpensWhole)
{
    const std::string folder = longPath(300, 'd');
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string name = std::string(200, 'f') + ".bin";
    makeFile(folder.substr(directory.size() + 1) + "/" + name, std::string(600, 'L'));
    press({keyEnter});
    type(folder + "/");
    press({keyEnter, keyEnter});
    START_ON();
    EXPECT_EQ(state.sourceName, folder + "/" + name);
    EXPECT_TEXT_AT(3, 4, "4C4C");
    EXPECT_TEXT_AT(2, 4, " fffffffffffffffffff~ ");
}

// 4095 bytes with "/" or "*.*" past them would list another directory.
TEST_F(BrowseTest, OverlongPathsAreNeverCut)
{
    const std::string typed = directory + "/" + std::string(maxNameLength - directory.size() - 2, 'e') + "/";
    ASSERT_EQ(typed.size(), maxNameLength);
    scripted::snapshotAt(1500);
    press({keyEnter});
    type(typed);
    press({keyEnter});
    START_ON();
    ASSERT_TRUE(scripted::viewSnapshot(0));
    EXPECT_TEXT_AT(12, 20, "Path longer than 4095 bytes:  try again!");
    ASSERT_TRUE(scripted::viewSnapshot(-1));
    EXPECT_TEXT_AT(9, 6, "Enter file/disk");

    // A current directory whose listing ("/*.*" added) would not fit in
    // 4095 bytes is offered as "./", and still lists its files.
    struct Case {
        std::size_t length;
        bool offeredWhole;
    };
    constexpr Case cases[] = {{4091, true}, {4092, false}, {4095, false}};
    for (const Case& c : cases) {
        const std::string deep = longPath(c.length, 'd');
        ASSERT_EQ(deep.size(), c.length);
        ASSERT_TRUE(std::filesystem::create_directory(deep));
        scripted::reset();
        scripted::setCurrentDirectory(deep);
        std::ofstream("deep.bin").put('x');
        press({keyEnter, keyEnter});
        START_ON();
        EXPECT_EQ(state.dirPattern, c.offeredWhole ? deep + "/*.*" : "./*.*") << c.length;
        EXPECT_TEXT_AT(7, 11, "deep    .bin");
    }
    scripted::setCurrentDirectory(directory);
}

// Counts and positions are full width: 40,000 names page to the last.
TEST_F(BrowseTest, FortyThousandNamesPageToTheLast)
{
    makeNames(40000, "%05d");
    press({keyEnter, keyEnter});
    for (int i = 0; i < 666; ++i) {
        press({keyPgDn});
    }
    press({keyPgDn, keyRight, keyRight, keyRight});
    START_ON();
    EXPECT_EQ(refusals(), 2u) << "PgDn past the last page, Right past the last column";
    EXPECT_TEXT_AT(7, 11, "39961");
    EXPECT_TEXT_AT(16, 41, "40000");
    EXPECT_TRUE(highlighted(7, 41));
    EXPECT_TEXT_AT(7, 56, "     ");
}

}  // namespace
