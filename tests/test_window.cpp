// Screen slots, frames and windows on the scripted host.
#include <gtest/gtest.h>

#include <string>

#include "platform/scripted/scripted.h"
#include "screen/screen.h"
#include "screen/window.h"

namespace {

// Each test draws on a scripted 80 by 25 text screen and then reads back characters, attributes,
// cursor and console settings cell by cell. The fixture gives it a reset host and fresh program
// state, and initialises the screen last; a test that switches the video mode must call initScreen
// again. Most checks compare the page with a copy taken earlier, over a background pattern, so
// that a cell wrongly changed or wrongly restored shows up. The tests go from single frames and
// their shadows through the opening animation to nested windows and the screen slots behind them.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scripted::reset();
        state = ProgramState{};
        initScreen();
    }
};

// Covers the screen with a pattern of characters and attributes, so that
// restores and untouched cells can be told apart from blanks.
void drawPattern()
{
    for (int row = 1; row <= 25; ++row) {
        std::string line;
        for (int column = 1; column <= 80; ++column) {
            // Neighbouring cells differ both across and down, so content restored one cell off is
            // noticed. Row 1, column 1 gives 'A' + 2, which is 'C'.
            line += static_cast<char>('A' + (row + column) % 26);
        }
        // Attributes run from 0x10 to 0x16 and change from row to row. They never equal the frame
        // attributes or the shadow's 0x08 that the tests look for.
        writeText(row, 1, static_cast<Attribute>(0x10 + row % 7), line);
    }
}

// Takes the raw bytes of the colour page, two per cell with the character first, so a cell starts
// at (row - 1) * 160 + (column - 1) * 2. The explicit length keeps zero bytes from ending the
// string. In mode 7 the text is on the other page and this copy would not show it.
std::string pageCopy() { return std::string(reinterpret_cast<const char*>(videoPage(colorSegment)), videoPageBytes); }

TEST_F(WindowTest, SingleFrameCells)
{
    drawPattern();
    // Height and width are distances to the far edges, not cell counts: 5 + 4 and 10 + 20 put the
    // last corner at row 9, column 30, so the box covers 5 by 21 cells.
    drawFrame(5, 10, 4, 20, 0x1E, frameSingle, false);
    EXPECT_EQ(scripted::cellChar(5, 10), 0xDA);
    EXPECT_EQ(scripted::cellChar(5, 30), 0xBF);
    EXPECT_EQ(scripted::cellChar(9, 10), 0xC0);
    EXPECT_EQ(scripted::cellChar(9, 30), 0xD9);
    for (int column = 11; column <= 29; ++column) {
        EXPECT_EQ(scripted::cellChar(5, column), 0xC4);
        EXPECT_EQ(scripted::cellChar(9, column), 0xC4);
    }
    for (int row = 6; row <= 8; ++row) {
        EXPECT_EQ(scripted::cellChar(row, 10), 0xB3);
        EXPECT_EQ(scripted::cellChar(row, 30), 0xB3);
        // The interior is blanked as well: 19 columns lie between the borders at 10 and 30.
        EXPECT_EQ(scripted::screenText(row, 11, 19), std::string(19, ' '));
    }
    for (int row = 5; row <= 9; ++row) {
        for (int column = 10; column <= 30; ++column) {
            EXPECT_EQ(scripted::cellAttr(row, column), 0x1E) << row << "," << column;
        }
        // The cells just outside both sides must still carry the pattern's attribute for their
        // row.
        EXPECT_EQ(scripted::cellAttr(row, 9), 0x10 + row % 7);
        EXPECT_EQ(scripted::cellAttr(row, 31), 0x10 + row % 7);
    }
    EXPECT_EQ(scripted::cellAttr(10, 10), 0x10 + 10 % 7);
}

TEST_F(WindowTest, BorderCharactersOfEachStyle)
{
    struct Case {
        FrameStyle style;
        uint8_t horizontal, vertical, topLeft, topRight, bottomLeft, bottomRight;
    };
    const Case cases[] = {
        {frameSingle, 0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9},
        {frameDouble, 0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC},
        {frameDoubleHorizontal, 0xCD, 0xB3, 0xD5, 0xB8, 0xD4, 0xBE},
    };
    for (const Case& c : cases) {
        // Covers rows 2 to 4 and columns 2 to 5. Each style is drawn over the one before, so a
        // border cell that was not redrawn would keep the old character.
        drawFrame(2, 2, 2, 3, 0x07, c.style, false);
        EXPECT_EQ(scripted::cellChar(2, 2), c.topLeft);
        EXPECT_EQ(scripted::cellChar(2, 3), c.horizontal);
        EXPECT_EQ(scripted::cellChar(2, 5), c.topRight);
        EXPECT_EQ(scripted::cellChar(3, 2), c.vertical);
        EXPECT_EQ(scripted::cellChar(3, 5), c.vertical);
        EXPECT_EQ(scripted::cellChar(4, 2), c.bottomLeft);
        EXPECT_EQ(scripted::cellChar(4, 4), c.horizontal);
        EXPECT_EQ(scripted::cellChar(4, 5), c.bottomRight);
    }
}

TEST_F(WindowTest, ShadowIsTheOutlineOneDownTwoLeft)
{
    drawPattern();
    const std::string before = pageCopy();
    drawFrame(5, 10, 4, 20, 0x1E, frameSingle, true);
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            bool inFrame = row >= 5 && row <= 9 && column >= 10 && column <= 30;
            // The frame's area moved down one and left two is rows 6 to 10, columns 8 to 28. What
            // the frame itself doesn't cover is a strip of two columns on the left and the part of
            // row 10 below it.
            bool inShadow =
                (column >= 8 && column <= 9 && row >= 6 && row <= 10) || (row == 10 && column >= 10 && column <= 28);
            std::size_t offset = static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2);
            if (inFrame) {
                continue;
            }
            // A shadow changes attributes only; the characters under it stay readable.
            EXPECT_EQ(scripted::cellChar(row, column), static_cast<uint8_t>(before[offset])) << row << "," << column;
            uint8_t attr = inShadow ? 0x08 : static_cast<uint8_t>(before[offset + 1]);
            EXPECT_EQ(scripted::cellAttr(row, column), attr) << row << "," << column;
        }
    }
}

TEST_F(WindowTest, NoShadowAtColumnTwoOrOnTheBottomRow)
{
    drawPattern();
    const std::string before = pageCopy();
    // Two columns left of column 2 would be column 0, off the screen, so the whole shadow is
    // dropped, including the part below the frame.
    drawFrame(5, 2, 4, 20, 0x1E, frameSingle, true);
    // The bottom border lands on row 21 + 4 = 25, which leaves no row for the shadow, and the side
    // strip is left out too.
    drawFrame(21, 40, 4, 20, 0x1E, frameSingle, true);
    EXPECT_EQ(scripted::cellAttr(6, 1), static_cast<uint8_t>(before[5 * 160 + 1]));
    EXPECT_EQ(scripted::cellAttr(10, 3), static_cast<uint8_t>(before[9 * 160 + 2 * 2 + 1]));
    EXPECT_EQ(scripted::cellAttr(22, 38), static_cast<uint8_t>(before[21 * 160 + 37 * 2 + 1]));
    EXPECT_EQ(scripted::cellAttr(22, 39), static_cast<uint8_t>(before[21 * 160 + 38 * 2 + 1]));

    // Column 3 is the leftmost position that still gets a shadow, since its strip begins at column
    // 1.
    drawFrame(5, 3, 4, 20, 0x1E, frameSingle, true);
    EXPECT_EQ(scripted::cellAttr(6, 1), 0x08);
}

TEST_F(WindowTest, FrameNoneBlanksOnlyTheInterior)
{
    drawPattern();
    const std::string before = pageCopy();
    drawFrame(5, 10, 4, 20, 0x4F, frameNone, false);
    // With frameNone the border cells keep both character and attribute; only rows 6 to 8, columns
    // 11 to 29 are cleared.
    EXPECT_EQ(scripted::cellChar(5, 10), static_cast<uint8_t>(before[4 * 160 + 9 * 2]));
    EXPECT_EQ(scripted::cellAttr(5, 10), static_cast<uint8_t>(before[4 * 160 + 9 * 2 + 1]));
    EXPECT_EQ(scripted::cellChar(7, 30), static_cast<uint8_t>(before[6 * 160 + 29 * 2]));
    EXPECT_EQ(scripted::cellChar(6, 11), ' ');
    EXPECT_EQ(scripted::cellAttr(8, 29), 0x4F);
}

TEST_F(WindowTest, ExplodeFramesGrowFromTheCentre)
{
    struct Case {
        int row, column, height, width;
        std::vector<std::array<int, 4>> frames;
    };
    // In the first case each step adds four columns a side and one row a side, until the height
    // reaches 4 at the second frame; after that only the width grows. The last box is the full
    // window in every case.
    const Case cases[] = {
        {10, 20, 4, 40, {{11, 36, 2, 8}, {10, 32, 4, 16}, {10, 28, 4, 24}, {10, 24, 4, 32}, {10, 20, 4, 40}}},
        // w div h + 1 = 1 column a side per step; height reached first
        {5, 10, 6, 4, {{7, 11, 2, 2}, {6, 10, 4, 4}, {5, 10, 6, 4}}},
        // odd sizes: the far edges start one past the near ones; one step is enough
        {3, 7, 3, 9, {{3, 7, 3, 9}}},
        {10, 5, 2, 1, {{10, 5, 2, 1}}},
    };
    for (const Case& c : cases) {
        std::vector<FrameBox> frames = explodeFrames(c.row, c.column, c.height, c.width);
        std::vector<std::array<int, 4>> got;
        for (const FrameBox& f : frames) {
            got.push_back({f.row, f.column, f.height, f.width});
        }
        EXPECT_EQ(got, c.frames) << "window " << c.row << "," << c.column;
    }
    // A window without height yields no frames at all.
    EXPECT_TRUE(explodeFrames(1, 1, 0, 10).empty());
}

TEST_F(WindowTest, MonochromeAnimationPausesTenMillisecondsPerStep)
{
    scripted::setVideoMode(7);
    initScreen();
    auto result = scripted::runCode([] {
        uint64_t start = scripted::nowMilliseconds();
        openWindow(10, 20, 4, 40, 0x70, frameDoubleHorizontal, "", 0, true, true);
        // This is the first box of the explodeFrames test, which takes five frames: 5 x 10 ms = 50
        // ms.
        EXPECT_EQ(scripted::nowMilliseconds() - start, 50u);
        closeWindow();
    });
    EXPECT_TRUE(result.failure.empty()) << result.failure;

    scripted::setVideoMode(3);
    initScreen();
    result = scripted::runCode([] {
        uint64_t start = scripted::nowMilliseconds();
        openWindow(10, 20, 4, 40, 0x70, frameDoubleHorizontal, "", 0, true, true);
        // The same animation in colour mode must not advance the clock.
        EXPECT_EQ(scripted::nowMilliseconds() - start, 0u);
    });
    EXPECT_TRUE(result.failure.empty()) << result.failure;
}

TEST_F(WindowTest, ExplodedWindowEndsAsThePlainFrameWithoutTitle)
{
    drawPattern();
    openWindow(10, 20, 4, 40, 0x70, frameDoubleHorizontal, "", 0, true, true);
    const std::string exploded = pageCopy();
    // Closing puts the pattern back, so the second window opens over the same background and the
    // two pages can be compared whole. The calls differ only in the last argument, which selects
    // the animation.
    closeWindow();
    openWindow(10, 20, 4, 40, 0x70, frameDoubleHorizontal, "", 0, true, false);
    EXPECT_EQ(pageCopy(), exploded) << scripted::dumpScreen();
    // An empty title must leave the border unbroken where "[ " would otherwise begin.
    EXPECT_EQ(scripted::cellChar(10, 21), 0xCD);
    EXPECT_EQ(scripted::cellChar(10, 22), 0xCD);
}

TEST_F(WindowTest, TitleSitsOnTheTopBorder)
{
    openWindow(3, 7, 4, 30, 0x1F, frameDouble, "Test", 0x4E, false, false);
    // The title starts one column right of the corner and takes columns 8 to 15, brackets and
    // spaces included.
    EXPECT_EQ(scripted::screenText(3, 8, 8), "[ Test ]") << scripted::dumpScreen();
    EXPECT_EQ(scripted::cellChar(3, 7), 0xC9);
    EXPECT_EQ(scripted::cellChar(3, 16), 0xCD);
    EXPECT_EQ(scripted::cellAttr(3, 8), 0x1F);
    EXPECT_EQ(scripted::cellAttr(3, 9), 0x1F);
    for (int column = 10; column <= 13; ++column) {
        // Only the four letters take the title attribute; the brackets and spaces keep the frame's
        // 0x1F.
        EXPECT_EQ(scripted::cellAttr(3, column), 0x4E);
    }
    EXPECT_EQ(scripted::cellAttr(3, 14), 0x1F);
    EXPECT_EQ(scripted::cellAttr(3, 15), 0x1F);
}

TEST_F(WindowTest, NestedWindowsRestoreExactly)
{
    drawPattern();
    const std::string underneath = pageCopy();
    openWindow(5, 10, 10, 40, 0x1F, frameDouble, "One", 0x1E, true, false);
    EXPECT_EQ(state.slotDepth, 1);
    writeText(7, 12, 0x1F, "first window");
    const std::string firstWindow = pageCopy();

    openWindow(8, 20, 6, 30, 0x4F, frameSingle, "Two", 0x4E, true, true);
    EXPECT_EQ(state.slotDepth, 2);
    // Overwrites the page far beyond the second window, so closing it must bring back the whole
    // page and not just the box it covered.
    fillBox(1, 1, 25, 80, 0x00, '!');

    closeWindow();
    EXPECT_EQ(state.slotDepth, 1);
    EXPECT_EQ(pageCopy(), firstWindow) << scripted::dumpScreen();
    closeWindow();
    EXPECT_EQ(state.slotDepth, 0);
    EXPECT_EQ(pageCopy(), underneath) << scripted::dumpScreen();

    closeWindow();  // none open: nothing changes
    EXPECT_EQ(state.slotDepth, 0);
    EXPECT_EQ(pageCopy(), underneath);
}

TEST_F(WindowTest, CursorAndConsoleStateComeBack)
{
    consoleSetWindow(1, 1, 80, 25);
    moveCursor(12, 40);
    consoleSetTextAttribute(0x1E);
    openWindow(5, 10, 10, 40, 0x1F, frameDouble, "", 0, true, true);
    // Cursor, text attribute and console window are all changed while the window is open, so that
    // none of them can match afterwards by chance.
    moveCursor(2, 2);
    consoleSetTextAttribute(0x07);
    consoleSetWindow(3, 4, 50, 20);
    closeWindow();

    int row = 0, column = 0;
    scripted::cursorPosition(row, column);
    EXPECT_EQ(row, 12);
    EXPECT_EQ(column, 40);
    EXPECT_EQ(consoleTextAttribute(), 0x1E);
    uint8_t left = 0, top = 0, right = 0, bottom = 0;
    consoleGetWindow(left, top, right, bottom);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(top, 1);
    EXPECT_EQ(right, 80);
    EXPECT_EQ(bottom, 25);
}

TEST_F(WindowTest, ConsoleWindowIsSavedWithItsRelativeCursor)
{
    consoleSetWindow(11, 6, 60, 20);
    consoleGotoXY(5, 3);
    saveScreen(3);
    // The slot keeps the console window's edges counted from 0, one less than the values passed
    // in, while the cursor stays counted from 1 and relative to that window.
    EXPECT_EQ(screenSlots[3].windowLeft, 10);
    EXPECT_EQ(screenSlots[3].windowTop, 5);
    EXPECT_EQ(screenSlots[3].windowRight, 59);
    EXPECT_EQ(screenSlots[3].windowBottom, 19);
    EXPECT_EQ(screenSlots[3].cursorColumn, 5);
    EXPECT_EQ(screenSlots[3].cursorRow, 3);

    consoleSetWindow(1, 1, 80, 25);
    moveCursor(1, 1);
    restoreScreen(3);
    int row = 0, column = 0;
    scripted::cursorPosition(row, column);
    // The relative cursor is applied inside the restored window: row 6 + 3 - 1 = 8, column 11 + 5
    // - 1 = 15. Within the full-screen window set just before, it would land on row 3, column 5.
    EXPECT_EQ(row, 8);
    EXPECT_EQ(column, 15);
}

TEST_F(WindowTest, SlotsFollowTheAdapterChosenAtStart)
{
    scripted::setVideoMode(7);
    // The adapter is picked up here, so saving and restoring now work on the monochrome page.
    initScreen();
    writeText(1, 1, 0x70, "mono");
    saveScreen(1);
    writeText(1, 1, 0x70, "gone");
    restoreScreen(1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(videoPage(monoSegment)), 1), "m");
    // The slot's first byte is the character of row 1, column 1, as on the page itself.
    EXPECT_EQ(screenSlots[1].screen[0], 'm');
}

}  // namespace
