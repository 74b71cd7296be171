// Seeking a sector or a byte offset, and the marking of found bytes.
//
// F4 goes to a sector by its number, Shift-F4 to the sector that holds a
// byte offset and marks that byte. Numbers are read in 64 bits in the base
// of the status line, and each number field holds as many digits as the
// source's largest sector or offset needs.
#pragma once

#include <cstdint>

void seekSector();
void seekOffset();
// Sector N, as F4 takes it: past the last sector the last, below 0 sector 0.
void goToSector(int64_t sector);
// The sector holding the byte, the byte marked, as Shift-F4 takes it: an
// offset outside the source is ignored.
void goToOffset(int64_t offset);
// The start position the host options asked for (-s, -o), as F4 and
// Shift-F4 take it; nothing when none was asked for.
void goToStartPosition();
// Paints the searchText-long run of bytes from state.foundOffset in the
// found colour, each character written unchanged.
void markFound();
// The characters a field for a sector number of the source must hold.
[[nodiscard]] int sectorFieldCapacity(int length);
