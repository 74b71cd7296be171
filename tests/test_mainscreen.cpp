// The main screen of Read mode: row 2 with the name, the status text and
// the marks, the position bar, the key bar and the colour scheme.
#include <functional>
#include <utility>
#include <vector>

#include "screen/screen.h"
#include "tests/readmode.h"

namespace {

constexpr uint8_t darkShade = 178;
constexpr uint8_t lightShade = 176;

class MainScreenTest : public ReadModeTest {
protected:
    // Draws the frame and status line for a position, without a source.
    void drawStatusFor(std::string_view name, int64_t current, int64_t last, bool hex)
    {
        drawWithoutSource([&] {
            state.sourceName = std::string(name);
            state.currentSector = current;
            state.lastSector = last;
            state.hexNumbers = hex;
            drawMainFrame();
            drawStatusLine();
        });
    }

    // Rows 2 to 2 + dark are dark in the heading colour, the rest light.
    void expectPositionBar(int dark)
    {
        for (int r = 2; r <= 24; ++r) {
            const bool isDark = r <= 2 + dark;
            EXPECT_EQ(scripted::cellChar(r, 1), isDark ? darkShade : lightShade) << "row " << r;
            EXPECT_EQ(attr(r, 1), isDark ? deliveredColors[2] : deliveredColors[3]) << "row " << r;
        }
    }
};

TEST_F(MainScreenTest, SectorZeroOf2879InDecimalThenHex)
{
    START_ON(makeSized("disk.img", 2879 * 512 + 100));
    const std::string title = "[ Bexlor " BEXLOR_VERSION " ]";
    EXPECT_ROW(1,
               glyphs("\xC9" + std::string(31, '\xCD') + title + std::string(78 - 31 - title.size(), '\xCD') + "\xBB"));
    EXPECT_TEXT_AT(2, 4, " disk.img ");
    EXPECT_TEXT_AT(2, 27, "Sector:     0 of  2879          Mode: Read (TOF)");
    EXPECT_EQ(attr(2, 4), deliveredColors[0]);
    EXPECT_EQ(attr(2, 27), deliveredColors[1]);  // label
    EXPECT_EQ(attr(2, 39), deliveredColors[0]);  // number
    EXPECT_EQ(attr(2, 40), deliveredColors[1]);  // " of "
    EXPECT_EQ(attr(2, 64), deliveredColors[0]);  // " Read "
    EXPECT_EQ(attr(2, 70), deliveredColors[1]);  // "("
    EXPECT_EQ(attr(2, 71), deliveredColors[0]);  // "TOF"
    expectPositionBar(0);

    scripted::reset();
    press({keyShiftF7});
    START_ON(makeSized("disk.img", 2879 * 512 + 100));
    EXPECT_TEXT_AT(2, 27, "Sector:  0000 of  0B3F          Mode: Read (TOF)");
}

TEST_F(MainScreenTest, EndMarksFollowTheSector)
{
    const std::string file = makeSized("disk.img", 2879 * 512 + 100);
    press({keyEnd});
    START_ON(file);
    EXPECT_TEXT_AT(2, 27, "Sector:  2879 of  2879          Mode: Read (EOF)");
    EXPECT_EQ(attr(2, 71), deliveredColors[0]);
    expectPositionBar(22);

    scripted::reset();
    press({keyPgDn});
    START_ON(file);
    EXPECT_TEXT_AT(2, 27, "Sector:     1 of  2879          Mode: Read      ");
    expectPositionBar(0);
}

TEST_F(MainScreenTest, OneSectorSourceShowsTopOfFileAndAFullBar)
{
    START_ON(makeFile("small.bin", std::string(100, 'x')));
    EXPECT_TEXT_AT(2, 27, "Sector:     0 of     0          Mode: Read (TOF)");
    expectPositionBar(22);
}

TEST_F(MainScreenTest, PositionBarIsExactOnLargeSources)
{
    drawStatusFor("disk.img", 1439, 2879, false);
    expectPositionBar(11);
    // 22 x 2097152 passes 32 bits; one sector before the last is not yet full.
    drawStatusFor("disk.img", 2097151, 2097152, false);
    expectPositionBar(21);
}

// A 1 GiB source: numbers past 65535 are shown whole, taking blanks from
// before "Mode:", which keeps its place.
TEST_F(MainScreenTest, LargeSectorNumbersAreShownWhole)
{
    press({keyEnd});
    START_ON(makeSized("big.img", uintmax_t{2097152} * 512));
    EXPECT_TEXT_AT(2, 27, "Sector: 2097152 of 2097152      Mode: Read (EOF)");

    drawStatusFor("big.img", 70000, 2097152, false);
    EXPECT_TEXT_AT(2, 27, "Sector: 70000 of 2097152        Mode: Read      ");
    EXPECT_EQ(attr(2, 35), deliveredColors[0]);
    EXPECT_EQ(attr(2, 44), deliveredColors[0]);
    drawStatusFor("big.img", 70000, 2097152, true);
    EXPECT_TEXT_AT(2, 27, "Sector:  11170 of  200000       Mode: Read      ");
}

// Numbers too wide even for the blanks start the text further left; when
// they shrink again the name and the background come back.
TEST_F(MainScreenTest, VeryWideNumbersStartFurtherLeftAndShrinkCleanly)
{
    drawWithoutSource([] {
        state.sourceName = "disk.img";
        state.currentSector = state.lastSector = INT64_C(1000000000000000);
        drawMainFrame();
        drawStatusLine();
    });
    EXPECT_TEXT_AT(2, 14, "Sector: 1000000000000000 of 1000000000000000 Mode: Read (EOF)");

    scripted::runCode([] {
        state.currentSector = 0;
        state.lastSector = 2879;
        drawStatusLine();
    });
    EXPECT_TEXT_AT(2, 2, "   disk.img              Sector:     0 of  2879          Mode: Read (TOF)");
    EXPECT_EQ(attr(2, 14), deliveredColors[1]);
}

// Sources of 5 TB and more have sector numbers of 11 digits and more: the
// name is shortened so that it never runs into the status text.
TEST_F(MainScreenTest, TheNameGivesWayToWideSectorNumbers)
{
    struct Case {
        int64_t sector;
        const char* row2;  // from column 2
    };
    const Case cases[] = {
        {INT64_C(9999999999), "   twenty-characters-20 Sector: 9999999999 of 9999999999 Mode: Read (EOF)"},
        {INT64_C(99999999999), "   twenty-characters~ Sector: 99999999999 of 99999999999 Mode: Read (EOF)"},
        {INT64_C(1000000000000000), "   twenty-~ Sector: 1000000000000000 of 1000000000000000 Mode: Read (EOF)"},
    };
    for (const Case& c : cases) {
        drawWithoutSource([&] {
            state.sourceName = "twenty-characters-20";
            state.currentSector = state.lastSector = c.sector;
            drawMainFrame();
            drawStatusLine();
        });
        EXPECT_TEXT_AT(2, 2, c.row2);
    }
}

TEST_F(MainScreenTest, DisplayNameKeepsShortNamesAndShowsTheLastPartOfLongOnes)
{
    struct Case {
        const char* name;
        const char* shown;
    };
    constexpr Case cases[] = {
        {"A:", "A:"},
        {"twenty-characters.ab", "twenty-characters.ab"},
        {"/data/reports/SALES1990.DAT", "SALES1990.DAT"},
        {"/data/reports/archive/", ""},
        {"a-name-without-any-slash-at-all", "a-name-without-any-~"},
        {"/srv/a-very-long-file-name-of-a-disk-image.img", "a-very-long-file-na~"},
        // Characters count, not bytes; each shows as one code, and only a
        // real "/" parts a name.
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.bin",
         "\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82.bin"},
        {"/d/caf\xC3\xA9-\xE6\x97\xA5\xE6\x9C\xAC.bin", "/d/caf\x82-??.bin"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9-more",
         "\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82~"},
        {"/data/reports-of-\xC0\xAF-24.bin", "reports-of-\xC0\xAF-24.bin"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(displayName(c.name), c.shown) << c.name;
    }
}

TEST_F(MainScreenTest, NameEndingInASlashShowsAsTwoBlanks)
{
    drawStatusFor("/data/reports/archive/", 0, 0, false);
    EXPECT_TEXT_AT(2, 2, std::string(25, ' ') + "Sector:");
    EXPECT_EQ(attr(2, 4), deliveredColors[0]);
    EXPECT_EQ(attr(2, 5), deliveredColors[0]);
    EXPECT_EQ(attr(2, 6), deliveredColors[1]);
}

TEST_F(MainScreenTest, RecoveryMarkFollowsTheRecoveryFile)
{
    for (bool open : {true, false}) {
        drawWithoutSource([open] {
            state.recoveryOpen = open;
            drawMainFrame();
        });
        EXPECT_TEXT_AT(2, 76, open ? "[S]" : "   ");
        EXPECT_EQ(attr(2, 76), open ? deliveredColors[1] : deliveredColors[0]);
        EXPECT_EQ(attr(2, 77), deliveredColors[0]);
    }
}

// A scan draws the status line for every sector, storing only the cells
// that change. Each step's page must equal a drawing made whole, which a
// cell spoilt under " Read " forces.
TEST_F(MainScreenTest, EachDrawingLeavesWhatAWholeDrawingWould)
{
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"next sector", [] { state.currentSector = 6; }},
        {"top of file", [] { state.currentSector = 0; }},
        {"last sector", [] { state.currentSector = 2879; }},
        {"bar moves", [] { state.currentSector = 1500; }},
        {"larger source",
         [] {
             state.lastSector = 199999;
             state.currentSector = 99999;
         }},
        {"number widens", [] { state.currentSector = 100000; }},
        {"hex numbers", [] { state.hexNumbers = true; }},
        {"other name", [] { state.sourceName = "other.img"; }},
        {"other colour",
         [] {
             state.colorScheme[colorFileName] = 0x4E;
             state.colorSwitch[colorFileName][1] = '\x4E';
         }},
        {"row 2 written over", [] { writeText(2, 30, 0x07, "Read Error!"); }},
        {"bar written over", [] { fillBox(10, 1, 3, 1, 0x07, 'x'); }},
        {"number shrinks",
         [] {
             state.hexNumbers = false;
             state.currentSector = 7;
         }},
    };
    using Cells = std::vector<std::pair<uint8_t, uint8_t>>;
    const auto statusCells = [] {
        Cells cells;
        for (int c = 1; c <= 80; ++c) {
            cells.emplace_back(scripted::cellChar(2, c), scripted::cellAttr(2, c));
        }
        for (int r = 3; r <= 24; ++r) {
            cells.emplace_back(scripted::cellChar(r, 1), scripted::cellAttr(r, 1));
        }
        return cells;
    };
    drawWithoutSource([&] {
        state.sourceName = "disk.img";
        state.currentSector = 5;
        state.lastSector = 2879;
        drawMainFrame();
        drawStatusLine();
        for (const Step& step : steps) {
            step.change();
            drawStatusLine();
            const Cells drawn = statusCells();
            writeText(2, 65, 0x07, "#");
            drawStatusLine();
            EXPECT_EQ(drawn, statusCells()) << step.what;
        }
    });
}

TEST_F(MainScreenTest, KeyBarNamesTheKeys)
{
    drawStatusFor("disk.img", 0, 0, false);
    scripted::runCode([] { drawReadKeyBar(); });
    EXPECT_TEXT_AT(25, 3, glyphs(" F1:Save F2:Write F3:Edit F4:Seek F5:New F6:\x10Hex F7:ASCII F8:\x10Text F10:Help "));
    EXPECT_EQ(attr(25, 4), deliveredColors[0]);   // "F1"
    EXPECT_EQ(attr(25, 6), deliveredColors[1]);   // ":Save "
    EXPECT_EQ(attr(25, 78), deliveredColors[1]);  // the last blank
}

// The border register takes colour 6 of the scheme: the configured one in
// colour, 0 in monochrome; the text mode follows.
TEST_F(MainScreenTest, ColorSchemeSetsModeAndBorder)
{
    scripted::runCode([] {
        loadStartupSettings();
        buildColorScheme(true);
    });
    EXPECT_EQ(scripted::colorSelect(), deliveredColors[6]);
    EXPECT_EQ(state.colorScheme, deliveredColors);
    EXPECT_EQ(state.colorSwitch[3], std::string("\xFF") + static_cast<char>(deliveredColors[3]));
    EXPECT_EQ(biosVideoMode(), 3);
    scripted::runCode([] { buildColorScheme(false); });
    EXPECT_EQ(scripted::colorSelect(), 0);
    EXPECT_EQ(state.colorScheme, monochromeScheme);
    EXPECT_EQ(biosVideoMode(), 2);
}

}  // namespace
