// Help lines: each line of a help window's table drawn in one pass, its
// runs told apart by the two help colours.
#include "screen/helplines.h"

#include <string>

#include "core/state.h"
#include "screen/screen.h"

namespace {

// The runs joined with a colour switch before each run after the first.
std::string helpText(const HelpLine& line)
{
    std::string text;
    bool bright = !line.startsNormal;
    for (std::string_view run : line.runs) {
        if (run.empty()) {
            break;
        }
        if (!text.empty()) {
            text += state.colorSwitch[bright ? colorHelpBright : colorHelpNormal];
        }
        text += run;
        bright = !bright;
    }
    return text;
}

}  // namespace

void drawHelpLines(std::span<const HelpLine> lines)
{
    for (const HelpLine& line : lines) {
        const Attribute first = state.colorScheme[line.startsNormal ? colorHelpNormal : colorHelpBright];
        writeMarked(line.row, line.column, first, helpText(line));
    }
}
