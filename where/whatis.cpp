// Ctrl-W, "What is here": the partition, the file system, the kind of block
// and the file that hold the sector shown, in one window over the main
// screen that any key closes.
//
// The window is built as lines of a label and a value; a value too long
// for its line goes on over the next ones.
#include "where/where.h"

#include <algorithm>

#include "core/names.h"
#include "core/numbers.h"
#include "core/state.h"
#include "screen/message.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "where/index.h"

namespace {

constexpr int windowColumn = 5;
constexpr int windowWidth = 70;
// Labels have columns 7 to 20, so a label longer than 13 characters would run up against its
// value.
constexpr int labelColumn = 7;
constexpr int valueColumn = 21;
// Values fill columns 21 to 72, which leaves one blank column before the right frame at column 74.
// Widening this means widening the window too.
constexpr std::size_t valueWidth = 52;
// With 18 rows the window is 21 high and starts at row 3, so its bottom frame falls on row 23.
// More rows would push it further down.
constexpr int mostLines = 18;

struct Line {
    std::string label;
    std::string value;
};

// The sector number in the base the user has chosen. The padding on the left is stripped because
// the number is set inside running text here, not in a column.
std::string number(int64_t value)
{
    std::string text = formatSectorNumber(value, state.hexNumbers);
    text.erase(0, text.find_first_not_of(' '));
    return text;
}

// A partition before a piece of the table, and both before a gap: the
// library lists the gap before the first partition over the table too.
const PartitionEntry* partOfSector(const SourceLayout& layout, int64_t sector)
{
    // The outer loop runs over the kinds, so the order of the entries in the layout matters only
    // within one kind. The result points into layout.parts and is good only as long as that list
    // is unchanged.
    for (const PartKind kind : {PartKind::partition, PartKind::table, PartKind::gap}) {
        for (const PartitionEntry& part : layout.parts) {
            if (part.kind == kind && sector >= part.firstSector && sector <= part.lastSector) {
                return &part;
            }
        }
    }
    return nullptr;
}

void addPartitionLines(const SourceLayout& layout, int64_t sector, std::vector<Line>& lines)
{
    // Without a partition table there is nothing to say about partitions, not even that the sector
    // lies outside them.
    if (layout.tableKind.empty()) {
        return;
    }
    lines.push_back({"Table:", layout.tableKind});
    const PartitionEntry* part = partOfSector(layout, sector);
    if (part == nullptr) {
        lines.push_back({"Partition:", "none: outside every partition"});
        return;
    }
    const std::string extent = "sectors " + number(part->firstSector) + " to " + number(part->lastSector);
    if (part->kind == PartKind::table) {
        lines.push_back({"Partition:", "none: in the partition table (" + part->description + "), " + extent});
        return;
    }
    if (part->kind == PartKind::gap) {
        lines.push_back({"Partition:", "none: in a gap between partitions, " + extent});
        return;
    }
    const std::string name = nameAsShown(part->description);
    const std::string words = part->type.empty() ? name : part->type + ", named \"" + name + "\"";
    lines.push_back({"Partition:", std::to_string(part->number) + ", " + words});
    // The empty label makes this line read as a continuation of the one above. Sectors in the
    // partition count from 0: with a first sector of 2048, sector 2050 is sector 2 in it.
    lines.push_back({"", extent + "; sector " + number(sector - part->firstSector) + " in it"});
}

// The most specific answer wins: the file that owns the sector comes first, and the state of the
// block is asked only when no file is known.
std::string blockKind(const SectorOwner& owner, const BlockState& block)
{
    if (owner.file != nullptr) {
        if (!owner.file->structure.empty()) {
            return owner.file->structure;
        }
        return owner.file->directory ? "directory" : "file data";
    }
    if (!block.known) {
        return "past the file system's blocks";
    }
    if (block.metadata) {
        return "file system structure";
    }
    return block.allocated ? "allocated, no file found" : "free space";
}

void addOwnerLines(const FileSystemEntry& fs, const SectorOwner& owner, std::vector<Line>& lines)
{
    // An owner without a path has nothing to name here; blockKind may still have described it by
    // its structure.
    if (owner.file == nullptr || owner.file->path.empty()) {
        return;
    }
    const IndexedFile& file = *owner.file;
    lines.push_back(
        {file.directory ? "Directory:" : "File:", nameAsShown(file.path) + (file.deleted ? " (deleted)" : "")});
    lines.push_back({fs.kind == "NTFS" ? "MFT entry:" : "Inode:", std::to_string(file.inode)});
    lines.push_back({"Offset:", formatOffsetText(static_cast<int64_t>(owner.offset)) + " in the file"});
}

void addFileSystemLines(int fileSystem, int64_t sector, std::vector<Line>& lines)
{
    const FileSystemEntry& fs = sourceLayout().fileSystems[static_cast<std::size_t>(fileSystem)];
    // Whole blocks from the start of the file system. With 8 sectors to a block and a start at
    // 2048, sector 2067 is 19 sectors in and so in block 2.
    const int64_t block = (sector - fs.firstSector) / static_cast<int64_t>(fs.blockSize / sectorSize);
    lines.push_back({"File system:", fs.kind + ", blocks of " + std::to_string(fs.blockSize) + " bytes; block " +
                                         number(block)});
    std::string failure;
    // The index has to be there before an owner can be looked up. If it can't be built, the empty
    // owner leaves the block's kind to the block state alone, and the reason is shown in the
    // "Files:" line.
    const bool indexed = ensureIndex(fileSystem, failure);
    const SectorOwner owner = indexed ? ownerOfSector(fileSystem, sector) : SectorOwner{};
    const BlockState state = blockState(fileSystem, static_cast<uint64_t>(block));
    std::string kind = blockKind(owner, state);
    if (state.known) {
        kind += state.allocated ? ", allocated" : ", not allocated";
    }
    lines.push_back({"Block:", kind});
    if (!indexed) {
        lines.push_back({"Files:", "not mapped: " + failure});
        return;
    }
    addOwnerLines(fs, owner, lines);
}

// The value cut into pieces that fit the value column.
std::vector<std::string> pieces(const std::string& value)
{
    std::vector<std::string> cut;
    // An empty value still gives one empty piece, so that its label keeps a row. A value of 120
    // characters gives pieces of 52, 52 and 16.
    for (std::size_t at = 0; at < value.size() || cut.empty(); at += valueWidth) {
        cut.push_back(value.substr(at, valueWidth));
    }
    return cut;
}

std::vector<Line> wrapped(const std::vector<Line>& lines)
{
    std::vector<Line> rows;
    for (const Line& line : lines) {
        const std::vector<std::string> cut = pieces(line.value);
        for (std::size_t i = 0; i < cut.size(); ++i) {
            rows.push_back({i == 0 ? line.label : "", cut[i]});
        }
    }
    // Rows past the limit are dropped from the end, so a very long path can cost the lines that
    // follow it.
    if (rows.size() > mostLines) {
        rows.resize(mostLines);
    }
    return rows;
}

void showLines(const std::vector<Line>& lines)
{
    const std::vector<Line> rows = wrapped(lines);
    // The three extra rows are the top frame, a blank row under it and the bottom frame.
    const int height = static_cast<int>(rows.size()) + 3;
    // Centred around row 12 but never above row 3: 8 rows give a height of 11 and a top of 7,
    // while 18 rows would give 2 and are held at 3.
    const int top = std::max(3, 12 - height / 2);
    openWindow(top, windowColumn, height, windowWidth, state.colorScheme[colorDialog], frameDoubleHorizontal,
               "What is here", state.colorScheme[colorDialog], true, true);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto row = static_cast<uint8_t>(top + 2 + static_cast<int>(i));
        writeText(row, labelColumn, state.colorScheme[colorDialog], rows[i].label);
        writeText(row, valueColumn, state.colorScheme[colorFileName], rows[i].value);
    }
    // The key only ends the wait; it is dropped and not acted on as a command.
    static_cast<void>(readKey());
    closeWindow();
}

}  // namespace

std::string formatOffsetText(int64_t offset)
{
    std::string text = formatOffset(offset, state.hexNumbers);
    text.erase(0, text.find_first_not_of(' '));
    return text;
}

void forgetWhereMap() { forgetSourceMap(); }

void showWhatIsHere()
{
    if (!ensureSourceMap()) {
        return;
    }
    const int64_t sector = state.currentSector;
    const SourceLayout& layout = sourceLayout();
    const int fileSystem = fileSystemOfSector(sector);
    // A file system without a partition table is still worth a window, and so is a table without a
    // file system at this sector. Only when both are missing is there a notice instead.
    if (layout.tableKind.empty() && fileSystem < 0) {
        showNotice(noLayoutMessage);
        return;
    }
    std::vector<Line> lines{{"Sector:", number(sector)}};
    addPartitionLines(layout, sector, lines);
    if (fileSystem >= 0) {
        addFileSystemLines(fileSystem, sector, lines);
    } else {
        lines.push_back({"File system:", "none found here"});
    }
    if (unreadMapSectors() > 0) {
        lines.push_back({"Unreadable:", number(static_cast<int64_t>(unreadMapSectors())) + " sectors read as zeros"});
    }
    showLines(lines);
}
