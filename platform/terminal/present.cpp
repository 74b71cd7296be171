// Showing the colour page on the terminal.
//
// Full-screen mode starts at the first present, so a start that fails on the
// command line never touches the screen. ncurses sets the terminal up,
// builds the key table (keys.cpp reads the keys) and gives the terminal
// back; the frames are composed from
// terminfo's strings (frame.cpp), because ncurses sends the foreground and
// the background again for every change of colour pair and flushes a frame
// in pieces. A present compares the page with what the terminal shows and
// sends the changed cells in one write, inside the terminal's synchronized
// update where it has one: no frame is seen half drawn. The strings a frame
// is made of are filled in once, through tputs so that padding holds. Every
// cell goes out as a glyph of the code page 437 table, so no data byte can
// reach the terminal as a control sequence. This file owns full-screen mode
// (entering it, a stop, leaving it) and what the terminal shows.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <langinfo.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include "platform/common/cp437.h"
#include "platform/common/machine.h"
#include "platform/terminal/frame.h"
#include "platform/terminal/terminal.h"

// term.h names the terminal's numbers as macros; the size is read here.
#undef lines
#undef columns

namespace termhost {
namespace {

// The terminfo strings, padded through tputs (those with parameters once
// they are filled in); empty where the terminal has none.
struct Strings {
    std::string cup, cuf, hpa, sgr0, clear, civis, cnorm, cvvis, rmam, smam, cuf1;
    std::string syncBegin, syncEnd, enacs, smacs, rmacs;
    std::array<char, 128> lineDrawing{};  // acsc: the byte for each line name, 0 where none
    bool wrapsAtCorner = false;  // am without xenl: the last cell would scroll
};

struct Display {
    bool entered = false;
    bool stopped = false;  // full-screen mode was left, for good
    bool fullRedraw = true;
    bool utf8 = true;
    Strings strings;
    VideoPage shown{};
    int shownRow = -1, shownColumn = -1, shownCursor = -1;
    int lines = 0, columns = 0;  // the terminal's size
    int shownLines = 0, shownColumns = 0;
    Tip tip;
    std::string frame;  // kept, so a frame allocates nothing
    SCREEN* screen = nullptr;
};

Display display;

// Glyphs are drawn as UTF-8 only where the user's locale is UTF-8 (the
// answer). Keys are read as UTF-8 whatever the locale, and ncurses is
// started with a UTF-8 character set where one exists, as the terminal's;
// the user's locale is kept for everything else.
bool chooseUtf8Locale()
{
    std::setlocale(LC_ALL, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return true;
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
        if (std::setlocale(LC_CTYPE, name) != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) break;
    }
    return false;
}

// Outside UTF-8: the frames' and lines' glyphs (B3h-DAh) by their names in
// the terminal's line-drawing set, and every glyph an ASCII stand-in, used
// where the terminal has no line drawing.
constexpr uint8_t firstLine = 0xB3;
constexpr std::string_view lineNames = "xuuukkuxkjjjk" "mvwtqnttmlvwtqnv" "vwwmmllnnjl";
static_assert(lineNames.size() == 0xDA - firstLine + 1);
constexpr std::string_view standInsLow = " oo*****#o#*****><|!PS_|^v><L-^v";
constexpr std::string_view standInsHigh =
    "CueaaaaceeeiiiAA" "EaAooouuyOUcLYPf" "aiounNao?--//!<>" ":%#|++++++|+++++"
    "++++-++++++++-++" "+++++++++++#_||-" "aBGpSsutFOOd8fen" "=+><()/~o..vn2# ";
static_assert(standInsLow.size() == 0x20 && standInsHigh.size() == 0x80);

char standInOf(uint8_t code)
{
    if (code < 0x20) return standInsLow[code];
    if (code >= 0x80) return standInsHigh[code - 0x80];
    return code == 0x7F ? '^' : static_cast<char>(code);
}

// ------------------------------------------------------- terminfo strings

// Every capability string goes out through tputs, which obeys its padding
// (vt100's "$<5>") instead of letting it reach the screen as text; the
// bytes it makes are gathered here, so a frame is still one write.
std::string* padTarget = nullptr;

int appendPadded(int byte)
{
    padTarget->push_back(static_cast<char>(byte));
    return byte;
}

std::string padded(const char* text)
{
    std::string bytes;
    if (text == nullptr || *text == 0) return bytes;
    padTarget = &bytes;
    tputs(text, 1, appendPadded);
    padTarget = nullptr;
    return bytes;
}

const char* capability(const char* name)
{
    const char* cap = tigetstr(name);
    if (cap == nullptr || cap == reinterpret_cast<char*>(-1)) return nullptr;
    return cap;
}

// A string with parameters, kept as terminfo has it until tiparm fills it in.
std::string parameterized(const char* name)
{
    const char* cap = capability(name);
    return cap != nullptr ? cap : "";
}

std::string plain(const char* name)
{
    return padded(capability(name));
}

std::string withParameter(const char* cap, int value)
{
    if (cap == nullptr) return {};
    return padded(tiparm(cap, value));
}

// The synchronized update: terminfo's Sync where the entry has it; under
// tmux, DEC private mode 2026, which a tmux that does not know it ignores.
void chooseSync(Strings& strings)
{
    if (const char* sync = capability("Sync"); sync != nullptr) {
        strings.syncBegin = withParameter(sync, 1);
        strings.syncEnd = withParameter(sync, 2);
        return;
    }
    const char* tmux = std::getenv("TMUX");
    if (tmux != nullptr && *tmux != 0) {
        strings.syncBegin = "\033[?2026h";
        strings.syncEnd = "\033[?2026l";
    }
}

// A plain SGR sequence ("\e[" digits and semicolons "m") merges with its
// neighbours; anything else (padding, another form) goes out as it is.
Piece pieceOf(std::string bytes)
{
    Piece piece;
    piece.sgr = bytes.size() >= 3 && bytes.compare(0, 2, "\033[") == 0 && bytes.back() == 'm' &&
                bytes.find_first_not_of("0123456789;", 2) == bytes.size() - 1;
    if (piece.sgr) piece.parameters = bytes.substr(2, bytes.size() - 3);
    piece.bytes = std::move(bytes);
    return piece;
}

// A colour as the terminal's setaf or setab makes it, in the 16-colour
// form where the entry gives the 256-colour one: a terminal that takes
// "\e[38;5;Nm" takes "\e[3Xm" and "\e[9Xm" for the first sixteen.
Piece colourPiece(const std::string& cap, int colour, bool background)
{
    std::string bytes = withParameter(cap.c_str(), colour);
    const std::string indexed = std::string(background ? "\033[48;5;" : "\033[38;5;") + std::to_string(colour) + "m";
    if (bytes == indexed) {
        const int base = colour < 8 ? (background ? 40 : 30) : (background ? 100 : 90);
        bytes = "\033[" + std::to_string(base + colour % 8) + "m";
    }
    return pieceOf(std::move(bytes));
}

// A line glyph in the line-drawing set stands alone between smacs and
// rmacs: a change of colour may leave that set on some terminals.
std::string glyphOf(uint8_t code)
{
    if (display.utf8) return utf8Encode(cp437ToUnicode(code));
    const Strings& s = display.strings;
    if (code >= firstLine && code < firstLine + lineNames.size()) {
        const char drawn = s.lineDrawing[static_cast<unsigned char>(lineNames[code - firstLine])];
        if (drawn != 0) return s.smacs + drawn + s.rmacs;
    }
    return std::string(1, standInOf(code));
}

void loadPens(FrameTerminal& t)
{
    t.reset = pieceOf(display.strings.sgr0);
    t.bold = pieceOf(plain("bold"));
    t.blink = pieceOf(plain("blink"));
    t.reverse = pieceOf(plain("rev"));
    const std::string setaf = parameterized("setaf"), setab = parameterized("setab");
    const int colors = tigetnum("colors");
    if (setaf.empty() || setab.empty() || colors < 8)
        t.colors = ColorModel::none;
    else
        t.colors = colors >= 16 ? ColorModel::sixteen : ColorModel::eight;
    if (t.colors == ColorModel::none) return;
    const int foregrounds = t.colors == ColorModel::sixteen ? 16 : 8;
    for (int colour = 0; colour < foregrounds; ++colour) t.foregrounds[colour] = colourPiece(setaf, colour, false);
    for (int colour = 0; colour < 8; ++colour) t.backgrounds[colour] = colourPiece(setab, colour, true);
}

std::string cursorTo(int row, int column)
{
    return padded(tiparm(display.strings.cup.c_str(), row, column));
}

// Each cursor move within the 80 x 25 screen, filled in for every place once.
void makeMoves(FrameTerminal& t)
{
    const Strings& s = display.strings;
    for (int row = 0; row < screenRows; ++row) {
        for (int column = 0; column < screenColumns; ++column) addEntry(t.cup, cursorTo(row, column));
    }
    for (int column = 0; column < screenColumns; ++column)
        addEntry(t.hpa, s.hpa.empty() ? std::string() : withParameter(s.hpa.c_str(), column));
    for (int distance = 0; distance < screenColumns; ++distance) {
        std::string cuf = s.cuf.empty() || distance == 0 ? std::string() : withParameter(s.cuf.c_str(), distance);
        if (distance == 1 && !s.cuf1.empty() && (cuf.empty() || s.cuf1.size() < cuf.size())) cuf = s.cuf1;
        addEntry(t.cuf, cuf);
    }
}

void loadStrings()
{
    Strings& s = display.strings;
    s.cup = parameterized("cup");
    s.cuf = parameterized("cuf");
    s.hpa = parameterized("hpa");
    s.cuf1 = plain("cuf1");
    s.sgr0 = plain("sgr0");
    s.clear = plain("clear");
    s.civis = plain("civis");
    s.cnorm = plain("cnorm");
    s.cvvis = plain("cvvis");
    s.rmam = plain("rmam");
    s.smam = plain("smam");
    s.wrapsAtCorner = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
    s.enacs = display.utf8 ? std::string() : plain("enacs");
    s.smacs = plain("smacs");
    s.rmacs = plain("rmacs");
    const std::string pairs = s.smacs.empty() ? std::string() : parameterized("acsc");
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        const auto name = static_cast<unsigned char>(pairs[i]);
        if (name < s.lineDrawing.size()) s.lineDrawing[name] = pairs[i + 1];
    }
    chooseSync(s);
    FrameTerminal t;
    for (int code = 0; code < 256; ++code) addEntry(t.glyphs, glyphOf(static_cast<uint8_t>(code)));
    loadPens(t);
    makeMoves(t);
    t.rmam = s.rmam;
    t.smam = s.smam;
    setFrameTerminal(std::move(t));
}

// The bytes that undo full-screen mode, for the crash handler.
void prepareEmergencyRestore()
{
    static std::string sequence;
    for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"}) sequence += plain(name);
    setEmergencyRestore(sequence.c_str());
}

void readTerminalSize()
{
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        display.lines = size.ws_row;
        display.columns = size.ws_col;
        return;
    }
    display.lines = LINES;
    display.columns = COLS;
}

// ------------------------------------------------------------ the output

// A terminal of 24 rows shows rows 2 to 25: the top edge and its title are
// folded away, and everything else stands where it would.
constexpr int smallestRows = screenRows - 1;

int foldedRows() { return display.lines == smallestRows ? 1 : 0; }

// One frame's bytes, sent with as few writes as the terminal takes them in.
void sendFrame(const std::string& frame) { writeToTerminal(frame.data(), frame.size()); }

// 0 hidden, 1 underline, 2 block, from the BIOS shape word.
int cursorVisibility()
{
    const uint8_t high = static_cast<uint8_t>(pc.cursorShape >> 8);
    if (high & 0x20) return 0;
    if (pc.cursorRow >= screenRows || pc.cursorColumn >= screenColumns || pc.cursorRow < foldedRows()) return 0;
    return (high & 0x1F) == 0 ? 2 : 1;
}

void placeCursor(std::string& frame, int visibility)
{
    const Strings& s = display.strings;
    const int row = pc.cursorRow - foldedRows();
    if (visibility != 0 && (display.tip.row != row || display.tip.column != pc.cursorColumn)) {
        frame += moveFrom(display.tip, row, pc.cursorColumn);
        display.tip.row = row;
        display.tip.column = pc.cursorColumn;
    }
    if (visibility == display.shownCursor) return;
    // Some terminals' "very visible" sequence only changes the shape, so a
    // hidden cursor is first shown the ordinary way.
    if (visibility == 0)
        frame += s.civis;
    else
        frame += s.cnorm;
    if (visibility == 2) frame += s.cvvis;
}

bool unchanged(int visibility)
{
    return !display.fullRedraw && display.shownLines == display.lines && display.shownColumns == display.columns &&
           display.shownCursor == visibility && display.shownRow == pc.cursorRow &&
           display.shownColumn == pc.cursorColumn && display.shown == pc.colorPage;
}

void drawPage()
{
    const int visibility = cursorVisibility();
    if (unchanged(visibility)) return;
    std::string& frame = display.frame;
    frame = display.strings.syncBegin;
    const bool everything =
        display.fullRedraw || display.shownLines != display.lines || display.shownColumns != display.columns;
    if (everything) {
        frame += display.strings.sgr0 + display.strings.clear + display.strings.enacs;
        display.tip = Tip{};
        display.shownCursor = -1;
    }
    // The bottom right cell of a terminal that wraps there would scroll it.
    FrameRows rows;
    rows.first = foldedRows();
    rows.everything = everything;
    if (display.strings.wrapsAtCorner) {
        rows.cornerRow = display.lines - 1 + rows.first;
        rows.cornerColumn = display.columns - 1;
    }
    composeRows(frame, display.tip, display.shown, pc.colorPage, rows);
    placeCursor(frame, visibility);
    frame += display.strings.syncEnd;
    sendFrame(frame);
    display.shown = pc.colorPage;
    display.shownRow = pc.cursorRow;
    display.shownColumn = pc.cursorColumn;
    display.shownCursor = visibility;
    display.shownLines = display.lines;
    display.shownColumns = display.columns;
    display.fullRedraw = false;
}

// The notice stands alone on a cleared screen, each line cut to the width;
// it is sent again when the size changes or the terminal may show anything
// (a continue). Growing to fit is a change of size, so the page then comes
// back whole. Its second line says how to leave, as keys do nothing here.
void drawTooSmall()
{
    if (!display.fullRedraw && display.shownLines == display.lines && display.shownColumns == display.columns) return;
    const std::string lines[] = {"Bexlor needs 80 x 24; this terminal is " + std::to_string(display.columns) + " x " +
                                     std::to_string(display.lines),
                                 "Ctrl-C ends Bexlor; other keys are ignored until it fits"};
    const Strings& s = display.strings;
    std::string frame = s.syncBegin + s.sgr0 + s.clear;
    for (int row = 0; row < 2 && row < display.lines; ++row) {
        // The bottom right cell would scroll a terminal that wraps there.
        const bool corner = row == display.lines - 1 && s.wrapsAtCorner;
        const auto room = static_cast<std::size_t>(display.columns - (corner ? 1 : 0));
        frame += cursorTo(row, 0) + lines[row].substr(0, room);
    }
    sendFrame(frame + s.civis + s.syncEnd);
    display.tip = Tip{};
    display.shownLines = display.lines;
    display.shownColumns = display.columns;
    display.fullRedraw = false;
}

// A frame holds no byte the terminal driver would translate (every move is
// a cursor sequence, never a line feed), so output processing is turned
// off: the kernel then copies a frame without looking at each byte. ncurses
// keeps the mode as the program's, for the return from a stop.
void sendUnprocessed()
{
    termios modes{};
    if (tcgetattr(STDOUT_FILENO, &modes) != 0) return;
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    if (tcsetattr(STDOUT_FILENO, TCSADRAIN, &modes) == 0) def_prog_mode();
}

// ncurses puts the terminal in its modes and clears it once; it draws
// nothing after that, so it must never find its own window changed.
bool enterFullScreen()
{
    display.utf8 = chooseUtf8Locale();
    display.screen = newterm(nullptr, stdout, stdin);
    if (display.screen == nullptr) return false;
    display.entered = true;
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    sendUnprocessed();
    loadStrings();
    prepareEmergencyRestore();
    refresh();
    readTerminalSize();
    return true;
}

}  // namespace

// Without a working terminal there is no way on; say so and leave (the
// end, end.cpp, runs at exit). Once a console line is queued the shell's
// screen stays as it is: a start that fails on the command line must not
// flash the full screen while it beeps.
bool ensureFullScreen()
{
    if (display.entered) return true;
    if (display.stopped || consoleLinesQueued() || display.screen != nullptr) return false;
    if (enterFullScreen()) return true;
    writeConsoleLine(stderr, "bexlor: cannot start full-screen mode on this terminal");
    std::exit(2);
}

void present()
{
    if (display.stopped || consoleLinesQueued() || !ensureFullScreen()) return;
    if (display.lines < smallestRows || display.columns < screenColumns) {
        drawTooSmall();
        return;
    }
    drawPage();
}

bool screenFits() { return !display.entered || (display.lines >= smallestRows && display.columns >= screenColumns); }

void noteResize()
{
    if (!display.entered) return;
    readTerminalSize();
    display.fullRedraw = true;
}

bool inFullScreen() { return display.entered; }

// The shell gets the terminal in its own colours with a cursor it can see.
void suspendFullScreen()
{
    if (!display.entered) return;
    sendFrame(display.strings.sgr0 + display.strings.cnorm);
    endwin();
    std::fflush(stdout);
}

// ncurses' refresh after endwin puts its modes and the alternate screen
// back; the whole page then follows, as the terminal may show anything.
void resumeFullScreen()
{
    if (!display.entered) return;
    reset_prog_mode();
    refresh();
    readTerminalSize();
    display.fullRedraw = true;
}

// Leaving the alternate screen gives the shell back what it showed before;
// a terminal without one is cleared instead.
void leaveFullScreen()
{
    if (!display.entered) return;
    display.entered = false;
    display.stopped = true;
    const bool alternate = !plain("rmcup").empty();
    sendFrame(display.strings.syncEnd + display.strings.sgr0 + display.strings.cnorm +
              (alternate ? std::string() : display.strings.clear));
    curs_set(1);
    endwin();
    std::fflush(stdout);
}

void ringBell()
{
    if (display.entered) {
        sendFrame(plain("bel").empty() ? "\a" : plain("bel"));
        return;
    }
    std::fputc('\a', stdout);
    std::fflush(stdout);
}

}  // namespace termhost
