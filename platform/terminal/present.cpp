// Showing the colour page on the terminal through ncursesw.
//
// Full-screen mode starts at the first present, so a start that fails on the
// command line never touches the screen. Each present copies the 80 x 25
// cells to the top left of the terminal, glyph by glyph through the code
// page 437 table, so no data byte can reach the terminal as a control
// sequence; ncurses then sends only what changed.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <langinfo.h>
#include <string>

#include "platform/common/cp437.h"
#include "platform/terminal/terminal.h"

namespace termhost {
namespace {

// How the terminal's colours carry the PC's sixteen foregrounds and eight
// backgrounds: one colour pair per combination in every case but the last.
enum class ColorModel : uint8_t {
    none,        // no colours: reverse video stands for a background
    eight,       // 8 colours, bright foregrounds as bold, pairs 1-64
    eightTight,  // 8 colours and exactly 64 pairs: 07h takes pair 0
    sixteen,     // 16 colours or more, pairs 1-128
};

struct Display {
    bool entered = false;
    bool stopped = false;      // a console line was queued
    bool fullRedraw = true;
    bool utf8 = true;
    ColorModel colors = ColorModel::none;
    std::array<uint8_t, 4000> shown{};
    int shownRow = -1, shownColumn = -1, shownCursor = -1;
    int shownLines = 0, shownColumns = 0;
    SCREEN* screen = nullptr;
};

Display display;

// PC colour order is blue-green-red in bits 0-2; ANSI order is red-green-blue.
constexpr std::array<short, 8> ansiForPc = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                            COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Glyphs are drawn as UTF-8 only in a UTF-8 locale; the user's locale is
// kept for everything else.
bool chooseUtf8Locale() {
    std::setlocale(LC_ALL, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return true;
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
        if (std::setlocale(LC_CTYPE, name) != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0)
            return true;
    }
    return false;
}

short pairFor(int foreground, int background) {
    switch (display.colors) {
        case ColorModel::sixteen: return static_cast<short>(1 + background * 16 + foreground);
        case ColorModel::eight: return static_cast<short>(1 + background * 8 + (foreground & 7));
        case ColorModel::eightTight: return static_cast<short>((background * 8 + (foreground & 7)) ^ 7);
        case ColorModel::none: return 0;
    }
    return 0;
}

void setupColors() {
    if (!has_colors() || start_color() == ERR) return;
    if (COLORS >= 16 && COLOR_PAIRS >= 129) display.colors = ColorModel::sixteen;
    else if (COLORS >= 8 && COLOR_PAIRS >= 65) display.colors = ColorModel::eight;
    else if (COLORS >= 8 && COLOR_PAIRS >= 64) display.colors = ColorModel::eightTight;
    else return;
    // ncurses takes the terminal's own colours for white on black unless told
    // otherwise, and would then leave a black background unsent.
    if (display.colors == ColorModel::eightTight) assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    else use_default_colors();
    const int foregrounds = display.colors == ColorModel::sixteen ? 16 : 8;
    for (int background = 0; background < 8; ++background) {
        for (int foreground = 0; foreground < foregrounds; ++foreground) {
            short pair = pairFor(foreground, background);
            if (pair == 0) continue;
            short ansi = static_cast<short>(ansiForPc[foreground & 7] + (foreground & 8));
            init_pair(pair, ansi, ansiForPc[background]);
        }
    }
}

// The bytes that undo full-screen mode, for the crash handler.
void prepareEmergencyRestore() {
    static std::string sequence;
    for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"}) {
        const char* cap = tigetstr(name);
        if (cap != nullptr && cap != reinterpret_cast<char*>(-1)) sequence += cap;
    }
    setEmergencyRestore(sequence.c_str());
}

bool enterFullScreen() {
    display.utf8 = chooseUtf8Locale();
    display.screen = newterm(nullptr, stdout, stdin);
    if (display.screen == nullptr) return false;
    display.entered = true;
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    typeahead(-1);  // draw every frame even while keys are arriving
    set_escdelay(25);
    setupColors();
    setupKeys();
    prepareEmergencyRestore();
    return true;
}

attr_t videoAttributes(uint8_t attribute, short& pair) {
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    attr_t attrs = (attribute & 0x80) ? A_BLINK : A_NORMAL;
    pair = pairFor(foreground, background);
    if (display.colors == ColorModel::none) {
        if (background != 0) attrs |= A_REVERSE;
        if (foreground & 8) attrs |= A_BOLD;
    } else if (display.colors != ColorModel::sixteen && (foreground & 8)) {
        attrs |= A_BOLD;
    }
    return attrs;
}

void drawCell(int row, int column, uint8_t code, uint8_t attribute) {
    short pair = 0;
    attr_t attrs = videoAttributes(attribute, pair);
    wchar_t text[2] = {static_cast<wchar_t>(cp437ToUnicode(code)), 0};
    if (!display.utf8 && text[0] > 0x7E) text[0] = L'?';
    cchar_t cell;
    setcchar(&cell, text, attrs, pair, nullptr);
    mvadd_wch(row, column, &cell);
}

void drawTooSmall() {
    erase();
    std::string notice = "Bexlor needs 80 x 25; this terminal is " + std::to_string(COLS) + " x " +
                         std::to_string(LINES);
    if (static_cast<int>(notice.size()) > COLS) notice.resize(static_cast<std::size_t>(COLS));
    mvaddnstr(0, 0, notice.c_str(), COLS);
    curs_set(0);
    refresh();
}

// 0 hidden, 1 underline, 2 block, from the BIOS shape word.
int cursorVisibility() {
    const uint8_t high = static_cast<uint8_t>(machine.cursorShape >> 8);
    if (high & 0x20) return 0;
    if (machine.cursorRow >= screenRows || machine.cursorColumn >= screenColumns) return 0;
    return (high & 0x1F) == 0 ? 2 : 1;
}

bool unchanged(int visibility) {
    return !display.fullRedraw && display.shownLines == LINES && display.shownColumns == COLS &&
           display.shownCursor == visibility && display.shownRow == machine.cursorRow &&
           display.shownColumn == machine.cursorColumn && display.shown == machine.colorPage;
}

void drawPage() {
    const int visibility = cursorVisibility();
    if (unchanged(visibility)) return;
    if (display.fullRedraw || display.shownLines != LINES || display.shownColumns != COLS) {
        erase();
        clearok(curscr, TRUE);
    }
    for (int row = 0; row < screenRows; ++row) {
        for (int column = 0; column < screenColumns; ++column) {
            const std::size_t offset = static_cast<std::size_t>(row * screenColumns + column) * 2;
            drawCell(row, column, machine.colorPage[offset], machine.colorPage[offset + 1]);
        }
    }
    if (visibility != 0) move(machine.cursorRow, machine.cursorColumn);
    // Some terminals' "very visible" sequence only changes the shape, so a
    // hidden cursor is first shown the ordinary way.
    if (visibility == 2) curs_set(1);
    curs_set(visibility);
    refresh();
    display.shown = machine.colorPage;
    display.shownRow = machine.cursorRow;
    display.shownColumn = machine.cursorColumn;
    display.shownCursor = visibility;
    display.shownLines = LINES;
    display.shownColumns = COLS;
    display.fullRedraw = false;
}

}  // namespace

// Without a working terminal there is no way on; say so and leave. Once a
// console line is queued the shell's screen stays as it is: a start that
// fails on the command line must not flash the full screen while it beeps.
bool ensureFullScreen() {
    if (display.entered) return true;
    if (display.stopped || display.screen != nullptr) return false;
    if (enterFullScreen()) return true;
    std::fputs("bexlor: cannot start full-screen mode on this terminal\n", stderr);
    flushConsoleLines();
    std::exit(2);
}

void present() {
    if (display.stopped || !ensureFullScreen()) return;
    if (LINES < screenRows || COLS < screenColumns) {
        drawTooSmall();
        display.fullRedraw = true;
        return;
    }
    drawPage();
}

void requestFullRedraw() { display.fullRedraw = true; }
void stopPresenting() { display.stopped = true; }
bool inFullScreen() { return display.entered; }

// ncurses comes back by itself at the next refresh, which the redraw after
// SIGCONT makes.
void suspendFullScreen() {
    if (!display.entered) return;
    curs_set(1);
    endwin();
    std::fflush(stdout);
}

// Leaving the alternate screen gives the shell back what it showed before;
// a terminal without one is cleared instead.
void leaveFullScreen() {
    if (!display.entered) return;
    display.entered = false;
    display.stopped = true;
    const char* rmcup = tigetstr("rmcup");
    const bool alternate = rmcup != nullptr && rmcup != reinterpret_cast<char*>(-1) && *rmcup != 0;
    if (!alternate) {
        erase();
        refresh();
    }
    curs_set(1);
    endwin();
    std::fflush(stdout);
}

void ringBell() {
    if (display.entered) {
        beep();
        return;
    }
    std::fputc('\a', stdout);
    std::fflush(stdout);
}

}  // namespace termhost
