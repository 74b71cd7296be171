// The map of the source: its layout, and per file system an index of the
// sectors every file holds.
//
// The layout is read on first use; a file system's index is built the
// first time a sector in it is asked about, in a window with a progress
// bar that a key stops. The index keeps the runs sorted by first sector,
// so finding the owner of a sector is a binary search. A new source, F5
// and a confirmed write drop the whole map (forgetSourceMap).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "where/library.h"

// One file or structure of a file system, as the index keeps it.
struct IndexedFile {
    std::string path;       // empty for a structure that no file holds
    std::string structure;  // "FAT", "MFT table", "journal", ...; empty for a file
    uint64_t inode = 0;
    uint64_t size = 0;
    bool deleted = false;
    bool directory = false;
    bool resident = false;
};

// A run of sectors and where they stand in their file: 32 bytes.
struct IndexRun {
    int64_t firstSector = 0;
    int64_t sectorCount = 0;
    uint64_t fileOffset = 0;
    uint32_t file = 0;
};

struct SectorOwner {
    const IndexedFile* file = nullptr;  // none when no file holds the sector
    uint64_t offset = 0;                // of the sector's first byte in the file
};

// The layout of the source shown, read when the map is not open yet.
// False, with a message shown, when the library cannot read the source.
[[nodiscard]] bool ensureSourceMap();
[[nodiscard]] const SourceLayout& sourceLayout();
void forgetSourceMap();

// The file system that holds sector, or -1.
[[nodiscard]] int fileSystemOfSector(int64_t sector);
// The index of a file system, built now when it is not yet; false when a
// key stopped the building or the library could not walk the file system
// (failure says which), and the next call builds it again.
[[nodiscard]] bool ensureIndex(int fileSystem, std::string& failure);
[[nodiscard]] SectorOwner ownerOfSector(int fileSystem, int64_t sector);
// A file of an indexed file system by its path, or null.
[[nodiscard]] const IndexedFile* fileByPath(int fileSystem, std::string_view path);
// The runs of that file in the order of its bytes.
[[nodiscard]] std::vector<IndexRun> runsOfFile(int fileSystem, const IndexedFile& file);

// --------------------------------------------------------------- for tests
// Used outside index.cpp by the tests and benchmarks only.

// Runs held in a file system's index, and the bytes they take.
[[nodiscard]] std::size_t indexRunCount(int fileSystem);
[[nodiscard]] std::size_t indexBytesPerRun();
