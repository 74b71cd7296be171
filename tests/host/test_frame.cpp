// The frame writer against a model terminal: whatever the pages, the frame
// must leave the terminal showing the new page, cell for cell, glyph and
// look, having sent each cell only as the new page has it.
//
// The model reads the few sequences a frame is made of (cup, hpa, cuf, SGR,
// wrapping off and on, the line-drawing shift) and is strict where a real
// terminal would only sometimes forgive: text after the last column before
// a cup, a move off the screen, the bottom right cell written with wrapping
// on where the terminal would scroll, and any byte it does not know are
// faults. Each terminal kind is made by hand, so none depends on terminfo.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <ostream>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/common/cp437.h"
#include "platform/terminal/frame.h"

using termhost::ByteTable;
using termhost::ColorModel;
using termhost::FrameRows;
using termhost::FrameTerminal;
using termhost::Piece;
using termhost::Tip;

namespace {

// ------------------------------------------------------ terminal kinds

Piece sgrPiece(const std::string& parameters)
{
    return Piece{"\033[" + parameters + "m", parameters, true};
}

// A piece with padding after it, which never merges.
Piece paddedPiece(const std::string& parameters)
{
    return Piece{"\033[" + parameters + "m" + std::string(3, '\0'), "", false};
}

struct Kind {
    const char* name;
    ColorModel colors;
    bool padded;        // pieces with padding
    bool moves;         // hpa and cuf besides cup
    bool lineDrawing;   // no UTF-8: line glyphs in the shifted set, others as ASCII
    bool wrapsAtCorner; // the bottom right cell would scroll
    bool rmam;          // wrapping can be turned off
};

const Kind kinds[] = {
    {"sixteen colours, every move", ColorModel::sixteen, false, true, false, false, true},
    {"sixteen colours, cup only", ColorModel::sixteen, false, false, false, false, true},
    {"eight colours, bright as bold, line drawing", ColorModel::eight, false, true, true, true, true},
    {"no colours, padded pieces", ColorModel::none, true, true, false, true, true},
    {"eight colours, padded, corner that cannot be sent", ColorModel::eight, true, false, true, true, false},
};

std::string glyphFor(const Kind& kind, uint8_t code)
{
    if (!kind.lineDrawing) return utf8Encode(cp437ToUnicode(code));
    if (code >= 0xB3 && code <= 0xDA) return std::string("\016") + static_cast<char>('j' + code % 16) + "\017";
    return std::string(1, code >= 0x20 && code < 0x7F ? static_cast<char>(code) : '?');
}

FrameTerminal makeTerminal(const Kind& kind)
{
    FrameTerminal t;
    t.colors = kind.colors;
    auto piece = [&](const std::string& parameters) {
        return kind.padded ? paddedPiece(parameters) : sgrPiece(parameters);
    };
    t.reset = piece("0");
    t.bold = piece("1");
    t.blink = piece("5");
    t.reverse = piece("7");
    if (kind.colors != ColorModel::none) {
        for (int colour = 0; colour < 8; ++colour) {
            t.foregrounds[static_cast<std::size_t>(colour)] = piece(std::to_string(30 + colour));
            t.foregrounds[static_cast<std::size_t>(colour + 8)] = piece(std::to_string(90 + colour));
            t.backgrounds[static_cast<std::size_t>(colour)] = piece(std::to_string(40 + colour));
        }
    }
    for (int code = 0; code < 256; ++code) termhost::addEntry(t.glyphs, glyphFor(kind, static_cast<uint8_t>(code)));
    for (int row = 0; row < screenRows; ++row) {
        for (int column = 0; column < screenColumns; ++column)
            termhost::addEntry(t.cup, "\033[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H");
    }
    for (int column = 0; column < screenColumns; ++column)
        termhost::addEntry(t.hpa, kind.moves ? "\033[" + std::to_string(column + 1) + "G" : "");
    for (int distance = 0; distance < screenColumns; ++distance) {
        std::string cuf;
        if (kind.moves && distance > 0) cuf = distance == 1 ? "\033[C" : "\033[" + std::to_string(distance) + "C";
        termhost::addEntry(t.cuf, cuf);
    }
    if (kind.rmam) {
        t.rmam = "\033[?7l";
        t.smam = "\033[?7h";
    }
    return t;
}

// ------------------------------------------------------ the model terminal

// What a cell shows: its glyph as the bytes that drew it, and its look.
struct Look {
    int foreground = 7, background = 0;
    bool bold = false, blink = false, reverse = false;
    bool operator==(const Look&) const = default;
};

struct ModelCell {
    std::string glyph;
    Look look;
};

struct Model {
    std::vector<ModelCell> cells;  // the terminal's rows
    int rows = screenRows;
    int row = -1, column = -1;     // -1: not known (at the start, or past the last column)
    Look pen;
    bool wrapping = true;
    bool shifted = false;
    bool wrapsAtCorner = false;
    std::vector<std::string> faults;
};

void applySgr(Model& model, const std::string& parameters)
{
    std::size_t at = 0;
    do {
        const std::size_t end = parameters.find(';', at);
        const std::string part = parameters.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const int value = part.empty() ? 0 : std::stoi(part);
        if (value == 0) model.pen = Look{};
        else if (value == 1) model.pen.bold = true;
        else if (value == 5) model.pen.blink = true;
        else if (value == 7) model.pen.reverse = true;
        else if (value >= 30 && value <= 37) model.pen.foreground = value - 30;
        else if (value >= 90 && value <= 97) model.pen.foreground = value - 90 + 8;
        else if (value >= 40 && value <= 47) model.pen.background = value - 40;
        else model.faults.push_back("SGR " + part);
        at = end == std::string::npos ? end : end + 1;
    } while (at != std::string::npos);
}

void moveTo(Model& model, int row, int column)
{
    if (row < 0 || row >= model.rows || column < 0 || column >= screenColumns) {
        model.faults.push_back("a move off the screen to " + std::to_string(row) + "," + std::to_string(column));
        return;
    }
    model.row = row;
    model.column = column;
}

void applyCsi(Model& model, const std::string& parameters, char final)
{
    const int first = parameters.empty() || parameters[0] == '?' ? 0 : std::atoi(parameters.c_str());
    if (final == 'm') {
        applySgr(model, parameters);
    } else if (final == 'H') {
        const std::size_t semicolon = parameters.find(';');
        moveTo(model, first - 1, semicolon == std::string::npos ? 0 : std::atoi(parameters.c_str() + semicolon + 1) - 1);
    } else if (final == 'G' || final == 'C') {
        if (model.row < 0) {
            model.faults.push_back("a move along a row from a place not known");
            return;
        }
        moveTo(model, model.row, final == 'G' ? first - 1 : model.column + (first == 0 ? 1 : first));
    } else if (parameters == "?7" && (final == 'l' || final == 'h')) {
        model.wrapping = final == 'h';
    } else {
        model.faults.push_back("CSI " + parameters + final);
    }
}

void print(Model& model, const std::string& glyph)
{
    if (model.row < 0) {
        model.faults.push_back("text at a place not known");
        return;
    }
    const bool corner = model.row == model.rows - 1 && model.column == screenColumns - 1;
    if (corner && model.wrapping && model.wrapsAtCorner) model.faults.push_back("the corner scrolled the screen");
    model.cells[static_cast<std::size_t>(model.row * screenColumns + model.column)] = ModelCell{glyph, model.pen};
    if (++model.column == screenColumns) model.row = model.column = -1;
}

int utf8Size(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

void feed(Model& model, const std::string& bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 0) {
            ++i;  // padding
        } else if (byte == 0x0E || byte == 0x0F) {
            model.shifted = byte == 0x0E;
            ++i;
        } else if (byte == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            std::size_t end = i + 2;
            while (end < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';' || bytes[end] == '?'))
                ++end;
            if (end == bytes.size()) {
                model.faults.push_back("a sequence cut short");
                return;
            }
            applyCsi(model, bytes.substr(i + 2, end - i - 2), bytes[end]);
            i = end + 1;
        } else if (byte < 0x20 || byte == 0x7F) {
            model.faults.push_back("control byte " + std::to_string(byte));
            ++i;
        } else {
            const std::size_t size = static_cast<std::size_t>(utf8Size(byte));
            print(model, (model.shifted ? "\016" : "") + bytes.substr(i, size));
            i += size;
        }
    }
}

// ------------------------------------------------------ pages and looks

constexpr std::array<int, 8> ansiForPc = {0, 4, 2, 6, 1, 5, 3, 7};

Look lookFor(ColorModel colors, uint8_t attribute)
{
    Look look;
    look.blink = (attribute & 0x80) != 0;
    if (colors == ColorModel::none) {
        look.bold = (attribute & 0x08) != 0;
        look.reverse = (attribute & 0x70) != 0;
        return look;
    }
    look.background = ansiForPc[(attribute >> 4) & 7];
    look.foreground = ansiForPc[attribute & 7];
    if (colors == ColorModel::sixteen)
        look.foreground += attribute & 8;
    else
        look.bold = (attribute & 8) != 0;
    return look;
}

// The glyph a code shows as, the way the model stores it.
std::string shownGlyph(const Kind& kind, uint8_t code)
{
    Model model;
    model.cells.resize(1);
    model.rows = 1;
    model.row = model.column = 0;
    feed(model, glyphFor(kind, code));
    return model.cells[0].glyph;
}

// A cell in its own colour on its background shows nothing on a PC: it
// must be blank on every terminal.
bool hidden(uint8_t attribute) { return (attribute & 0x0F) == ((attribute >> 4) & 0x07); }

ModelCell cellFor(const Kind& kind, const VideoPage& page, int row, int column)
{
    const std::size_t offset = static_cast<std::size_t>(row * screenColumns + column) * 2;
    const uint8_t attribute = page[offset + 1];
    const uint8_t code = hidden(attribute) ? ' ' : page[offset];
    return ModelCell{shownGlyph(kind, code), lookFor(kind.colors, attribute)};
}

// A page as the sector view draws one: 22 rows of 24 bytes as hex pairs
// and characters in the odd and even colours, a frame around them, and on
// some pages a box of line glyphs in another colour, as a dialog.
VideoPage hexPage(std::mt19937& random)
{
    VideoPage page{};
    for (int cell = 0; cell < screenRows * screenColumns; ++cell) {
        page[static_cast<std::size_t>(cell) * 2] = 0xCD;
        page[static_cast<std::size_t>(cell) * 2 + 1] = 0x1E;
    }
    auto put = [&](int row, int column, uint8_t code, uint8_t attribute) {
        page[static_cast<std::size_t>(row * screenColumns + column) * 2] = code;
        page[static_cast<std::size_t>(row * screenColumns + column) * 2 + 1] = attribute;
    };
    constexpr char digits[] = "0123456789ABCDEF";
    for (int row = 2; row < 24; ++row) {
        for (int index = 0; index < 24; ++index) {
            const auto value = static_cast<uint8_t>(random());
            const uint8_t attribute = index % 2 == 0 ? 0x1E : 0x1F;
            put(row, 3 + 2 * index, digits[value >> 4], attribute);
            put(row, 4 + 2 * index, digits[value & 15], attribute);
            put(row, 53 + index, value, attribute);
        }
    }
    if (random() % 3 == 0) {
        const int top = static_cast<int>(random() % 20), left = static_cast<int>(random() % 60);
        for (int row = top; row < top + 4; ++row) {
            for (int column = left; column < left + 20; ++column) put(row, column, 0xB3 + random() % 40, 0x4F);
        }
    }
    return page;
}

// Any byte in any attribute, here and there or everywhere.
VideoPage scatteredPage(std::mt19937& random, const VideoPage& from, int changes)
{
    VideoPage page = from;
    constexpr std::array<uint8_t, 9> attributes = {0x07, 0x1E, 0x1F, 0x4F, 0x8E, 0x70, 0x00, 0x44, 0xF7};
    for (int i = 0; i < changes; ++i) {
        const std::size_t cell = random() % (screenRows * screenColumns);
        page[cell * 2] = static_cast<uint8_t>(random());
        page[cell * 2 + 1] = attributes[random() % attributes.size()];
    }
    return page;
}

// ------------------------------------------------------ the check

struct Trial {
    VideoPage shown, page;
    FrameRows rows;
    Tip tip;
};

// Runs the frame on a model that shows `shown` (with the tip's pen, or a
// pen it must not rely on) and checks every cell against `page`; gives
// where the frame left the tip.
Tip check(const Kind& kind, const Trial& trial, const std::string& what)
{
    Model model;
    model.rows = screenRows - trial.rows.first;
    model.wrapsAtCorner = kind.wrapsAtCorner;
    model.cells.resize(static_cast<std::size_t>(model.rows * screenColumns));
    for (int row = 0; row < model.rows; ++row) {
        for (int column = 0; column < screenColumns; ++column) {
            ModelCell cell = cellFor(kind, trial.shown, row + trial.rows.first, column);
            // After a clear nothing that was there may be counted on.
            if (trial.rows.everything) cell = ModelCell{"#", Look{3, 5, true, true, true}};
            model.cells[static_cast<std::size_t>(row * screenColumns + column)] = cell;
        }
    }
    model.pen = trial.tip.pen.known ? lookFor(kind.colors, trial.tip.pen.attribute) : Look{6, 6, true, true, true};
    model.row = trial.tip.row;
    model.column = trial.tip.column;

    Tip tip = trial.tip;
    std::string frame;
    termhost::composeRows(frame, tip, trial.shown, trial.page, trial.rows);
    feed(model, frame);
    if (!model.faults.empty()) {
        ADD_FAILURE() << what << ": " << model.faults.front();
        return tip;
    }
    EXPECT_TRUE(model.wrapping) << what << ": wrapping left off";
    EXPECT_FALSE(model.shifted) << what << ": the line-drawing set left on";
    if (tip.row >= 0) {
        EXPECT_EQ(tip.row, model.row) << what;
        EXPECT_EQ(tip.column, model.column) << what;
    }
    if (tip.pen.known) {
        EXPECT_EQ(lookFor(kind.colors, tip.pen.attribute), model.pen) << what;
    }

    int wrong = 0;
    for (int row = 0; row < model.rows && wrong < 3; ++row) {
        for (int column = 0; column < screenColumns && wrong < 3; ++column) {
            const int pageRow = row + trial.rows.first;
            const bool unsendable = !kind.rmam && pageRow == trial.rows.cornerRow && column == trial.rows.cornerColumn;
            const ModelCell want = cellFor(kind, unsendable ? trial.shown : trial.page, pageRow, column);
            const ModelCell& got = model.cells[static_cast<std::size_t>(row * screenColumns + column)];
            if (unsendable && trial.rows.everything) continue;
            if (got.glyph == want.glyph && got.look == want.look) continue;
            ++wrong;
            ADD_FAILURE() << what << ": the cell at row " << pageRow << ", column " << column << " shows '"
                          << got.glyph << "' in " << got.look.foreground << "/" << got.look.background
                          << ", not '" << want.glyph << "' in " << want.look.foreground << "/"
                          << want.look.background;
        }
    }
    return tip;
}

void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

class FrameWriter : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override { termhost::setFrameTerminal(makeTerminal(GetParam())); }
};

FrameRows cornerRows(const Kind& kind, int first)
{
    FrameRows rows;
    rows.first = first;
    if (kind.wrapsAtCorner) {
        rows.cornerRow = screenRows - 1;
        rows.cornerColumn = screenColumns - 1;
    }
    return rows;
}

TEST_P(FrameWriter, PagingLeavesTheNewPage)
{
    std::mt19937 random(1987);
    VideoPage shown = hexPage(random);
    Tip tip;
    for (int page = 0; page < 60; ++page) {
        Trial trial{shown, hexPage(random), cornerRows(GetParam(), page % 7 == 0 ? 1 : 0), tip};
        // Some digits stay as they were, as they do on random data.
        for (std::size_t cell = 0; cell < trial.page.size() / 2; ++cell) {
            if (random() % 16 == 0) {
                trial.page[cell * 2] = shown[cell * 2];
                trial.page[cell * 2 + 1] = shown[cell * 2 + 1];
            }
        }
        tip = check(GetParam(), trial, "page " + std::to_string(page));
        shown = trial.page;
    }
}

TEST_P(FrameWriter, ScatteredChangesFromAnyTip)
{
    struct Case {
        const char* what;
        int changes;
        bool everything;
        int first;
    };
    const Case cases[] = {
        {"one cell", 1, false, 0},
        {"a few cells", 12, false, 0},
        {"many cells", 600, false, 0},
        {"every cell redrawn", 40, true, 0},
        {"the top row folded away", 300, false, 1},
        {"folded and redrawn", 10, true, 1},
    };
    std::mt19937 random(6502);
    for (const Case& c : cases) {
        for (int trialNumber = 0; trialNumber < 25; ++trialNumber) {
            Trial trial;
            trial.shown = scatteredPage(random, hexPage(random), 2000);
            trial.page = scatteredPage(random, trial.shown, c.changes);
            trial.rows = cornerRows(GetParam(), c.first);
            trial.rows.everything = c.everything;
            // The corner cell changes in some trials.
            if (trialNumber % 3 == 0) trial.page[videoPageBytes - 2] ^= 0x41;
            if (!c.everything && trialNumber % 2 == 0) {
                trial.tip.row = static_cast<int>(random() % static_cast<unsigned>(screenRows - c.first));
                trial.tip.column = static_cast<int>(random() % screenColumns);
                trial.tip.pen = termhost::Pen{true, trial.shown[1]};
            }
            check(GetParam(), trial, std::string(c.what) + ", trial " + std::to_string(trialNumber));
        }
    }
}

TEST_P(FrameWriter, NothingChangedSendsNothing)
{
    std::mt19937 random(42);
    Trial trial;
    trial.shown = trial.page = hexPage(random);
    trial.rows = cornerRows(GetParam(), 0);
    std::string frame;
    Tip tip;
    termhost::composeRows(frame, tip, trial.shown, trial.page, trial.rows);
    EXPECT_EQ("", frame);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FrameWriter, ::testing::ValuesIn(kinds), [](const auto& info) {
    std::string name;
    for (const char* c = info.param.name; *c != 0; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

}  // namespace
