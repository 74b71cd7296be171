// The shape of a help line, which every help window draws from a table.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// One help line: its place and its runs, alternating bright (key names)
// and normal (descriptions), starting with bright unless startsNormal.
struct HelpLine {
    int row;
    int column;
    bool startsNormal;
    std::string_view runs[8];
};

void drawHelpLines(std::span<const HelpLine> lines);
