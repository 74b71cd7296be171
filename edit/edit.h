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
void editLoop();
void drawEditCursor();
void drawEditKeyBar();
void showEditHelp();

// The position line on row 24: the absolute offset of the byte under the
// cursor after "Abs.:" and its offset within the sector after "Sector:".
// Values that fit their fields stand where they always stand (the line
// from column 21); a wider offset takes blanks of the line, and when they
// run out the line starts at column 20, so the number is never cut.
struct PositionLine {
    int column = 0;
    std::string absLabel;
    std::string absValue;
    std::string sectorLabel;
    std::string sectorValue;
};
[[nodiscard]] PositionLine positionLine(int64_t absoluteOffset, int offsetInSector, bool hex);
