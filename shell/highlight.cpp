// The record highlight's dialog (Ctrl-R): the record length asked for in a
// window, then the sector shown again with its bytes coloured record by
// record (the sector display's colour pass).
#include "shell/highlight.h"

#include "core/numbers.h"
#include "core/state.h"
#include "screen/input.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "view/display.h"

void highlightRecords()
{
    state.recordHighlight = !state.recordHighlight;
    if (!state.recordHighlight) {
        restorePaneColors();
        return;
    }
    openWindow(10, 20, 4, 40, state.colorScheme[colorDialog], frameDoubleHorizontal, "Highlight Records",
               state.colorScheme[colorFileName], true, true);
    writeText(12, 22, state.colorScheme[colorDialog], "Enter Record Length:");
    KeyCode exitKey = 0;
    editLine(12, 43, 4, state.colorScheme[colorFileName], state.recordLengthText, exitKey);
    state.recordLength = static_cast<int16_t>(parseNumber(state.recordLengthText, state.hexNumbers));
    if (exitKey == keyEsc || state.recordLength < 1) {
        state.recordHighlight = false;
    }
    closeWindow();
    showSector();
}
