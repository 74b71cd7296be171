// The sector source and the transfer of one sector.
//
// A file source is addressed by byte position (64-bit), a drive source by
// absolute sector number (its low 16 bits). Sector n of a file covers its
// bytes n x 512 to n x 512 + 511; the last sector may be short or empty.
#pragma once

#include <array>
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
// A scan's block: up to sectorRunMax sectors from `first` on, read at
// once, each as readFileSector or readDriveSector would have read it.
struct SectorRun {
    int64_t first = 0;
    int count = 0;
    alignas(64) std::array<uint8_t, sectorRunMax * sectorSize> bytes{};  // zeros where a sector has no byte
    std::array<int16_t, sectorRunMax> bytesInSector{};
    // The bytes a search may match: bytesInSector, or 0 for a sector that
    // could not be read.
    std::array<int16_t, sectorRunMax> matchable{};
    std::array<std::string_view, sectorRunMax> failure{};  // empty when the sector was read
    std::array<uint16_t, sectorRunMax> diskError{};
};
// Sectors first to first + count - 1 of the file or drive into run; the
// state is left alone.
void readSectorRun(int64_t first, int count, SectorRun& run);
// Sector `index` of the run made the current sector's read: bytesInSector,
// sectorUnread and its mark (and diskError for a drive) as that read left
// them, and with `withBytes` the bytes in sectorBuffer. currentSector is
// the caller's.
void takeRunSector(const SectorRun& run, int index, bool withBytes);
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
