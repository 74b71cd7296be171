// The preview on the customization screen: a main screen in miniature at
// rows 3 to 14, columns 42 to 78, drawn in the working colours. The border
// colour has no place in it.
#include <array>

#include "config/customize.h"
#include "config/store.h"
#include "screen/screen.h"
#include "screen/window.h"

namespace {

// Read afresh at each call, so a redraw after a changed setting shows the new colour.
Attribute working(ColorEntry entry) { return workingSettings.colors[entry]; }

struct SampleText {
    int row;
    int column;
    ColorEntry color;
    std::string_view text;
};

// Order matters: entries 0 to 2 stand on row 4, 3 and 4 on rows the dots fill, so drawSample
// writes them in two passes.
constexpr std::array<SampleText, 5> statusTexts = {{
    {4, 44, colorFileName, "Filename"},
    {4, 56, colorDialog, "Sector"},
    {4, 69, colorWaitMark, "Wait"},
    {5, 67, colorChanged, "Edited"},
    {6, 69, colorFound, "Found"},
}};

constexpr std::array<SampleText, 3> helpTexts = {{
    {9, 55, colorHelpNormal, "[ Help ]"},
    {10, 56, colorHelpBright, "Bright"},
    {8, 71, colorEditCursor, "**"},
}};

// The range excludes `to`, which must not exceed 5: nothing checks it.
void writeAll(const std::array<SampleText, 5>& texts, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i) {
        writeText(texts[i].row, texts[i].column, working(texts[i].color), texts[i].text);
    }
}

}  // namespace

void drawSample()
{
    drawFrame(3, 42, 11, 36, working(colorEvenBytes), frameDouble, false);
    writeText(3, 55, working(colorOddBytes), "[ Bexlor ]");
    fillBox(4, 43, 1, 35, working(colorDialog), ' ');
    writeAll(statusTexts, 0, 3);
    fillBox(5, 44, 9, 20, working(colorOddBytes), '0');
    fillBox(5, 67, 9, 10, working(colorOddBytes), '.');
    // The digits fill columns 44 to 63 as ten pairs; k = 4 repaints 46 and 47, k = 20 repaints 62
    // and 63, so every second pair changes colour.
    for (int k = 4; k <= 20; k += 4) {
        paintBox(5, 42 + k, 9, 2, working(colorEvenBytes));
    }
    for (int k = 2; k <= 10; k += 2) {
        paintBox(5, 66 + k, 9, 1, working(colorEvenBytes));
    }
    // Written after the dots and their stripes, which would otherwise cover both words.
    writeAll(statusTexts, 3, 5);
    // Overlaps the digits, so it comes after them and before its title.
    drawFrame(9, 54, 3, 10, working(colorHelpNormal), frameSingle, true);
    for (const SampleText& text : helpTexts) {
        writeText(text.row, text.column, working(text.color), text.text);
    }
}
