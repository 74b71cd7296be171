// The start-up check that terminfo can drive this terminal, made before the
// program runs so that an unknown TERM is reported on the command line
// rather than when the first screen would be drawn. Kept apart because
// term.h defines macros with very common names.
#include <cstdlib>
#include <curses.h>
#include <term.h>
#include <unistd.h>

#include "platform/terminal/terminal.h"

namespace termhost {

bool terminalTypeKnown(const char*& why)
{
    const char* type = std::getenv("TERM");
    if (type == nullptr || *type == 0) {
        why = "TERM is not set";
        return false;
    }
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
        why = error == 1 ? "the terminal cannot address the cursor" : "terminfo does not know this terminal type";
        return false;
    }
    const char* cup = tigetstr("cup");
    const bool addressable = cup != nullptr && cup != reinterpret_cast<char*>(-1);
    del_curterm(cur_term);
    if (!addressable) {
        why = "the terminal cannot address the cursor";
        return false;
    }
    return true;
}

}  // namespace termhost
