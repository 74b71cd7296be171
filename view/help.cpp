// The Read-mode help window (F10): a framed list of the command keys that
// stays until a key is struck; the key only closes the window.
#include "view/help.h"

#include "core/state.h"
#include "screen/helplines.h"
#include "screen/screen.h"
#include "screen/window.h"

namespace {

// Pieces of an entry run on from its start column, key names alternating with descriptions. Blanks
// ending a first description place the second key so that the colons line up: in row 8, 14 + 2 +
// 31 puts "Ins" at column 47 and its colon at 50, as for "F4" two rows down.
constexpr HelpLine helpLines[] = {
    {5, 9, false, {"PgUp", ": Read the PREVIOUS sector     ", "Home", ": Go to the FIRST sector"}},
    {6, 9, false, {"PgDn", ": Read the NEXT sector          ", "End", ": Go to the LAST sector"}},
    {8, 14, false, {"F1", ": Open/Close Recovery File     ", "Ins", ": Color ON"}},
    {9, 14, false, {"F2", ": Write Sector to Recovery     ", "Del", ": Color OFF"}},
    {10, 14, false, {"F3", ": Enter the EDIT mode           ", "F4", ": SEEK a sector"}},
    {11, 14, false, {"F5", ": Select another FILE or DISK   ", "F6", ": Find HEX sequence"}},
    {12, 14, false, {"F7", ": Toggle non-ASCII on/off       ", "F8", ": Search for TEXT"}},
    {14, 13, false, {"Shift-F4", ": Go to sector constaining absolute offset"}},
    {15, 13, false, {"Shift-F7", ": Toggle numeric values between Hex & ASCII"}},
    {16, 13, false, {"Shift-F8", ": Repeat last search from the current sector"}},
    {17, 12, false, {"Ctrl-R", ": Record length for highlight / turn highlight off"}},
    {18, 12, false, {"Ctrl-Z", ": Configure colors, confirmation on/off for Bexlor"}},
    {19, 29, false, {"F9", " or ", "Esc", ": EXIT to DOS"}},
    {20, 29, false, {"F10", ": Help (this window)"}},
    {22, 24, true, {"[", "*", "] ", "Press any key to exit Help ", "[", "*", "]"}},
};

}  // namespace

void showReadHelp()
{
    // Looked up at each call, so a scheme set by buildColorScheme shows the next time help opens.
    const Attribute normal = state.colorScheme[colorHelpNormal];
    const Attribute bright = state.colorScheme[colorHelpBright];
    // Opened before the lines are drawn, since they go on top of it.
    openWindow(3, 7, 20, 66, normal, frameSingle, "Read Mode Command Keys", bright, true, true);
    drawHelpLines(helpLines);
    // Replaces the previous lastKey, so afterwards it holds the key that ended help.
    state.lastKey = readKey();
    closeWindow();
}
