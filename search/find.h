// The hex and text searches: F6, F8, Shift-F8 and the scan they share.
//
// A scan reads the sectors in order from state.currentSector and stops at
// the first that holds the pattern, with every occurrence marked; without
// a hit, or when a key stops it, the view returns to the sector of origin.
#pragma once

void findHexSequence();
void findTextString();
void repeatSearch();

// --------------------------------------------------------------- for tests
// Used outside find.cpp by the benchmarks only.

// The scan from state.currentSector on, as the three searches run it.
void scanSectors();
