// Edit mode: changing the bytes of the current sector on the screen, as
// hex digits or as characters, and leaving with or without a write.
//
// Edits go straight into state.sectorBuffer; which bytes changed is shown
// only by their colour on the screen. A copy of the buffer taken at F3
// puts the old bytes back when the user leaves with nothing written; after
// a write that may have changed the source, leaving reads the sector again.
#pragma once

#include <cstdint>
#include <string>

void enterEditMode();
void showEditHelp();

// --------------------------------------------------------------- for tests
// Used outside edit.cpp by the tests only.

// The position line on row 24: the absolute offset of the byte under the
// cursor after "Abs.:" and its offset within the sector after "Sector:".
// Values that fit their fields stand where they always stand (the line
// from column 21); a wider offset takes blanks of the line, and when they
// run out "Sector:" and its number stand past the character pane, so no
// number is ever cut and a blank always parts the line from each pane.
struct PositionLine {
    int column = 0;  // where absLabel starts
    std::string absLabel;
    std::string absValue;
    int sectorColumn = 0;  // where sectorLabel starts: after absValue, or past the pane
    std::string sectorLabel;
    std::string sectorValue;
};
[[nodiscard]] PositionLine positionLine(int64_t absoluteOffset, int offsetInSector, bool hex);
