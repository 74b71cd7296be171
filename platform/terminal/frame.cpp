// Composing a frame from the terminal's strings (frame.h).
//
// A row is written into scratch space in each order, and the shorter goes
// into the frame; left to right is not written when the other order already
// costs less than it could. Everything a cell needs is a copy of
// bytes made before: the glyph, the move, and the pen change from one
// attribute to another, made the first time it is used. The scratch is
// sized for the worst a row can take, so the loops copy without checking.
#include "platform/terminal/frame.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace termhost {
namespace {

// A pen change made once: its bytes' place in `penBytes`; size 0 is a change
// not made yet, otherwise the bytes are size - 1 long.
struct PenEntry {
    uint32_t offset = 0;
    uint32_t size = 0;
};

// From each attribute, and from a pen not known (the 257th), to each.
constexpr std::size_t unknownPen = 256;
using PenEntries = std::array<PenEntry, 257 * 256>;

// Short strings are copied `slack` bytes at a time, a fixed size the
// compiler copies in two moves: every table ends in that many zero bytes,
// and the scratch rows have that much room past their worst.
constexpr std::size_t slack = 16;

FrameTerminal term;
PenEntries penEntries;  // zero-filled, and in no page until used
bool penEntriesUsed = false;
std::string penBytes;  // the pen changes made, then `slack` zero bytes
std::size_t rowWorst = 0;  // the most bytes one row can take in either order
std::size_t shortestPiece = 0;  // no pen change is shorter
std::size_t shortestCup = 0;    // no move to a row and column is shorter
std::size_t shortestGlyph = 0;  // no glyph is shorter
std::string inOrderRow, byAttributeRow;

// PC colour order is blue-green-red in bits 0-2; ANSI order is red-green-blue.
constexpr std::array<int, 8> ansiForPc = {0, 4, 2, 6, 1, 5, 3, 7};

// The terminal's colours and flags for a PC attribute.
struct Look {
    int foreground = 0;  // terminal colour number
    int background = 0;
    bool bold = false, blink = false, reverse = false;
};

Look lookOf(uint8_t attribute)
{
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    Look look;
    look.blink = (attribute & 0x80) != 0;
    look.background = ansiForPc[background];
    look.foreground = ansiForPc[foreground & 7];
    if (term.colors == ColorModel::sixteen)
        look.foreground += foreground & 8;
    else
        look.bold = (foreground & 8) != 0;
    if (term.colors == ColorModel::none) look.reverse = background != 0;
    return look;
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
    const Look to = lookOf(attribute);
    const Look from = lookOf(pen.attribute);
    const bool reset =
        !pen.known || (from.bold && !to.bold) || (from.blink && !to.blink) || (from.reverse && !to.reverse);
    std::array<const Piece*, 6> pieces{};
    std::size_t count = 0;
    if (reset) pieces[count++] = &term.reset;
    if (to.bold && (reset || !from.bold)) pieces[count++] = &term.bold;
    if (to.blink && (reset || !from.blink)) pieces[count++] = &term.blink;
    if (to.reverse && (reset || !from.reverse)) pieces[count++] = &term.reverse;
    if (term.colors != ColorModel::none) {
        if (reset || from.foreground != to.foreground) pieces[count++] = &term.foregrounds[to.foreground];
        if (reset || from.background != to.background) pieces[count++] = &term.backgrounds[to.background];
    }
    appendMerged(out, pieces, count);
}

// The first use of a change makes it, out of the way of the frame's loops.
[[gnu::noinline]] void makePenEntry(PenEntry& entry, const Pen& pen, uint8_t attribute)
{
    static std::string made;
    made.clear();
    makePenChange(made, pen, attribute);
    penBytes.resize(penBytes.size() - slack);
    entry.offset = static_cast<uint32_t>(penBytes.size());
    entry.size = static_cast<uint32_t>(made.size() + 1);
    penBytes += made;
    penBytes.append(slack, '\0');
    penEntriesUsed = true;
}

// While a row is drawn the pen is one number, its attribute or noPen, so
// that the pen the cell needs is one comparison away and the pen entry one
// index.
constexpr int noPen = static_cast<int>(unknownPen);

inline int penNumber(const Pen& pen) { return pen.known ? pen.attribute : noPen; }
inline Pen penOf(int number) { return number == noPen ? Pen{} : Pen{true, static_cast<uint8_t>(number)}; }

inline const PenEntry& penEntryOf(int pen, uint8_t attribute)
{
    PenEntry& entry = penEntries[static_cast<std::size_t>(pen) * 256 + attribute];
    if (entry.size == 0) makePenEntry(entry, penOf(pen), attribute);
    return entry;
}

inline std::size_t penChangeSize(int pen, uint8_t attribute)
{
    if (pen == attribute) return 0;
    return penEntryOf(pen, attribute).size - 1;
}

// `bytes` is followed by at least `slack` readable bytes, and `at` has room.
inline char* put(char* at, const char* bytes, std::size_t count)
{
    if (count <= slack)
        std::memcpy(at, bytes, slack);
    else
        std::memcpy(at, bytes, count);
    return at + count;
}

inline char* put(char* at, std::string_view bytes) { return put(at, bytes.data(), bytes.size()); }

inline char* putExact(char* at, const std::string& bytes)
{
    std::memcpy(at, bytes.data(), bytes.size());
    return at + bytes.size();
}

inline std::size_t entrySize(const ByteTable& table, std::size_t index)
{
    return table.start[index + 1] - table.start[index];
}

std::size_t largestEntry(const ByteTable& table)
{
    std::size_t largest = 0;
    for (std::size_t i = 0; i + 1 < table.start.size(); ++i) largest = std::max(largest, entrySize(table, i));
    return largest;
}

std::size_t smallestEntry(const ByteTable& table)
{
    std::size_t smallest = table.start.size() > 1 ? entrySize(table, 0) : 0;
    for (std::size_t i = 1; i + 1 < table.start.size(); ++i) smallest = std::min(smallest, entrySize(table, i));
    return smallest;
}

// A table's strings as the loops read them: its addresses in locals, which
// the compiler keeps in registers.
struct Strings {
    const char* bytes;
    const uint32_t* start;

    [[nodiscard]] std::size_t size(std::size_t index) const { return start[index + 1] - start[index]; }
    [[nodiscard]] std::string_view operator[](std::size_t index) const { return {bytes + start[index], size(index)}; }
};

inline Strings stringsOf(const ByteTable& table) { return {table.bytes.data(), table.start.data()}; }

// The row being composed: its cells in the page, and where on it a cell
// needs wrapping turned off.
struct Row {
    const uint8_t* cells;  // the row's first cell in the page: character, then attribute
    int shownRow;          // the terminal's row
    int cornerColumn;      // -1 unless the corner cell is on this row
};

// A cell of a row, composed (Row) or being drawn (RowDraw).
template <typename Cells>
inline uint8_t charAt(const Cells& row, int column)
{
    return row.cells[column * 2];
}
template <typename Cells>
inline uint8_t attributeAt(const Cells& row, int column)
{
    return row.cells[column * 2 + 1];
}

inline std::size_t glyphSize(uint8_t code) { return entrySize(term.glyphs, code); }

inline std::string_view entryAt(const ByteTable& table, std::size_t index)
{
    return {table.bytes.data() + table.start[index], entrySize(table, index)};
}

// Along the row when the cursor is known to stand on it and that is
// shorter, else to the row and column. A move along the row shorter than
// any move to a row and column is taken without a look at the large table
// of those, which a frame would otherwise read a piece of at every move.
inline std::string_view shortestMove(int tipRow, int tipColumn, int row, int column)
{
    std::string_view along;
    if (tipRow == row && tipColumn >= 0) {
        along = entryAt(term.hpa, static_cast<std::size_t>(column));
        if (tipColumn < column) {
            const std::string_view cuf = entryAt(term.cuf, static_cast<std::size_t>(column - tipColumn));
            if (!cuf.empty() && (along.empty() || cuf.size() < along.size())) along = cuf;
        }
        if (!along.empty() && along.size() < shortestCup) return along;
    }
    const std::string_view cup = entryAt(term.cup, static_cast<std::size_t>(row * screenColumns + column));
    return !along.empty() && along.size() < cup.size() ? along : cup;
}

// A row as it is drawn: its cells, where it starts among the terminal's
// cells, and the cursor and pen its bytes so far leave. The cursor is a
// cell number (row * 80 + column; -1: not known) and the pen a number (see
// noPen): the loop then keeps them and the tables' addresses in registers.
// (In memory, the compiler would read them again after every byte written
// through a char pointer, which may alias anything.)
struct RowDraw {
    const uint8_t* cells;
    int rowStart;
    int cornerColumn;
    int position;
    int pen;
};

// Sends the cell where the cursor stands.
[[gnu::always_inline]] inline char* putCell(char* at, RowDraw& row, int column, Strings glyphs)
{
    const uint8_t attribute = attributeAt(row, column);
    if (row.pen != attribute) {
        const PenEntry& entry = penEntryOf(row.pen, attribute);
        at = put(at, penBytes.data() + entry.offset, entry.size - 1);
        row.pen = attribute;
    }
    const uint8_t code = charAt(row, column);
    if (column == row.cornerColumn) [[unlikely]] {
        at = putExact(at, term.rmam);
        at = put(at, glyphs[code]);
        at = putExact(at, term.smam);
    } else {
        at = put(at, glyphs[code]);
    }
    // Past the last column the terminal may wait to wrap: where the cursor
    // stands is then its own affair.
    row.position = column + 1 < screenColumns ? row.rowStart + column + 1 : -1;
    return at;
}

// Whether the cells from the cursor to the column, as the page has them,
// cost no more than the budget to send again, each counted with the pen
// change it then needs, and the column's own pen change after them.
// Resending costs at least the shortest glyph a cell, and a pen change
// first where the first cell is not in the pen: most moves over another
// attribute's cells are settled so, without a look up.
inline bool resendFits(const RowDraw& row, int from, int column, std::size_t budget)
{
    int pen = row.pen;
    const bool penFirst = attributeAt(row, from) != pen;
    const std::size_t least =
        static_cast<std::size_t>(column - from) * shortestGlyph + (penFirst ? shortestPiece : 0);
    if (least > budget) return false;
    std::size_t resent = 0;
    for (int gap = from; gap < column && resent <= budget; ++gap) {
        resent += penChangeSize(pen, attributeAt(row, gap)) + glyphSize(charAt(row, gap));
        pen = attributeAt(row, gap);
    }
    return resent <= budget && resent + penChangeSize(pen, attributeAt(row, column)) <= budget;
}

// Brings the cursor to a cell it does not stand on: the cells between, as
// the page has them, are sent again where that costs fewer bytes than the
// move over them.
[[gnu::always_inline]] inline char* placeAt(char* at, RowDraw& row, int column)
{
    const bool onRow = row.position >= row.rowStart && row.position < row.rowStart + screenColumns;
    const int tipColumn = onRow ? row.position - row.rowStart : -1;
    const int shownRow = row.rowStart / screenColumns;
    const std::string_view move = shortestMove(onRow ? shownRow : -1, tipColumn, shownRow, column);
    if (onRow && tipColumn < column) {
        const std::size_t budget = move.size() + penChangeSize(row.pen, attributeAt(row, column));
        if (resendFits(row, tipColumn, column, budget)) {
            const Strings glyphs = stringsOf(term.glyphs);
            for (int gap = tipColumn; gap < column; ++gap) at = putCell(at, row, gap, glyphs);
            return at;
        }
    }
    row.position = row.rowStart + column;
    return put(at, move);
}

// A cell whose foreground is its background shows nothing on a PC (the
// program hides a line so).
inline bool hidden(uint8_t attribute) { return (attribute & 0x0F) == ((attribute >> 4) & 0x07); }

// The cells of a row a frame sends: those changed, less one that cannot be
// sent; their columns, left to right. And whether a cell of the row is
// hidden, to be sent blank.
struct RowChanges {
    std::array<uint8_t, screenColumns> columns;
    int count;
    bool hides;
};

// Four cells at a time as a 64-bit word: a cell is a 16-bit lane, its
// character the low byte, as a little-endian machine loads it.
inline uint64_t cellsWord(const uint8_t* cells)
{
    uint64_t word;
    std::memcpy(&word, cells, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

// Whether a lane of the word is zero; exact for the question of any.
inline bool anyLaneZero(uint64_t word)
{
    constexpr uint64_t ones = 0x0001000100010001ULL;
    constexpr uint64_t highs = 0x8000800080008000ULL;
    return ((word - ones) & ~word & highs) != 0;
}

RowChanges changesIn(const Row& row, const uint8_t* shown, bool everything)
{
    RowChanges changes;
    changes.count = 0;
    changes.hides = false;
    const uint8_t* const cells = row.cells;
    if (!everything && std::memcmp(shown, cells, screenColumns * 2) == 0) return changes;
    // The cell that would scroll goes out only with wrapping off.
    const int unsendable = term.rmam.empty() ? row.cornerColumn : -1;
    static_assert(screenColumns % 4 == 0);
    constexpr uint64_t lowNibbles = 0x000F000F000F000FULL;
    constexpr uint64_t backgrounds = 0x0007000700070007ULL;
    int count = 0;
    bool hides = false;
    for (int column = 0; column < screenColumns; column += 4) {
        const uint64_t now = cellsWord(cells + column * 2);
        const uint64_t differ = everything ? ~0ULL : now ^ cellsWord(shown + column * 2);
        const uint64_t attributes = now >> 8;
        hides |= anyLaneZero((attributes & lowNibbles) ^ ((attributes >> 4) & backgrounds));
        for (int lane = 0; lane < 4; ++lane) {
            // Written whether or not it counts: no branch on the data.
            changes.columns[static_cast<std::size_t>(count)] = static_cast<uint8_t>(column + lane);
            const bool changed = ((differ >> (16 * lane)) & 0xFFFF) != 0 && column + lane != unsendable;
            count += changed ? 1 : 0;
        }
    }
    changes.count = count;
    changes.hides = hides;
    return changes;
}

// A row's cells in the order given.
char* drawCells(char* at, Tip& tip, const Row& row, const uint8_t* columns, int count)
{
    if (count == 0) return at;
    const int rowStart = row.shownRow * screenColumns;
    RowDraw draw{row.cells, rowStart, row.cornerColumn,
                 tip.row >= 0 && tip.column >= 0 ? tip.row * screenColumns + tip.column : -1, penNumber(tip.pen)};
    const Strings glyphs = stringsOf(term.glyphs);
    for (const uint8_t* next = columns; next != columns + count; ++next) {
        const int column = *next;
        if (draw.position != rowStart + column) at = placeAt(at, draw, column);
        at = putCell(at, draw, column, glyphs);
    }
    tip.row = draw.position < 0 ? -1 : draw.position / screenColumns;
    tip.column = draw.position < 0 ? -1 : draw.position % screenColumns;
    tip.pen = penOf(draw.pen);
    return at;
}

// A row's changes one attribute at a time: the pen's own first, then the
// attributes as they come, each pass its columns left to right. Beside
// them, the least the row costs left to right: its glyphs, and a pen change
// at least wherever the attribute differs from the changed cell before,
// whatever cells go out between them.
struct Passes {
    std::array<uint8_t, screenColumns> columns;  // pass by pass
    int count;
    std::size_t inOrderLeast;
};

// Fewer than two passes: the order above is the same.
void sortIntoPasses(Passes& passes, const Tip& tip, const Row& row, const RowChanges& changes)
{
    std::array<uint8_t, 256> passOf;  // valid for the attributes seen
    std::array<bool, 256> seen{};
    std::array<uint8_t, screenColumns> sizes{};
    std::array<uint8_t, screenColumns> passOfChange;
    const Strings glyphs = stringsOf(term.glyphs);
    int count = 0;
    if (tip.pen.known) {
        for (int i = 0; i < changes.count; ++i) {
            if (attributeAt(row, changes.columns[i]) != tip.pen.attribute) continue;
            seen[tip.pen.attribute] = true;
            passOf[tip.pen.attribute] = static_cast<uint8_t>(count++);
            break;
        }
    }
    std::size_t least = 0;
    Pen pen = tip.pen;
    for (int i = 0; i < changes.count; ++i) {
        const int column = changes.columns[static_cast<std::size_t>(i)];
        const uint8_t attribute = attributeAt(row, column);
        if (!seen[attribute]) passOf[attribute] = static_cast<uint8_t>(count++);
        seen[attribute] = true;
        passOfChange[static_cast<std::size_t>(i)] = passOf[attribute];
        ++sizes[passOf[attribute]];
        least += glyphs.size(charAt(row, column));
        if (!pen.known || pen.attribute != attribute) least += shortestPiece;
        pen = Pen{true, attribute};
    }
    passes.count = count;
    passes.inOrderLeast = least;
    if (count < 2) return;
    std::array<uint8_t, screenColumns> next;
    int first = 0;
    for (int pass = 0; pass < count; ++pass) {
        next[static_cast<std::size_t>(pass)] = static_cast<uint8_t>(first);
        first += sizes[static_cast<std::size_t>(pass)];
    }
    for (int i = 0; i < changes.count; ++i)
        passes.columns[next[passOfChange[static_cast<std::size_t>(i)]]++] = changes.columns[static_cast<std::size_t>(i)];
}

// The cheaper of the two orders; left to right where they cost the same.
void drawRow(std::string& frame, Tip& tip, const Row& row, const RowChanges& changes)
{
    Passes passes;
    sortIntoPasses(passes, tip, row, changes);
    Tip byAttribute = tip;
    char* const second = byAttributeRow.data();
    std::size_t byAttributeSize = std::string::npos;
    // Where colours alternate (the odd and even bytes), moving over the
    // other colour's cells costs less than changing the pen for each.
    if (passes.count >= 2)
        byAttributeSize =
            static_cast<std::size_t>(drawCells(second, byAttribute, row, passes.columns.data(), changes.count) - second);
    if (byAttributeSize >= passes.inOrderLeast) {
        Tip inOrder = tip;
        char* const first = inOrderRow.data();
        const std::size_t inOrderSize =
            static_cast<std::size_t>(drawCells(first, inOrder, row, changes.columns.data(), changes.count) - first);
        if (inOrderSize <= byAttributeSize) {
            frame.append(first, inOrderSize);
            tip = inOrder;
            return;
        }
    }
    frame.append(second, byAttributeSize);
    tip = byAttribute;
}

// A hidden cell goes out blank: a terminal without colours would show its
// character, and one with colours would keep the text for a copy from the
// screen.
const uint8_t* withHiddenBlank(const uint8_t* cells, std::array<uint8_t, screenColumns * 2>& visible)
{
    std::memcpy(visible.data(), cells, visible.size());
    for (std::size_t column = 0; column < screenColumns; ++column) {
        if (hidden(visible[column * 2 + 1])) visible[column * 2] = ' ';
    }
    return visible.data();
}

}  // namespace

void addEntry(ByteTable& table, std::string_view bytes)
{
    table.bytes += bytes;
    table.start.push_back(static_cast<uint32_t>(table.bytes.size()));
}

std::string_view entryOf(const ByteTable& table, std::size_t index)
{
    if (index + 1 >= table.start.size()) return {};
    return entryAt(table, index);
}

// The worst a row takes: for each cell a move, the cells resent in its
// place (no more than the move and a pen change), and the cell itself. A
// pen change is never longer than all its pieces together.
void setFrameTerminal(FrameTerminal terminal)
{
    term = std::move(terminal);
    for (ByteTable* table : {&term.glyphs, &term.cup, &term.hpa, &term.cuf}) table->bytes.append(slack, '\0');
    if (penEntriesUsed) penEntries.fill(PenEntry{});
    penEntriesUsed = false;
    penBytes.assign(slack, '\0');
    // Between two attributes a colour terminal changes at least one piece.
    shortestPiece = 0;
    if (term.colors != ColorModel::none) {
        shortestPiece = std::min({term.reset.bytes.size(), term.bold.bytes.size(), term.blink.bytes.size(),
                                  term.reverse.bytes.size()});
        const int foregrounds = term.colors == ColorModel::sixteen ? 16 : 8;
        for (int colour = 0; colour < foregrounds; ++colour)
            shortestPiece = std::min(shortestPiece, term.foregrounds[static_cast<std::size_t>(colour)].bytes.size());
        for (const Piece& piece : term.backgrounds) shortestPiece = std::min(shortestPiece, piece.bytes.size());
    }
    std::size_t pen = term.reset.bytes.size() + term.bold.bytes.size() + term.blink.bytes.size() +
                      term.reverse.bytes.size() + 3;
    std::size_t colours = 0;
    for (const Piece& piece : term.foregrounds) colours = std::max(colours, piece.bytes.size());
    pen += colours;
    colours = 0;
    for (const Piece& piece : term.backgrounds) colours = std::max(colours, piece.bytes.size());
    pen += colours;
    shortestGlyph = smallestEntry(term.glyphs);
    shortestCup = smallestEntry(term.cup);
    const std::size_t move = std::max({largestEntry(term.cup), largestEntry(term.hpa), largestEntry(term.cuf)});
    const std::size_t cell = pen + term.rmam.size() + largestEntry(term.glyphs) + term.smam.size();
    rowWorst = screenColumns * (move + pen + cell);
    inOrderRow.assign(rowWorst + slack, '\0');
    byAttributeRow.assign(rowWorst + slack, '\0');
}

std::string_view moveFrom(const Tip& tip, int row, int column) { return shortestMove(tip.row, tip.column, row, column); }

void composeRows(std::string& frame, Tip& tip, const VideoPage& shown, const VideoPage& page, const FrameRows& rows)
{
    std::array<uint8_t, screenColumns * 2> visible;
    for (int row = std::max(rows.first, 0); row < screenRows; ++row) {
        const std::size_t start = static_cast<std::size_t>(row * screenColumns) * 2;
        Row here{page.data() + start, row - rows.first, row == rows.cornerRow ? rows.cornerColumn : -1};
        const RowChanges changes = changesIn(here, shown.data() + start, rows.everything);
        if (changes.count == 0) continue;
        if (changes.hides) here.cells = withHiddenBlank(here.cells, visible);
        drawRow(frame, tip, here, changes);
    }
}

}  // namespace termhost
