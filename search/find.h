// The hex and text searches: F6, F8, Shift-F8 and the scan they share.
//
// A scan reads the sectors in order from state.currentSector and stops at
// the first that holds the pattern, with every occurrence marked; without
// a hit, or when a key stops it, the view returns to the sector of origin.
#pragma once

#include <cstdint>
#include <string>

#include "search/match.h"

void findHexSequence();
void findTextString();
void repeatSearch();
void scanSectors();
// Marks every occurrence in the current sector; true when there was one.
[[nodiscard]] bool matchInSector(const SearchPattern& pattern);
void reportSearchEnd();
// The end message of a scan without a hit.
[[nodiscard]] std::string searchEndMessage(bool aborted, int64_t unreadSectors, bool hex);
