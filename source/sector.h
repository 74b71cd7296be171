// The sector source and the transfer of one sector.
//
// A file source is addressed by byte position (64-bit), a drive source by
// absolute sector number (its low 16 bits). Sector n of a file covers its
// bytes n x 512 to n x 512 + 511; the last sector may be short or empty.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/state.h"

// The current sector of a file or a drive read into the buffer, with zeros
// past the bytes read (all zeros after a failure); bytesInSector and
// sectorUnread are set, and nothing is shown. Gives the failure ("Read
// Error!", "Seek Error!"), which is also the sector's unread mark, or
// nothing when the sector was read.
[[nodiscard]] std::string_view readFileSector();
[[nodiscard]] std::string_view readDriveSector();
// Writes the bytes shown (bytesInSector), never past the file's end:
// ioSizeChanged, with nothing written, when the file no longer holds every
// byte of the sector shown. bytesWritten: how many went out before a
// failure; none means the source is as it was.
[[nodiscard]] IoResult writeCurrentSector(uint32_t& bytesWritten);
[[nodiscard]] IoResult writeCurrentSector();
// The current sector read again into buffer, touching nothing else: the
// check of a write. validBytes: the bytes of the sector in the source.
[[nodiscard]] IoResult readBackCurrentSector(std::span<uint8_t, sectorSize> buffer, uint32_t& validBytes);
// count whole sectors from sector `first` on into buffer, for a reader
// that is not the screen (the file-system map): state, the buffer shown and
// the status line stay as they are. bytesRead: how many came before the
// end of the source or a failure. A drive reads only its sectors 0 to
// lastSector, one at a time.
[[nodiscard]] IoResult readSectorsInto(int64_t first, uint32_t count, uint8_t* buffer, uint32_t& bytesRead);
// The bytes of the source: a file's size, a drive's sectors up to lastSector.
[[nodiscard]] IoResult sourceSizeBytes(uint64_t& size);
[[nodiscard]] uint16_t absoluteRead(uint8_t* buffer, uint8_t drive, uint16_t count, uint16_t sector);
[[nodiscard]] int64_t fileLastSector(uint64_t fileSize);
// lastSector of a drive of driveBytes bytes: its boot sector's count, but
// never past its last whole sector; the size alone when there is no count.
[[nodiscard]] int64_t driveLastSectorOfSize(std::span<const uint8_t, sectorSize> sectorZero, uint64_t driveBytes);

// --------------------------------------------------------------- for tests
// Used outside sector.cpp by the tests only.

// lastSector by the counts of a drive's boot sector alone.
[[nodiscard]] int64_t driveLastSector(std::span<const uint8_t, sectorSize> sectorZero);
