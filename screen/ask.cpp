// The Yes/No window: centred on its question, its title drawn in two
// colours, the answer shown where the cursor stood before it closes.
#include "screen/ask.h"

#include "core/keys.h"
#include "screen/screen.h"
#include "screen/window.h"

namespace {

constexpr uint16_t answerShownMs = 150;

// The window's title with its letters in the field colour.
void drawTitle(int row, int column)
{
    const auto& cs = state.colorSwitch;
    const Attribute frame = state.colorScheme[colorFileName];
    writeText(row, column + 1, frame, "[ ");
    writeMarked(row, column + 3, frame,
                "Y" + cs[colorDialog] + "es or " + cs[colorFileName] + "N" + cs[colorDialog] + "o");
    writeText(row, column + 12, frame, " ]");
}

}  // namespace

bool askYesNo(std::string_view question)
{
    question = question.substr(0, maxQuestionLength);
    const int half = static_cast<int>(question.size()) / 2;
    const int column = 37 - half;
    openWindow(9, column, 2, static_cast<int>(question.size()) + 6, state.colorScheme[colorFileName], frameSingle, "",
               0, true, true);
    drawTitle(9, column);
    writeText(10, 40 - half, state.colorScheme[colorFileName], question);
    const int answerColumn = half + 41;
    showCursor(true);
    moveCursor(10, answerColumn);
    const bool yes = readRawKey().scanCode == scanY;
    writeText(10, answerColumn, state.colorScheme[colorDialog], yes ? "Yes" : "No");
    showCursor(false);
    delayMilliseconds(answerShownMs);
    closeWindow();
    return yes;
}
