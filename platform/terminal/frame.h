// Composing a frame: the bytes that take the terminal from the page it
// shows to the page the program drew.
//
// present.cpp reads the terminal's strings from terminfo once and hands
// them over here; a frame is then made of copies of them only. Each
// changed cell goes out once, with only the part of its attribute that
// changed, and each row in the order that costs fewer bytes: left to
// right, or one attribute at a time, moving over the other attributes'
// cells. A cell only ever goes out as the page has it, so a terminal that
// shows a frame before it is complete shows old and new cells, never a
// wrong one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/machine.h"

namespace termhost {

// How the terminal's colours carry the PC's sixteen foregrounds and eight
// backgrounds.
enum class ColorModel : uint8_t {
    none,     // no colours: reverse video stands for a background
    eight,    // 8 colours, bright foregrounds as bold
    sixteen,  // 16 colours or more
};

// One piece of a pen change, already padded; `parameters` holds what stands
// between "\e[" and "m" when the piece is a plain SGR sequence (no padding,
// nothing else), so that several merge into one sequence.
struct Piece {
    std::string bytes;
    std::string parameters;
    bool sgr = false;
};

// Byte strings end to end, each from its start to the next's: a frame
// reads a few cache lines of them, not a string object each.
struct ByteTable {
    std::string bytes;
    std::vector<uint32_t> start{0};  // one more than there are strings
};

void addEntry(ByteTable& table, std::string_view bytes);
[[nodiscard]] std::string_view entryOf(const ByteTable& table, std::size_t index);

// What a frame is made of, for one terminal; empty strings where it lacks
// the capability.
struct FrameTerminal {
    ColorModel colors = ColorModel::none;
    Piece reset, bold, blink, reverse;  // reset: sgr0
    std::array<Piece, 16> foregrounds;  // by terminal colour number
    std::array<Piece, 8> backgrounds;
    ByteTable glyphs;  // the 256 codes' glyphs
    ByteTable cup;     // a move to each cell of the 80 x 25 screen, row by row
    ByteTable hpa;     // a move to each column of the cursor's row
    ByteTable cuf;     // a move right by each distance (entry 0 empty)
    std::string rmam, smam;  // wrapping off and on again, for the cell that would scroll
};

// What the terminal is showing, as far as our own bytes put it there.
struct Pen {
    bool known = false;
    uint8_t attribute = 0;
};

// Where a frame's bytes so far leave the terminal: its cursor in the
// terminal's rows (-1: not known) and its pen.
struct Tip {
    int row = -1, column = -1;
    Pen pen;
};

// Which of the page's rows a frame draws.
struct FrameRows {
    int first = 0;  // the page row shown on the terminal's top row; those above are folded away
    int cornerRow = -1, cornerColumn = -1;  // the page cell that would scroll the terminal; -1: none
    bool everything = false;                // every cell, as if none were shown
};

// The terminal the frames are for: every pen change is made afresh.
void setFrameTerminal(FrameTerminal terminal);

// Appends to `frame` what changes the terminal from `shown` to `page`
// in the rows given, and leaves `tip` where those bytes leave the terminal.
void composeRows(std::string& frame, Tip& tip, const VideoPage& shown, const VideoPage& page, const FrameRows& rows);

// The shortest move from the tip to a cell of the terminal.
[[nodiscard]] std::string_view moveFrom(const Tip& tip, int row, int column);

}  // namespace termhost
