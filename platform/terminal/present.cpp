// Showing the colour page on the terminal.
//
// Full-screen mode starts at the first present, so a start that fails on the
// command line never touches the screen. ncurses sets the terminal up, reads
// the keys and gives the terminal back; the frames are composed here from
// terminfo's strings, because ncurses sends the foreground and the
// background again for every change of colour pair and flushes a frame in
// pieces. A present compares the page with what the terminal shows, and
// sends only the changed cells, only the part of the attribute that
// changed, in one write, inside the terminal's synchronized update where it
// has one: no frame is seen half drawn. The strings a frame is made of are
// filled in once, not per change, and each row goes out in the order that
// costs fewer bytes: left to right, or one attribute at a time, moving over
// the other attributes' cells. Every cell goes out as a glyph of
// the code page 437 table, so no data byte can reach the terminal as a
// control sequence. This file owns full-screen mode (entering it, a stop,
// leaving it) and what the terminal shows.
#include <algorithm>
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
#include "platform/terminal/terminal.h"

// term.h names the terminal's numbers as macros; the size is read here.
#undef lines
#undef columns

namespace termhost {
namespace {

// How the terminal's colours carry the PC's sixteen foregrounds and eight
// backgrounds.
enum class ColorModel : uint8_t {
    none,     // no colours: reverse video stands for a background
    eight,    // 8 colours, bright foregrounds as bold
    sixteen,  // 16 colours or more
};

// One piece of a pen change, padded through tputs; `parameters` holds what
// stands between "\e[" and "m" when the piece is a plain SGR sequence (no
// padding, nothing else), so that several merge into one sequence.
struct Piece {
    std::string bytes;
    std::string parameters;
    bool sgr = false;
};

// The 256 glyphs' bytes end to end, each from its start to the next's: a
// frame reads a few cache lines of them, not a string object per glyph.
struct Glyphs {
    std::string bytes;
    std::array<uint16_t, 257> start{};
};

// The terminfo strings a frame is made of, padded through tputs (those with
// parameters once they are filled in); empty where the terminal has none.
// What a frame needs over and over is made once: the pieces of every pen,
// every glyph, and each cursor move the first time it is used.
struct Strings {
    std::string cup, cuf, hpa, sgr0, clear, civis, cnorm, cvvis, rmam, smam, cuf1;
    std::string syncBegin, syncEnd, enacs, smacs, rmacs;
    Piece reset, bold, blink, reverse;  // reset: sgr0
    std::array<Piece, 16> foregrounds;
    std::array<Piece, 8> backgrounds;
    Glyphs glyphs;
    std::array<char, 128> lineDrawing{};  // acsc: the byte for each line name, 0 where none
    bool wrapsAtCorner = false;  // am without xenl: the last cell would scroll
};

// The cursor moves within the 80 x 25 screen, each kind filled in for
// every place once; empty where the terminal lacks the kind.
struct Moves {
    std::array<std::string, screenRows * screenColumns> cup;
    std::array<std::string, screenColumns> hpa;
    std::array<std::string, screenColumns> cuf;  // by the distance
    std::size_t shortestCup = 0;
};

// The bytes of each change of pen, from one attribute to another (the
// 257th "from" is a pen not known), made the first time it is needed. Few
// of them are ever used, and the pages of the others are never touched.
struct PenChange {
    uint8_t size;  // 0: not made yet; tooLong: made afresh each time
    std::array<char, 31> bytes;
};
constexpr uint8_t tooLong = 0xFF;
using PenChanges = std::array<PenChange, 257 * 256>;

// What the terminal is showing, as far as our own bytes put it there.
struct Pen {
    bool known = false;
    uint8_t attribute = 0;
};

// Where a frame's bytes so far leave the terminal: its cursor (-1: not
// known) and its pen.
struct Tip {
    int row = -1, column = -1;
    Pen pen;
};

struct Display {
    bool entered = false;
    bool stopped = false;  // full-screen mode was left, for good
    bool fullRedraw = true;
    bool utf8 = true;
    ColorModel colors = ColorModel::none;
    Strings strings;
    Moves moves;
    std::array<uint8_t, videoPageBytes> shown{};
    int shownRow = -1, shownColumn = -1, shownCursor = -1;
    int lines = 0, columns = 0;  // the terminal's size
    int shownLines = 0, shownColumns = 0;
    Tip tip;
    int cornerRow = -1, cornerColumn = -1;  // the page's cell that would scroll, for this frame
    std::string frame, byRun, byAttribute;  // kept, so a frame allocates nothing
    SCREEN* screen = nullptr;
};

Display display;
PenChanges penChanges;  // zero-filled and in no page until used

// PC colour order is blue-green-red in bits 0-2; ANSI order is red-green-blue.
constexpr std::array<int, 8> ansiForPc = {0, 4, 2, 6, 1, 5, 3, 7};

// Glyphs are drawn as UTF-8 only where the user's locale is UTF-8 (the
// answer). Keys are read as UTF-8 whatever the locale, so ncurses gets a
// UTF-8 character set where one exists; the user's locale is kept for
// everything else.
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

void loadPens(Strings& s)
{
    s.reset = pieceOf(s.sgr0);
    s.bold = pieceOf(plain("bold"));
    s.blink = pieceOf(plain("blink"));
    s.reverse = pieceOf(plain("rev"));
    const std::string setaf = parameterized("setaf"), setab = parameterized("setab");
    const int colors = tigetnum("colors");
    if (setaf.empty() || setab.empty() || colors < 8)
        display.colors = ColorModel::none;
    else
        display.colors = colors >= 16 ? ColorModel::sixteen : ColorModel::eight;
    if (display.colors == ColorModel::none) return;
    const int foregrounds = display.colors == ColorModel::sixteen ? 16 : 8;
    for (int colour = 0; colour < foregrounds; ++colour) s.foregrounds[colour] = colourPiece(setaf, colour, false);
    for (int colour = 0; colour < 8; ++colour) s.backgrounds[colour] = colourPiece(setab, colour, true);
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
    s.glyphs.bytes.clear();
    for (int code = 0; code < 256; ++code) {
        s.glyphs.start[code] = static_cast<uint16_t>(s.glyphs.bytes.size());
        s.glyphs.bytes += glyphOf(static_cast<uint8_t>(code));
    }
    s.glyphs.start[256] = static_cast<uint16_t>(s.glyphs.bytes.size());
    chooseSync(s);
    loadPens(s);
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

// The terminal's colours and flags for a PC attribute.
struct Look {
    int foreground = 0;  // terminal colour number
    int background = 0;
    bool bold = false, blink = false, reverse = false;
};

Look lookFor(uint8_t attribute)
{
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    Look look;
    look.blink = (attribute & 0x80) != 0;
    look.background = ansiForPc[background];
    look.foreground = ansiForPc[foreground & 7];
    if (display.colors == ColorModel::sixteen)
        look.foreground += foreground & 8;
    else
        look.bold = (foreground & 8) != 0;
    if (display.colors == ColorModel::none) look.reverse = background != 0;
    return look;
}

const Look& lookOf(uint8_t attribute)
{
    static std::array<Look, 256> looks;
    static ColorModel madeFor = ColorModel::none;
    static bool made = false;
    if (!made || madeFor != display.colors) {
        for (int code = 0; code < 256; ++code) looks[code] = lookFor(static_cast<uint8_t>(code));
        made = true;
        madeFor = display.colors;
    }
    return looks[attribute];
}

// Pieces in a row that are plain SGR go out as one sequence.
void appendMerged(std::string& out, const std::array<const Piece*, 6>& pieces, std::size_t count)
{
    std::size_t i = 0;
    while (i < count) {
        if (!pieces[i]->sgr) {
            out += pieces[i++]->bytes;
            continue;
        }
        out += "\033[";
        out += pieces[i]->parameters;
        for (++i; i < count && pieces[i]->sgr; ++i) {
            out += ';';
            out += pieces[i]->parameters;
        }
        out += 'm';
    }
}

// The bytes that change the pen to an attribute: only the part that
// changed, unless a flag goes off, which only sgr0 can do.
void makePenChange(std::string& out, const Pen& pen, uint8_t attribute)
{
    const Strings& s = display.strings;
    const Look& to = lookOf(attribute);
    const Look& from = lookOf(pen.attribute);
    const bool reset =
        !pen.known || (from.bold && !to.bold) || (from.blink && !to.blink) || (from.reverse && !to.reverse);
    std::array<const Piece*, 6> pieces{};
    std::size_t count = 0;
    if (reset) pieces[count++] = &s.reset;
    if (to.bold && (reset || !from.bold)) pieces[count++] = &s.bold;
    if (to.blink && (reset || !from.blink)) pieces[count++] = &s.blink;
    if (to.reverse && (reset || !from.reverse)) pieces[count++] = &s.reverse;
    if (display.colors != ColorModel::none) {
        if (reset || from.foreground != to.foreground) pieces[count++] = &s.foregrounds[to.foreground];
        if (reset || from.background != to.background) pieces[count++] = &s.backgrounds[to.background];
    }
    appendMerged(out, pieces, count);
}

// The first use of a change makes it, out of the way of the frame's loops.
[[gnu::noinline]] void makePenChangeEntry(PenChange& change, const Pen& pen, uint8_t attribute)
{
    static std::string made;
    made.clear();
    makePenChange(made, pen, attribute);
    change.size = made.size() < change.bytes.size() ? static_cast<uint8_t>(made.size()) : tooLong;
    if (change.size != tooLong) std::copy(made.begin(), made.end(), change.bytes.begin());
}

inline const PenChange& penChangeOf(const Pen& pen, uint8_t attribute)
{
    PenChange& change = penChanges[(pen.known ? pen.attribute : 256u) * 256u + attribute];
    if (change.size == 0) makePenChangeEntry(change, pen, attribute);
    return change;
}

void appendPenChange(std::string& out, const Pen& pen, uint8_t attribute)
{
    if (pen.known && pen.attribute == attribute) return;
    const PenChange& change = penChangeOf(pen, attribute);
    if (change.size != tooLong)
        out.append(change.bytes.data(), change.size);
    else
        makePenChange(out, pen, attribute);
}

std::size_t penChangeSize(const Pen& pen, uint8_t attribute)
{
    if (pen.known && pen.attribute == attribute) return 0;
    const PenChange& change = penChangeOf(pen, attribute);
    if (change.size != tooLong) return change.size;
    static std::string scratch;
    scratch.clear();
    makePenChange(scratch, pen, attribute);
    return scratch.size();
}

// ------------------------------------------------------------ the moves

std::string cursorTo(int row, int column)
{
    return padded(tiparm(display.strings.cup.c_str(), row, column));
}

void makeMoves()
{
    const Strings& s = display.strings;
    Moves& m = display.moves;
    for (int row = 0; row < screenRows; ++row) {
        for (int column = 0; column < screenColumns; ++column) m.cup[row * screenColumns + column] = cursorTo(row, column);
    }
    for (int column = 0; column < screenColumns; ++column) {
        m.hpa[column] = s.hpa.empty() ? std::string() : withParameter(s.hpa.c_str(), column);
        m.cuf[column] = s.cuf.empty() || column == 0 ? std::string() : withParameter(s.cuf.c_str(), column);
    }
    if (!s.cuf1.empty() && (m.cuf[1].empty() || s.cuf1.size() < m.cuf[1].size())) m.cuf[1] = s.cuf1;
    m.shortestCup = m.cup[0].size();
    for (const std::string& cup : m.cup) m.shortestCup = std::min(m.shortestCup, cup.size());
}

// The shortest way there (rows here are the terminal's): along the row when
// the cursor is known to stand on it, else to the row and column.
const std::string& moveFrom(const Tip& tip, int row, int column)
{
    const Moves& m = display.moves;
    const std::string& cup = m.cup[static_cast<std::size_t>(row * screenColumns + column)];
    if (tip.row != row || tip.column < 0) return cup;
    const std::string* along = &m.hpa[static_cast<std::size_t>(column)];
    if (tip.column < column) {
        const std::string& cuf = m.cuf[static_cast<std::size_t>(column - tip.column)];
        if (!cuf.empty() && (along->empty() || cuf.size() < along->size())) along = &cuf;
    }
    // Most moves are along the row and shorter than any cup.
    if (!along->empty() && along->size() < m.shortestCup) return *along;
    return !along->empty() && along->size() < cup.size() ? *along : cup;
}

// ------------------------------------------------------------ the cells

uint8_t charAt(int row, int column) { return pc.colorPage[static_cast<std::size_t>(row * screenColumns + column) * 2]; }

uint8_t attributeAt(int row, int column)
{
    return pc.colorPage[static_cast<std::size_t>(row * screenColumns + column) * 2 + 1];
}

std::size_t glyphSize(uint8_t code)
{
    const Glyphs& g = display.strings.glyphs;
    return static_cast<std::size_t>(g.start[code + 1] - g.start[code]);
}

void appendGlyph(std::string& out, uint8_t code)
{
    const Glyphs& g = display.strings.glyphs;
    out.append(g.bytes.data() + g.start[code], glyphSize(code));
}

bool cellChanged(int row, int column, bool everything)
{
    const std::size_t offset = static_cast<std::size_t>(row * screenColumns + column) * 2;
    return everything || display.shown[offset] != pc.colorPage[offset] ||
           display.shown[offset + 1] != pc.colorPage[offset + 1];
}

bool atCorner(int row, int column) { return row == display.cornerRow && column == display.cornerColumn; }

// The bottom right cell of the terminal, in the page's rows, where it
// would scroll; none where it does not.
void findCorner()
{
    const bool wraps = display.strings.wrapsAtCorner;
    display.cornerRow = wraps ? display.lines - 1 + foldedRows() : -1;
    display.cornerColumn = wraps ? display.columns - 1 : -1;
}

// The bottom right cell of a terminal that would scroll there goes out
// with wrapping off, or not at all where it cannot be turned off.
bool unsendable(int row, int column) { return atCorner(row, column) && display.strings.rmam.empty(); }

// Sends the cell where the tip stands.
void putCell(std::string& out, Tip& tip, int row, int column)
{
    const uint8_t attribute = attributeAt(row, column);
    const bool corner = atCorner(row, column);
    appendPenChange(out, tip.pen, attribute);
    tip.pen = Pen{true, attribute};
    if (corner) out += display.strings.rmam;
    appendGlyph(out, charAt(row, column));
    if (corner) out += display.strings.smam;
    // Past the last column the terminal may wait to wrap: where the cursor
    // stands is then its own affair.
    tip.column = column + 1 < screenColumns ? column + 1 : -1;
    if (tip.column < 0) tip.row = -1;
}

// Brings the tip to a cell: the cells between, as the terminal shows them,
// are sent again where that costs fewer bytes than the move over them, each
// way counted with the pen change the cell then needs.
void placeAt(std::string& out, Tip& tip, int row, int column)
{
    const int shownRow = row - foldedRows();
    if (tip.row == shownRow && tip.column == column) return;
    const std::string& move = moveFrom(tip, shownRow, column);
    const uint8_t attribute = attributeAt(row, column);
    if (tip.row == shownRow && tip.column >= 0 && tip.column < column) {
        const std::size_t budget = move.size() + penChangeSize(tip.pen, attribute);
        std::size_t resent = 0;
        Pen pen = tip.pen;
        for (int gap = tip.column; gap < column && resent <= budget; ++gap) {
            resent += penChangeSize(pen, attributeAt(row, gap)) + glyphSize(charAt(row, gap));
            pen = Pen{true, attributeAt(row, gap)};
        }
        if (resent + penChangeSize(pen, attribute) <= budget) {
            while (tip.column < column) putCell(out, tip, row, tip.column);
            return;
        }
    }
    out += move;
    tip.row = shownRow;
    tip.column = column;
}

// The cells of a row a frame sends: those changed, less one that cannot be
// sent; their columns, left to right.
struct RowChanges {
    std::array<uint8_t, screenColumns> columns{};
    std::size_t count = 0;
};

RowChanges changesIn(int row, bool everything)
{
    RowChanges changes;
    const std::size_t start = static_cast<std::size_t>(row * screenColumns) * 2;
    if (!everything && std::memcmp(&display.shown[start], &pc.colorPage[start], screenColumns * 2) == 0) return changes;
    for (int column = 0; column < screenColumns; ++column) {
        if (cellChanged(row, column, everything) && !unsendable(row, column))
            changes.columns[changes.count++] = static_cast<uint8_t>(column);
    }
    return changes;
}

// A row's changed cells from left to right.
void drawRowInOrder(std::string& out, Tip& tip, int row, const RowChanges& changes)
{
    for (std::size_t i = 0; i < changes.count; ++i) {
        placeAt(out, tip, row, changes.columns[i]);
        putCell(out, tip, row, changes.columns[i]);
    }
}

// A row's changed cells one attribute at a time, the pen's own first: where
// colours alternate (the odd and even bytes), moving over the other
// colour's cells costs less than changing the pen for each. False when the
// row holds changes in one attribute only, which is the order above.
bool drawRowByAttribute(std::string& out, Tip& tip, int row, const RowChanges& changes)
{
    std::array<uint8_t, screenColumns> order{};
    std::array<bool, 256> seen{};
    std::size_t count = 0;
    if (tip.pen.known) seen[tip.pen.attribute] = true;
    bool penUsed = false;
    for (std::size_t i = 0; i < changes.count; ++i) {
        const uint8_t attribute = attributeAt(row, changes.columns[i]);
        penUsed = penUsed || (tip.pen.known && attribute == tip.pen.attribute);
        if (!seen[attribute]) order[count++] = attribute;
        seen[attribute] = true;
    }
    if (count + (penUsed ? 1 : 0) < 2) return false;
    if (penUsed) {
        std::copy_backward(order.begin(), order.begin() + count, order.begin() + count + 1);
        order[0] = tip.pen.attribute;
        ++count;
    }
    for (std::size_t pass = 0; pass < count; ++pass) {
        for (std::size_t i = 0; i < changes.count; ++i) {
            if (attributeAt(row, changes.columns[i]) != order[pass]) continue;
            placeAt(out, tip, row, changes.columns[i]);
            putCell(out, tip, row, changes.columns[i]);
        }
    }
    return true;
}

// The cheaper of the two orders.
void drawRow(std::string& frame, int row, bool everything)
{
    const RowChanges changes = changesIn(row, everything);
    if (changes.count == 0) return;
    Tip inOrder = display.tip, byAttribute = display.tip;
    display.byRun.clear();
    display.byAttribute.clear();
    drawRowInOrder(display.byRun, inOrder, row, changes);
    if (drawRowByAttribute(display.byAttribute, byAttribute, row, changes) &&
        display.byAttribute.size() < display.byRun.size()) {
        frame += display.byAttribute;
        display.tip = byAttribute;
        return;
    }
    frame += display.byRun;
    display.tip = inOrder;
}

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
    findCorner();
    for (int row = foldedRows(); row < screenRows; ++row) drawRow(frame, row, everything);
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
    makeMoves();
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
