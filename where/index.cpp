// The map of the source and the per-file-system index of file runs.
//
// Runs of live files and runs of deleted ones are kept apart: a deleted
// file's old sectors may since belong to a live file, which then owns them.
// Each list is sorted by first sector, with the furthest end reached up to
// each run beside it, so a lookup is a binary search that steps back only
// over runs that could still reach the sector.
#include "where/index.h"

#include <algorithm>
#include <cctype>

#include "core/state.h"
#include "screen/message.h"
#include "screen/screen.h"
#include "screen/window.h"

namespace {

// While a walk runs, addFound appends the runs in the order the files are met. sortRuns then
// orders them and fills reach, and only after that may runHolding search the list, since it relies
// on both vectors having the same length.
struct RunList {
    std::vector<IndexRun> runs;
    std::vector<int64_t> reach;  // reach[i]: the furthest end of runs[0..i]
};

// IndexRun::file is a position in files, so files may not be reordered or thinned once runs have
// been added. ensureIndex sets built last, so a half-filled index never answers ownerOfSector.
struct FileSystemIndex {
    bool built = false;
    std::vector<IndexedFile> files;
    RunList live;
    RunList deleted;
};

// Which source the map was read from: another one drops it.
struct SourceIdentity {
    std::string name;
    bool diskMode = false;
    int16_t driveNumber = 0;
    int handle = -1;
    int64_t lastSector = 0;

    bool operator==(const SourceIdentity&) const = default;
};

// indexes[i] belongs to layout.fileSystems[i], and the library numbers its open file systems the
// same way, so one number serves all three.
struct SourceMap {
    bool open = false;
    SourceIdentity source;
    SourceLayout layout;
    std::vector<FileSystemIndex> indexes;
};

SourceMap sourceMap;

SourceIdentity shownSource()
{
    return {.name = state.sourceName,
            .diskMode = state.diskMode,
            .driveNumber = state.driveNumber,
            .handle = state.sourceFile.handle,
            .lastSector = state.lastSector};
}

// The files a file system keeps its own structures in, by their names.
struct StructureFile {
    // Matched as a prefix: "ext" covers ext2, ext3 and ext4, and "FAT" covers FAT12 to FAT32 but
    // not "exFAT", which therefore has its own rows.
    std::string_view family;  // the start of the file system's kind
    std::string_view path;
    std::string_view structure;
};

// clang-format off
constexpr StructureFile structureFiles[] = {
    {"FAT", "/$MBR", "boot sector"}, {"FAT", "/$FAT1", "FAT"}, {"FAT", "/$FAT2", "FAT"},
    {"exFAT", "/$MBR", "boot sector"}, {"exFAT", "/$FAT1", "FAT"}, {"exFAT", "/$FAT2", "FAT"},
    {"exFAT", "/$ALLOC_BITMAP", "bitmap"}, {"exFAT", "/$UPCASE_TABLE", "up-case table"},
    {"NTFS", "/$MFT", "MFT table"}, {"NTFS", "/$MFTMirr", "MFT mirror"}, {"NTFS", "/$LogFile", "journal"},
    {"NTFS", "/$Bitmap", "bitmap"}, {"NTFS", "/$Boot", "boot sector"}, {"NTFS", "/$UpCase", "up-case table"},
    {"NTFS", "/$Secure", "security descriptors"}, {"NTFS", "/$Extend/$UsnJrnl", "change journal"},
    {"ext", "/$Journal", "journal"},
};
// clang-format on

std::string_view structureOf(std::string_view kind, std::string_view path)
{
    for (const StructureFile& entry : structureFiles) {
        if (kind.starts_with(entry.family) && path == entry.path) {
            return entry.structure;
        }
    }
    // An empty answer is what marks an ordinary file in IndexedFile::structure.
    return {};
}

// ------------------------------------------------------------- building

struct Building {
    // This pointer and fileSystem point into sourceMap's vectors, so the map must not be dropped
    // while a walk runs.
    FileSystemIndex* index = nullptr;
    const FileSystemEntry* fileSystem = nullptr;
    uint64_t files = 0;
    int64_t furthest = 0;  // the furthest sector a run has reached
    // No real percentage equals -1, so the first drawProgress draws the bar even at 0%.
    int shownPercent = -1;
    // Tells ensureIndex that a key ended the walk, for which walkFiles leaves failure empty.
    bool stopped = false;
};

constexpr int barRow = 12;
constexpr int barColumn = 24;
constexpr int barWidth = 30;

int percentDone(const Building& building)
{
    const FileSystemEntry& fs = *building.fileSystem;
    uint64_t done = building.files;
    uint64_t whole = fs.expectedFiles;
    // Only ext and NTFS give a count of expected files. For the others the progress is how far
    // into the file system the runs have reached.
    if (whole == 0) {
        // Before the first run furthest is 0, which lies below the start of a partition at, say,
        // sector 2048; the negative difference is held at 0.
        done = static_cast<uint64_t>(std::max<int64_t>(building.furthest - fs.firstSector, 0));
        whole = fs.blockCount * (fs.blockSize / sectorSize);
    }
    // The walk can meet more names than expected, so the result stops at 99; a file system of
    // unknown size stays at 0 instead of dividing by zero.
    return whole == 0 ? 0 : static_cast<int>(std::min<uint64_t>(done * 100 / whole, 99));
}

// Called after every file found, so it draws only when the whole percentage has changed.
void drawProgress(Building& building)
{
    const int percent = percentDone(building);
    if (percent == building.shownPercent) {
        return;
    }
    building.shownPercent = percent;
    // At 50% this fills 50 * 30 / 100 = 15 of the 30 columns; at the highest value, 99, it fills
    // 29.
    const int filled = percent * barWidth / 100;
    fillBox(barRow, barColumn, 1, static_cast<uint8_t>(filled), state.colorScheme[colorFileName], 0xDB);
    fillBox(barRow, static_cast<uint8_t>(barColumn + filled), 1, static_cast<uint8_t>(barWidth - filled),
            state.colorScheme[colorDialog], 0xB0);
    std::string text = std::to_string(percent) + "%";
    // Pads to four characters, so "7%" gets two blanks and covers the text before it. The
    // subtraction is unsigned and would wrap for a longer text, which the limit of 99 rules out.
    text.insert(0, 4 - text.size(), ' ');
    writeText(barRow, barColumn + barWidth + 1, state.colorScheme[colorDialog], text);
}

void addFound(Building& building, const FoundFile& found)
{
    FileSystemIndex& index = *building.index;
    // A structure named by the library keeps that name; otherwise the path is looked up among the
    // file system's own files.
    IndexedFile file{.path = found.path,
                     .structure = found.structure.empty()
                                      ? std::string(structureOf(building.fileSystem->kind, found.path))
                                      : found.structure,
                     .inode = found.inode,
                     .size = found.size,
                     .deleted = found.deleted,
                     .directory = found.directory,
                     .resident = found.resident};
    // Taken before the push, so it is the position the new file is about to get.
    const auto number = static_cast<uint32_t>(index.files.size());
    index.files.push_back(std::move(file));
    RunList& list = found.deleted ? index.deleted : index.live;
    for (const FoundRun& run : found.runs) {
        list.runs.push_back(
            {.firstSector = run.firstSector, .sectorCount = run.sectorCount, .fileOffset = run.fileOffset, .file = number});
        building.furthest = std::max(building.furthest, run.firstSector + run.sectorCount);
    }
}

// A key stops the building, between files or inside the library's work
// on one; it is taken, so that it runs no command.
bool keyStops(void* context)
{
    Building& building = *static_cast<Building*>(context);
    // Asked first, so that a walk without a key pressed goes on without waiting for one.
    if (!biosKeyWaiting()) {
        return false;
    }
    static_cast<void>(readKey());
    building.stopped = true;
    return true;
}

// The walk's callback for each file. False ends the walk; the files gathered so far are then
// thrown away by ensureIndex.
bool takeFound(void* context, const FoundFile& found)
{
    Building& building = *static_cast<Building*>(context);
    addFound(building, found);
    ++building.files;
    drawProgress(building);
    return !keyStops(context);
}

void sortRuns(RunList& list)
{
    // Runs with the same first sector are ordered by file number, and since runHolding steps
    // backwards, it tries the file found later first.
    std::sort(list.runs.begin(), list.runs.end(), [](const IndexRun& a, const IndexRun& b) {
        return a.firstSector != b.firstSector ? a.firstSector < b.firstSector : a.file < b.file;
    });
    list.runs.shrink_to_fit();
    list.reach.resize(list.runs.size());
    int64_t furthest = 0;
    for (std::size_t i = 0; i < list.runs.size(); ++i) {
        // Runs 0-99, 10-14 and 50-59 get the reach 100, 100, 100: the long first run still counts
        // for those after it.
        furthest = std::max(furthest, list.runs[i].firstSector + list.runs[i].sectorCount);
        list.reach[i] = furthest;
    }
}

// With runs 0-99, 10-14 and 50-59, sector 70 is tried against the third and second and found in
// the first. Sector 120 is given up at once, as the last reach is only 100.
const IndexRun* runHolding(const RunList& list, int64_t sector)
{
    // Every run before this point starts at or before the sector, so the loop has only the ends
    // left to check.
    auto after = std::upper_bound(list.runs.begin(), list.runs.end(), sector,
                                  [](int64_t s, const IndexRun& run) { return s < run.firstSector; });
    // The index is signed because it begins at -1 when the list is empty or the sector lies before
    // the first run.
    for (auto i = after - list.runs.begin() - 1; i >= 0 && list.reach[static_cast<std::size_t>(i)] > sector; --i) {
        const IndexRun& run = list.runs[static_cast<std::size_t>(i)];
        if (sector < run.firstSector + run.sectorCount) {
            return &run;
        }
    }
    return nullptr;
}

FileSystemIndex* indexOf(int fileSystem)
{
    if (fileSystem < 0 || static_cast<std::size_t>(fileSystem) >= sourceMap.indexes.size()) {
        return nullptr;
    }
    return &sourceMap.indexes[static_cast<std::size_t>(fileSystem)];
}

}  // namespace

// ------------------------------------------------------------ the map

bool ensureSourceMap()
{
    // The map is kept only while the same source is shown and the library still has it open.
    if (sourceMap.open && sourceMap.source == shownSource() && sourceMapOpen()) {
        return true;
    }
    // Dropped before the new map is opened, so that no index of the old source remains if the
    // opening fails; open then stays false and the next call tries again.
    forgetSourceMap();
    std::string failure;
    if (!openSourceMap(sourceMap.layout, failure)) {
        showError("The source cannot be mapped: " + failure.substr(0, 40));
        return false;
    }
    sourceMap.open = true;
    sourceMap.source = shownSource();
    // Gives each file system an empty index, not yet built, which ensureIndex fills on demand.
    sourceMap.indexes.resize(sourceMap.layout.fileSystems.size());
    return true;
}

const SourceLayout& sourceLayout() { return sourceMap.layout; }

// Pointers from fileByPath and ownerOfSector, and what sourceLayout refers to, do not outlive this
// call.
void forgetSourceMap()
{
    closeSourceMap();
    sourceMap = SourceMap{};
}

int fileSystemOfSector(int64_t sector)
{
    const auto& systems = sourceMap.layout.fileSystems;
    for (std::size_t i = 0; i < systems.size(); ++i) {
        // Blocks of 4096 bytes are 8 sectors each, so 1000 blocks make 8000 sectors.
        const uint64_t sectors = systems[i].blockCount * (systems[i].blockSize / sectorSize);
        // The first test keeps the difference from being negative, which the cast would turn into
        // a huge number. From sector 2048 with 8000 sectors, the last one held is 10047. If two
        // file systems overlap, the earlier in the layout is taken.
        if (sector >= systems[i].firstSector &&
            static_cast<uint64_t>(sector - systems[i].firstSector) < sectors) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool ensureIndex(int fileSystem, std::string& failure)
{
    FileSystemIndex* index = indexOf(fileSystem);
    if (index == nullptr) {
        failure = "no such file system";
        return false;
    }
    if (index->built) {
        return true;
    }
    *index = FileSystemIndex{};
    Building building{.index = index, .fileSystem = &sourceMap.layout.fileSystems[static_cast<std::size_t>(fileSystem)]};
    openWindow(10, 20, 4, 40, state.colorScheme[colorDialog], frameSingle, "Mapping files...",
               state.colorScheme[colorDialog], true, false);
    drawProgress(building);
    // takeFound looks for a key after each file, keyStops also inside the library's work on one.
    const bool walked = walkFiles(fileSystem, {.context = &building, .file = takeFound, .stop = keyStops}, failure);
    // Closed before the result is looked at, so the window goes on failure too.
    closeWindow();
    if (!walked) {
        *index = FileSystemIndex{};
        if (building.stopped) {
            failure = "stopped by a key";
        }
        return false;
    }
    // Sorted once after the whole walk, as lookups need the finished order and reach.
    sortRuns(index->live);
    sortRuns(index->deleted);
    index->built = true;
    return true;
}

// Never builds the index: until ensureIndex has succeeded, the answer is the same as for a sector
// no file holds.
SectorOwner ownerOfSector(int fileSystem, int64_t sector)
{
    const FileSystemIndex* index = indexOf(fileSystem);
    if (index == nullptr || !index->built) {
        return {};
    }
    const IndexRun* run = runHolding(index->live, sector);
    if (run == nullptr) {
        run = runHolding(index->deleted, sector);
    }
    if (run == nullptr) {
        return {};
    }
    // For a run at sector 100 with file offset 4096, sector 103 gives 4096 + 3 * 512 = 5632. The
    // file pointer leads into the index and lasts only as long as it does.
    return {.file = &index->files[run->file],
            .offset = run->fileOffset + static_cast<uint64_t>(sector - run->firstSector) * sectorSize};
}

namespace {

bool sameLetters(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal reads as many bytes of b as a has. The casts
    // matter too: std::tolower is undefined for negative values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A live file before a deleted one of the same name.
const IndexedFile* findPath(const FileSystemIndex& index, std::string_view path, bool (*same)(std::string_view, std::string_view))
{
    const IndexedFile* deleted = nullptr;
    for (const IndexedFile& file : index.files) {
        // Structures no directory names have an empty path and can't be asked for by one.
        if (!file.path.empty() && same(file.path, path)) {
            if (!file.deleted) {
                return &file;
            }
            // Keeps the first deleted match, while the search goes on for a live one.
            deleted = deleted != nullptr ? deleted : &file;
        }
    }
    return deleted;
}

bool sameBytes(std::string_view a, std::string_view b) { return a == b; }

}  // namespace

// FAT, exFAT and NTFS names are found whatever their case, once the exact
// name is not there.
const IndexedFile* fileByPath(int fileSystem, std::string_view path)
{
    const FileSystemIndex* index = indexOf(fileSystem);
    if (index == nullptr) {
        return nullptr;
    }
    const IndexedFile* file = findPath(*index, path, sameBytes);
    const std::string& kind = sourceMap.layout.fileSystems[static_cast<std::size_t>(fileSystem)].kind;
    // The second search runs only when the first found nothing, so a deleted file with the exact
    // name is given before a live one that differs in case.
    if (file == nullptr && (kind.starts_with("FAT") || kind == "exFAT" || kind == "NTFS")) {
        file = findPath(*index, path, sameLetters);
    }
    return file;
}

std::vector<IndexRun> runsOfFile(int fileSystem, const IndexedFile& file)
{
    std::vector<IndexRun> runs;
    const FileSystemIndex* index = indexOf(fileSystem);
    if (index == nullptr) {
        return runs;
    }
    // file must be the element inside this index, as fileByPath returns it, not a copy: its number
    // is worked out from its address.
    const auto number = static_cast<uint32_t>(&file - index->files.data());
    for (const RunList* list : {&index->live, &index->deleted}) {
        for (const IndexRun& run : list->runs) {
            if (run.file == number) {
                runs.push_back(run);
            }
        }
    }
    // The lists are in sector order, but goToFile takes the front run as the file's beginning, so
    // the runs are put in file order here.
    std::sort(runs.begin(), runs.end(), [](const IndexRun& a, const IndexRun& b) { return a.fileOffset < b.fileOffset; });
    return runs;
}

std::size_t indexRunCount(int fileSystem)
{
    const FileSystemIndex* index = indexOf(fileSystem);
    return index == nullptr ? 0 : index->live.runs.size() + index->deleted.runs.size();
}

// 32 bytes for the run and 8 for its entry in reach, 40 together.
std::size_t indexBytesPerRun() { return sizeof(IndexRun) + sizeof(int64_t); }
