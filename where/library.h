// The volume and file-system library, seen through plain records.
//
// The library reads the source through the program's own sector reads
// (source/sector.h), never opening it again. It finds the partition table
// and the file systems of the open source once, when the map is opened;
// the file systems stay open until the map is closed. Every sector number
// here counts 512-byte sectors of the source, 64-bit. Everything only reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One entry of a partition table as the library lists it: a partition, a
// piece of the table itself (the protective MBR, a GPT header or its
// entries, an extended table), or a gap no partition holds.
enum class PartKind : uint8_t { partition, table, gap };
struct PartitionEntry {
    PartKind kind = PartKind::partition;
    int number = 0;  // partitions counted from 1 in table order; 0 for the rest
    int64_t firstSector = 0;
    int64_t lastSector = 0;
    std::string description;  // the table's words: a DOS type, a GPT entry's name
    std::string type;         // a GPT entry's type, by name where it is known
};

struct FileSystemEntry {
    std::string kind;    // "FAT12", "ext4", "NTFS", "exFAT", ...
    int partition = 0;   // its partition's number; 0 when it fills the source
    int64_t firstSector = 0;
    uint32_t blockSize = 0;  // bytes
    uint64_t blockCount = 0;
    uint64_t expectedFiles = 0;  // the files a walk may meet, for its progress
};

struct SourceLayout {
    std::string tableKind;  // "DOS" or "GPT" and the like; empty without a table
    std::vector<PartitionEntry> parts;
    std::vector<FileSystemEntry> fileSystems;
};

// Opens the map of the source shown: its table and file systems. False,
// with the library's words in failure, when the source cannot be read at
// all; a source with neither table nor file system is a layout without
// parts or file systems.
[[nodiscard]] bool openSourceMap(SourceLayout& layout, std::string& failure);
void closeSourceMap();
[[nodiscard]] bool sourceMapOpen();
// Sectors the library asked for that could not be read (read as zeros)
// since the map was opened.
[[nodiscard]] uint64_t unreadMapSectors();

// What the file system says of one of its blocks.
struct BlockState {
    bool known = false;  // the block lies inside the file system
    bool allocated = false;
    bool metadata = false;  // may hold the file system's own structures
};
[[nodiscard]] BlockState blockState(int fileSystem, uint64_t block);

// One run of a file's sectors: sectorCount sectors from firstSector hold
// the file's bytes from fileOffset on.
struct FoundRun {
    int64_t firstSector = 0;
    int64_t sectorCount = 0;
    uint64_t fileOffset = 0;
};
struct FoundFile {
    std::string path;       // from the file system's root, "/" first; empty for a structure
    std::string structure;  // a structure no directory names: "superblock", "inode table", ...
    uint64_t inode = 0;
    bool deleted = false;
    bool directory = false;
    bool resident = false;  // its bytes live inside its metadata record
    uint64_t size = 0;
    std::vector<FoundRun> runs;
};

// The walk over every file of a file system, deleted names included.
// file gets each one and gives false to stop the walk; stop, when given,
// is asked now and then inside the library's own work on one file (true
// stops the walk there).
struct FileWalk {
    void* context = nullptr;
    bool (*file)(void* context, const FoundFile& found) = nullptr;
    bool (*stop)(void* context) = nullptr;
};
// False when the library could not walk the file system (failure says
// why) or the walk was stopped.
[[nodiscard]] bool walkFiles(int fileSystem, const FileWalk& walk, std::string& failure);
