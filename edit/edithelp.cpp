// The Edit-mode help window (F10 in Edit mode): the editing keys, until a
// key is struck; that key only closes the window.
#include "edit/edit.h"

#include "screen/helplines.h"
#include "screen/screen.h"
#include "screen/window.h"

namespace {

constexpr HelpLine editHelpLines[] = {
    {7, 17, false, {"Home", ": Go to first byte    ", "End", ": Go to last byte"}},
    {9, 17, true, {"* ", "Arrow keys ", "move the     * Use ", "0-9 ", "& ", "A-F ", "to"}},
    {10, 17, true, {"  cursor.                   enter new hex data."}},
    {12, 17, true, {"* ", "ESC ", "or ", "F3 ", "exit back     * ", "F4 ", "writes new data"}},
    {13, 17, true, {"  to Read mode.             to disk."}},
    {15, 17, true, {"* ", "TAB ", "selects Hex or      * In ASCII mode, type"}},
    {16, 17, true, {"  ASCII edit mode.          new text."}},
    {18, 22, true, {"[", "*", "] ", "Press any key to exit Help ", "[", "*", "]"}},
};

}  // namespace

void showEditHelp()
{
    showCursor(false);
    openWindow(5, 15, 14, 50, state.colorScheme[colorHelpNormal], frameSingle, "Edit Mode Help",
               state.colorScheme[colorHelpBright], true, true);
    drawHelpLines(editHelpLines);
    state.lastKey = readKey();
    closeWindow();
    showCursor(true);
}
