// A sector that could not be read, in Read mode: row 2 names it and keeps
// its failure in place of the mode and end marks through every redraw, so
// the zeros in the panes never pass for its bytes; the next sector read
// takes the mark away.
#include <cerrno>

#include "shell/shell.h"
#include "tests/readmode.h"

namespace {

using UnreadSectorTest = ReadModeTest;

struct RedrawCase {
    const char* name;
    std::vector<uint16_t> keys;
};

TEST_F(UnreadSectorTest, TheMarkStaysThroughEveryRedraw)
{
    const RedrawCase cases[] = {
        {"nothing more", {}},
        {"number base", {keyShiftF7}},
        {"characters", {keyF7}},
        {"colours off and on", {keyDel, keyIns}},
        {"help", {keyF10, ' '}},
        {"an edit left", {keyF3, keyEsc}},
        {"records", {keyCtrlR, '7', keyEnter}},
    };
    for (const RedrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        nextCase();
        const std::string file =
            makeFile("disk.img", 4 * 512, [](std::size_t i) { return static_cast<uint8_t>(i | 1); });
        START_ON(file);
        scripted::failCall("read", 1, EIO);
        press({keyPgDn});
        for (uint16_t key : c.keys) {
            press({key});
        }
        const scripted::RunResult went = scripted::runCode(commandLoop);
        ASSERT_TRUE(went.keysRanDry) << went.failure;
        EXPECT_TRUE(state.sectorUnread);
        EXPECT_EQ(state.currentSector, 1);
        EXPECT_TEXT_AT(2, 59, "Mode:Read Error!");
        EXPECT_EQ(attr(2, 64), state.colorScheme[colorFileName]);
        EXPECT_TEXT_AT(3, 4, "0000");

        press({keyPgDn});
        const scripted::RunResult next = scripted::runCode(commandLoop);
        ASSERT_TRUE(next.keysRanDry) << next.failure;
        EXPECT_FALSE(state.sectorUnread);
        EXPECT_TEXT_AT(2, 59, "Mode: Read      ");
        EXPECT_TEXT_AT(3, 4, "0101");
    }
}

}  // namespace
