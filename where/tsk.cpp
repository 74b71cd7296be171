// The library adapter: The Sleuth Kit over the program's own sector reads.
//
// The only file that includes the library. The library's image is one of
// its external images: every byte it asks for comes through
// readSectorsInto, so the seam, the read-ahead, 64-bit positions and
// drives hold as they do for the screen. A sector that cannot be read is
// handed over as zeros and counted, so a walk over a failing disk goes on
// as the program's own scan does. One map is open at a time: the image,
// its partition table and its file systems, closed together.
#include "where/library.h"

#include <tsk/libtsk.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "source/sector.h"

// The library's own lock release, exported by it but left out of its
// public headers; its external images are told to pair it with the init.
extern "C" void tsk_deinit_lock(tsk_lock_t* lock);

namespace {

struct OpenMap {
    TSK_IMG_INFO* image = nullptr;
    TSK_VS_INFO* volumes = nullptr;
    std::vector<TSK_FS_INFO*> fileSystems;
    uint64_t unreadSectors = 0;
    uint64_t sourceBytes = 0;
};

OpenMap map;

// ------------------------------------------------- the library's memory
//
// The library sizes some allocations by fields of the disk (an ext4 inode
// with inline data gets its claimed size, zero-filled) and makes one for
// every run of a file, so one damaged structure could take all memory, or
// hours inside one call of the library that no key can stop. Its allocator
// is ours (below): one allocation is at most the source's size, 16 MiB to
// 256 MiB; from the opening of the map and from the start of a walk the
// library makes at most one allocation for every eight bytes of the source
// the file system holds, and 16384 more (a file system spends more bytes
// than that on each file, and a few allocations are one file's). Past
// either it gets no memory and gives up the call with its error, which the
// map then shows.
//
// During a walk the allocator also asks the walk's stop every 1024
// allocations, so that a key stops the library inside one file's work too.
struct LibraryMemory {
    uint64_t largest = uint64_t{256} << 20;
    uint64_t left = UINT64_MAX;
    bool refused = false;  // since the budget was set
    const FileWalk* walk = nullptr;
    bool stopped = false;  // the walk's stop said so
};

constexpr std::string_view refusedWords = "a damaged structure asks for more memory than the source could fill";

LibraryMemory libraryMemory;

void budgetLibrary(uint64_t sourceBytes)
{
    libraryMemory.largest = std::clamp<uint64_t>(sourceBytes, uint64_t{16} << 20, uint64_t{256} << 20);
    libraryMemory.left = sourceBytes / 8 + 16384;
    libraryMemory.refused = false;
    libraryMemory.walk = nullptr;
    libraryMemory.stopped = false;
}

void refuseMemory(std::size_t length)
{
    libraryMemory.refused = true;
    tsk_error_reset();
    tsk_error_set_errno(TSK_ERR_AUX_MALLOC);
    tsk_error_set_errstr("%zu bytes refused", length);
}

bool walkStopped()
{
    const FileWalk* walk = libraryMemory.walk;
    if (!libraryMemory.stopped && walk != nullptr && walk->stop != nullptr && libraryMemory.left % 1024 == 0) {
        libraryMemory.stopped = walk->stop(walk->context);
    }
    return libraryMemory.stopped;
}

bool mayAllocate(std::size_t length)
{
    if (length > libraryMemory.largest || libraryMemory.left == 0 || walkStopped()) {
        refuseMemory(length);
        return false;
    }
    --libraryMemory.left;
    return true;
}

// The most sectors one read of the source takes: the read-ahead's block.
constexpr uint32_t sectorsPerRead = 256;

// ----------------------------------------------------------- the image

// count sectors from first into out; a failure is read again sector by
// sector, each one that still fails given as zeros and counted. Past the
// source's end there are zeros, not counted.
void readSectorRange(int64_t first, uint32_t count, uint8_t* out)
{
    uint32_t got = 0;
    const IoResult whole = readSectorsInto(first, count, out, got);
    if (whole == ioOk || whole == ioShortRead) {
        std::memset(out + got, 0, count * sectorSize - got);
        return;
    }
    for (uint32_t i = got / sectorSize; i < count; ++i) {
        uint8_t* sector = out + static_cast<std::size_t>(i) * sectorSize;
        uint32_t one = 0;
        const IoResult single = readSectorsInto(first + i, 1, sector, one);
        std::memset(sector + one, 0, sectorSize - one);
        if (single != ioOk && single != ioShortRead) {
            ++map.unreadSectors;
        }
    }
}

// The library asks for any byte range; whole sectors go straight into its
// buffer, the parts of a sector at either end through one of our own.
ssize_t readImage(TSK_IMG_INFO* image, TSK_OFF_T offset, char* buffer, size_t length)
{
    if (offset < 0 || offset > image->size) {
        return -1;
    }
    length = static_cast<size_t>(std::min<TSK_OFF_T>(static_cast<TSK_OFF_T>(length), image->size - offset));
    auto* out = reinterpret_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < length) {
        const auto at = static_cast<uint64_t>(offset) + done;
        const auto sector = static_cast<int64_t>(at / sectorSize);
        const auto inSector = static_cast<size_t>(at % sectorSize);
        if (inSector == 0 && length - done >= sectorSize) {
            const auto count = static_cast<uint32_t>(std::min<size_t>((length - done) / sectorSize, sectorsPerRead));
            readSectorRange(sector, count, out + done);
            done += static_cast<size_t>(count) * sectorSize;
            continue;
        }
        std::array<uint8_t, sectorSize> part{};
        readSectorRange(sector, 1, part.data());
        const size_t taken = std::min(length - done, sectorSize - inSector);
        std::memcpy(out + done, part.data() + inSector, taken);
        done += taken;
    }
    return static_cast<ssize_t>(length);
}

void closeImage(TSK_IMG_INFO* image)
{
    tsk_deinit_lock(&image->cache_lock);
    std::free(image);
}

void describeImage(TSK_IMG_INFO*, FILE*) {}

// The library's last error in its own words, and the error cleared.
std::string libraryWords()
{
    const char* words = tsk_error_get();
    std::string text = words != nullptr ? words : "unknown error";
    tsk_error_reset();
    return text;
}

// ------------------------------------------------------ table and parts

struct KindName {
    uint32_t type;
    std::string_view name;
};

// clang-format off
constexpr KindName tableNames[] = {
    {TSK_VS_TYPE_DOS, "DOS"}, {TSK_VS_TYPE_GPT, "GPT"}, {TSK_VS_TYPE_BSD, "BSD"},
    {TSK_VS_TYPE_SUN, "Sun"}, {TSK_VS_TYPE_MAC, "Mac"},
};
constexpr KindName fileSystemNames[] = {
    {TSK_FS_TYPE_FAT12, "FAT12"}, {TSK_FS_TYPE_FAT16, "FAT16"}, {TSK_FS_TYPE_FAT32, "FAT32"},
    {TSK_FS_TYPE_EXFAT, "exFAT"}, {TSK_FS_TYPE_NTFS, "NTFS"}, {TSK_FS_TYPE_EXT2, "ext2"},
    {TSK_FS_TYPE_EXT3, "ext3"}, {TSK_FS_TYPE_EXT4, "ext4"}, {TSK_FS_TYPE_HFS, "HFS+"},
    {TSK_FS_TYPE_ISO9660, "ISO 9660"}, {TSK_FS_TYPE_FFS1, "UFS1"}, {TSK_FS_TYPE_FFS1B, "UFS1"},
    {TSK_FS_TYPE_FFS2, "UFS2"}, {TSK_FS_TYPE_YAFFS2, "YAFFS2"}, {TSK_FS_TYPE_APFS, "APFS"},
};
// clang-format on

template <std::size_t N>
std::string kindName(const KindName (&names)[N], uint32_t type, const char* fallback)
{
    for (const KindName& entry : names) {
        if (entry.type == type) {
            return std::string(entry.name);
        }
    }
    return fallback != nullptr ? fallback : "unknown";
}

// Blocks of a table as sectors, held at the largest sector number: a
// damaged entry may place a partition past any disk 64 bits can count.
int64_t sectorOfBlock(uint64_t block, uint32_t sectorsPerBlock)
{
    constexpr auto most = static_cast<uint64_t>(INT64_MAX);
    return static_cast<int64_t>(block > most / sectorsPerBlock ? most : block * sectorsPerBlock);
}

PartitionEntry partitionEntry(const TSK_VS_PART_INFO& part, uint32_t sectorsPerBlock, int& numbered)
{
    PartitionEntry entry;
    const uint64_t end = part.len > UINT64_MAX - part.start ? UINT64_MAX : part.start + part.len;
    entry.firstSector = sectorOfBlock(part.start, sectorsPerBlock);
    entry.lastSector = sectorOfBlock(end, sectorsPerBlock) - 1;
    entry.description = part.desc != nullptr ? part.desc : "";
    if ((part.flags & TSK_VS_PART_FLAG_ALLOC) != 0) {
        entry.kind = PartKind::partition;
        entry.number = ++numbered;
    } else {
        entry.kind = (part.flags & TSK_VS_PART_FLAG_META) != 0 ? PartKind::table : PartKind::gap;
    }
    return entry;
}

// GPT partition types by their GUIDs, as GPT tools name them.
// clang-format off
struct GuidName {
    std::string_view guid;
    std::string_view name;
};

constexpr GuidName gptTypeNames[] = {
    {"C12A7328-F81F-11D2-BA4B-00A0C93EC93B", "EFI system"},
    {"21686148-6449-6E6F-744E-656564454649", "BIOS boot"},
    {"EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", "Microsoft basic data"},
    {"E3C9E316-0B5C-4DB8-817D-F92DF00215AE", "Microsoft reserved"},
    {"DE94BBA4-06D1-4D40-A16A-BFD50179D6AC", "Windows recovery"},
    {"0FC63DAF-8483-4772-8E79-3D69D8477DE4", "Linux filesystem"},
    {"0657FD6D-A4AB-4334-8E4F-7A8D9F8C2C4F", "Linux swap"},
    {"E6D6D379-F507-44C2-A23C-238F2A3DF928", "Linux LVM"},
    {"A19D880F-05FC-4D3B-A006-743F0F84911E", "Linux RAID"},
    {"4F68BCE3-E8CD-4DB1-96E7-FBCAF984B709", "Linux root (x86-64)"},
    {"933AC7E1-2EB4-4F13-B844-0E14E2AEF915", "Linux home"},
    {"BC13C2FF-59E6-4262-A352-B275FD6F7172", "Linux extended boot"},
    {"48465300-0000-11AA-AA11-00306543ECAC", "Apple HFS+"},
    {"7C3457EF-0000-11AA-AA11-00306543ECAC", "Apple APFS"},
};
// clang-format on

// A GUID as it is written: its first three fields are stored little-endian.
std::string guidText(const uint8_t* g)
{
    constexpr int order[] = {3, 2, 1, 0, -1, 5, 4, -1, 7, 6, -1, 8, 9, -1, 10, 11, 12, 13, 14, 15};
    std::string text;
    for (const int i : order) {
        if (i < 0) {
            text += '-';
            continue;
        }
        text += "0123456789ABCDEF"[g[i] >> 4];
        text += "0123456789ABCDEF"[g[i] & 15];
    }
    return text;
}

std::string gptTypeName(const uint8_t* guid)
{
    const std::string text = guidText(guid);
    for (const GuidName& entry : gptTypeNames) {
        if (entry.guid == text) {
            return std::string(entry.name);
        }
    }
    return text;
}

// The type of the GPT entry in slot: read from the entries the header places.
std::string gptType(int slot)
{
    const TSK_OFF_T block = map.volumes->block_size;
    std::array<uint8_t, 512> header{};
    if (slot < 0 || tsk_img_read(map.image, block, reinterpret_cast<char*>(header.data()), header.size()) !=
                        static_cast<ssize_t>(header.size())) {
        tsk_error_reset();
        return {};
    }
    uint64_t entriesBlock = 0;
    uint32_t entrySize = 0;
    std::memcpy(&entriesBlock, header.data() + 72, sizeof entriesBlock);
    std::memcpy(&entrySize, header.data() + 84, sizeof entrySize);
    std::array<uint8_t, 16> guid{};
    const auto at = static_cast<TSK_OFF_T>(entriesBlock * static_cast<uint64_t>(block) +
                                           static_cast<uint64_t>(slot) * entrySize);
    if (entrySize < guid.size() || entriesBlock > static_cast<uint64_t>(map.image->size) / static_cast<uint64_t>(block) ||
        tsk_img_read(map.image, at, reinterpret_cast<char*>(guid.data()), guid.size()) != static_cast<ssize_t>(guid.size())) {
        tsk_error_reset();
        return {};
    }
    return gptTypeName(guid.data());
}

// The file systems that walks can expect many files of say how many; for
// the rest a walk tells its progress by the root's entries.
uint64_t expectedFiles(TSK_FS_INFO* fs)
{
    if (TSK_FS_TYPE_ISEXT(fs->ftype) || TSK_FS_TYPE_ISNTFS(fs->ftype)) {
        return static_cast<uint64_t>(fs->last_inum - fs->first_inum + 1);
    }
    return 0;
}

void addFileSystem(TSK_FS_INFO* fs, int partition, SourceLayout& layout)
{
    map.fileSystems.push_back(fs);
    FileSystemEntry entry;
    entry.kind = kindName(fileSystemNames, fs->ftype, tsk_fs_type_toname(fs->ftype));
    entry.partition = partition;
    entry.firstSector = static_cast<int64_t>(fs->offset / sectorSize);
    entry.blockSize = fs->block_size;
    entry.blockCount = fs->block_count;
    entry.expectedFiles = expectedFiles(fs);
    layout.fileSystems.push_back(entry);
}

// The kinds of table are tried one by one, GPT before DOS: a GPT disk's
// protective MBR is a DOS table too. (The library's own detection tries
// them all, and loses the parts of the ones it then sets aside.)
TSK_VS_INFO* openTable()
{
    for (const TSK_VS_TYPE_ENUM type : {TSK_VS_TYPE_GPT, TSK_VS_TYPE_DOS, TSK_VS_TYPE_MAC, TSK_VS_TYPE_BSD,
                                        TSK_VS_TYPE_SUN}) {
        TSK_VS_INFO* volumes = tsk_vs_open(map.image, 0, type);
        tsk_error_reset();
        if (volumes == nullptr) {
            continue;
        }
        if (volumes->block_size % sectorSize == 0 && volumes->part_count > 0) {
            return volumes;
        }
        tsk_vs_close(volumes);
    }
    return nullptr;
}

void findPartitions(SourceLayout& layout)
{
    map.volumes = openTable();
    if (map.volumes == nullptr) {
        return;
    }
    layout.tableKind = kindName(tableNames, map.volumes->vstype, tsk_vs_type_toname(map.volumes->vstype));
    const uint32_t sectorsPerBlock = map.volumes->block_size / sectorSize;
    int numbered = 0;
    for (TSK_PNUM_T i = 0; i < map.volumes->part_count; ++i) {
        const TSK_VS_PART_INFO* part = tsk_vs_part_get(map.volumes, i);
        if (part == nullptr) {
            continue;
        }
        layout.parts.push_back(partitionEntry(*part, sectorsPerBlock, numbered));
        if (layout.parts.back().kind != PartKind::partition) {
            continue;
        }
        if (map.volumes->vstype == TSK_VS_TYPE_GPT) {
            layout.parts.back().type = gptType(part->slot_num);
        }
        TSK_FS_INFO* fs = tsk_fs_open_vol(part, TSK_FS_TYPE_DETECT);
        if (fs != nullptr) {
            addFileSystem(fs, numbered, layout);
        }
        tsk_error_reset();
    }
}

}  // namespace

// The library's allocator, found here before its own: it zeroes what it
// gives, as the library's does.
extern "C" void* tsk_malloc(std::size_t length)
{
    if (!mayAllocate(length)) {
        return nullptr;
    }
    void* memory = std::calloc(1, length);
    if (memory == nullptr) {
        refuseMemory(length);
    }
    return memory;
}

extern "C" void* tsk_realloc(void* memory, std::size_t length)
{
    if (!mayAllocate(length)) {
        return nullptr;
    }
    void* moved = std::realloc(memory, length);
    if (moved == nullptr) {
        refuseMemory(length);
    }
    return moved;
}

// ------------------------------------------------------------ the map

bool openSourceMap(SourceLayout& layout, std::string& failure)
{
    closeSourceMap();
    layout = SourceLayout{};
    uint64_t size = 0;
    if (sourceSizeBytes(size) != ioOk) {
        failure = "the size of the source cannot be read";
        return false;
    }
    if (size < sectorSize) {
        return true;
    }
    budgetLibrary(size);
    map.sourceBytes = size;
    auto* image = static_cast<TSK_IMG_INFO*>(std::calloc(1, sizeof(TSK_IMG_INFO)));
    if (image == nullptr) {
        failure = "not enough memory";
        return false;
    }
    if (tsk_img_open_external(image, static_cast<TSK_OFF_T>(size), sectorSize, readImage, closeImage,
                              describeImage) == nullptr) {
        std::free(image);
        failure = libraryWords();
        return false;
    }
    map.image = image;
    findPartitions(layout);
    if (map.volumes == nullptr) {
        TSK_FS_INFO* fs = tsk_fs_open_img(map.image, 0, TSK_FS_TYPE_DETECT);
        if (fs != nullptr) {
            addFileSystem(fs, 0, layout);
        }
        tsk_error_reset();
    }
    return true;
}

void closeSourceMap()
{
    for (TSK_FS_INFO* fs : map.fileSystems) {
        tsk_fs_close(fs);
    }
    if (map.volumes != nullptr) {
        tsk_vs_close(map.volumes);
    }
    if (map.image != nullptr) {
        tsk_img_close(map.image);
    }
    map = OpenMap{};
}

bool sourceMapOpen() { return map.image != nullptr; }

uint64_t unreadMapSectors() { return map.unreadSectors; }

BlockState blockState(int fileSystem, uint64_t block)
{
    if (fileSystem < 0 || static_cast<std::size_t>(fileSystem) >= map.fileSystems.size()) {
        return {};
    }
    TSK_FS_INFO* fs = map.fileSystems[static_cast<std::size_t>(fileSystem)];
    if (block < fs->first_block || block > fs->last_block) {
        return {};
    }
    budgetLibrary(map.sourceBytes);
    const int flags = fs->block_getflags(fs, block);
    tsk_error_reset();
    return {.known = true,
            .allocated = (flags & TSK_FS_BLOCK_FLAG_ALLOC) != 0,
            .metadata = (flags & TSK_FS_BLOCK_FLAG_META) != 0};
}

// ----------------------------------------------------------- the walk

namespace {

struct Walker {
    const FileWalk* walk = nullptr;
    TSK_FS_INFO* fs = nullptr;
    std::unordered_set<uint64_t> seen;  // inodes met under an earlier name
    bool stopped = false;
    std::string damaged;  // why the walk stopped short of a directory
    FoundFile found;
};

// The library builds the runs of an ext file kept in block maps block by
// block, holes included, and in more than linear time: one damaged inode
// whose size claims far more than its file system holds keeps it inside
// one call for hours. Such a file is listed without its runs; such a
// directory, which the library would read next, stops the walk.
bool claimsTooMuch(const TSK_FS_INFO& fs, const TSK_FS_FILE& file)
{
    if (!TSK_FS_TYPE_ISEXT(fs.ftype) || file.meta == nullptr || fs.block_size == 0 ||
        file.meta->content_type != TSK_FS_META_CONTENT_TYPE_DEFAULT) {
        return false;
    }
    const auto size = static_cast<uint64_t>(std::max<TSK_OFF_T>(file.meta->size, 0));
    const uint64_t held = map.sourceBytes - std::min(static_cast<uint64_t>(fs.offset), map.sourceBytes);
    return size / fs.block_size > fs.block_count || size > held;
}

std::string claimWords(std::string_view directory)
{
    return std::string(directory) + " claims more bytes than its file system holds";
}

void addRuns(const TSK_FS_ATTR& attr, const TSK_FS_INFO& fs, FoundFile& found)
{
    const uint64_t sectorsPerBlock = fs.block_size / sectorSize;
    const auto firstSector = static_cast<int64_t>(fs.offset / sectorSize);
    for (const TSK_FS_ATTR_RUN* run = attr.nrd.run; run != nullptr; run = run->next) {
        if ((run->flags & (TSK_FS_ATTR_RUN_FLAG_FILLER | TSK_FS_ATTR_RUN_FLAG_SPARSE)) != 0 || run->len == 0) {
            continue;
        }
        found.runs.push_back({.firstSector = firstSector + static_cast<int64_t>(run->addr * sectorsPerBlock),
                              .sectorCount = static_cast<int64_t>(run->len * sectorsPerBlock),
                              .fileOffset = run->offset * fs.block_size});
    }
}

// The library copies an NTFS attribute's type from the disk into its
// enumeration, whatever the number: it is read as the number it is.
uint32_t attributeType(const TSK_FS_ATTR& attr)
{
    static_assert(sizeof attr.type == sizeof(uint32_t));
    uint32_t type = 0;
    std::memcpy(&type, &attr.type, sizeof type);
    return type;
}

// Every attribute held in blocks: a file's data, a directory's entries,
// an NTFS index; an attribute held inside the record marks the file resident.
void collectRuns(TSK_FS_FILE* file, const TSK_FS_INFO& fs, FoundFile& found)
{
    const int count = tsk_fs_file_attr_getsize(file);
    for (int i = 0; i < count; ++i) {
        const TSK_FS_ATTR* attr = tsk_fs_file_attr_get_idx(file, i);
        if (attr == nullptr) {
            continue;
        }
        if ((attr->flags & TSK_FS_ATTR_NONRES) != 0) {
            addRuns(*attr, fs, found);
        } else if ((attr->flags & TSK_FS_ATTR_RES) != 0 && attr->size > 0 &&
                   attributeType(*attr) == TSK_FS_ATTR_TYPE_NTFS_DATA) {
            found.resident = true;
        }
    }
    tsk_error_reset();
    std::sort(found.runs.begin(), found.runs.end(),
              [](const FoundRun& a, const FoundRun& b) { return a.fileOffset < b.fileOffset; });
}

// A deleted name whose record now belongs to a live file tells nothing of
// its own sectors: they are the live file's.
bool takeFile(Walker& walker, TSK_FS_FILE* file)
{
    const bool nameDeleted = (file->name->flags & TSK_FS_NAME_FLAG_UNALLOC) != 0;
    const bool recordLive = file->meta != nullptr && (file->meta->flags & TSK_FS_META_FLAG_ALLOC) != 0;
    if (nameDeleted && recordLive) {
        return false;
    }
    return walker.seen.insert(file->name->meta_addr).second;
}

TSK_WALK_RET_ENUM visitFile(TSK_FS_FILE* file, const char* parent, void* context)
{
    Walker& walker = *static_cast<Walker*>(context);
    if (file == nullptr || file->name == nullptr || TSK_FS_ISDOT(file->name->name)) {
        return TSK_WALK_CONT;
    }
    // Checked under every name: the library reads a directory it meets
    // again, and under a deleted name too.
    const bool tooMuch = claimsTooMuch(*walker.fs, *file);
    if (tooMuch && file->meta->type == TSK_FS_META_TYPE_DIR) {
        walker.damaged = claimWords("the directory /" + std::string(parent != nullptr ? parent : "") + file->name->name);
        return TSK_WALK_STOP;
    }
    if (!takeFile(walker, file)) {
        return TSK_WALK_CONT;
    }
    FoundFile& found = walker.found;
    found = FoundFile{};
    found.path = std::string("/") + (parent != nullptr ? parent : "") + file->name->name;
    found.inode = file->name->meta_addr;
    found.deleted = (file->name->flags & TSK_FS_NAME_FLAG_UNALLOC) != 0;
    found.directory = file->name->type == TSK_FS_NAME_TYPE_DIR;
    if (file->meta != nullptr) {
        found.size = static_cast<uint64_t>(std::max<TSK_OFF_T>(file->meta->size, 0));
        if (!tooMuch) {
            collectRuns(file, *walker.fs, found);
        }
    }
    if (!walker.walk->file(walker.walk->context, found)) {
        walker.stopped = true;
        return TSK_WALK_STOP;
    }
    return TSK_WALK_CONT;
}

// The root itself is no entry of any directory: it is given first.
bool visitRoot(Walker& walker)
{
    TSK_FS_FILE* root = tsk_fs_file_open_meta(walker.fs, nullptr, walker.fs->root_inum);
    if (root == nullptr) {
        tsk_error_reset();
        return true;
    }
    if (claimsTooMuch(*walker.fs, *root)) {
        tsk_fs_file_close(root);
        walker.damaged = claimWords("the root directory");
        return false;
    }
    walker.seen.insert(walker.fs->root_inum);
    walker.found = FoundFile{};
    walker.found.path = "/";
    walker.found.inode = walker.fs->root_inum;
    walker.found.directory = true;
    collectRuns(root, *walker.fs, walker.found);
    tsk_fs_file_close(root);
    return walker.walk->file(walker.walk->context, walker.found);
}

// ------------------------------------------------- ext's own structures

uint64_t littleEndian(const uint8_t* bytes, int length)
{
    uint64_t value = 0;
    for (int i = length - 1; i >= 0; --i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

// The fields of an ext superblock that place its structures.
struct ExtLayout {
    uint64_t groups = 0;
    uint64_t blocksPerGroup = 0;
    uint64_t firstDataBlock = 0;
    uint64_t inodeTableBlocks = 0;
    uint64_t descriptorSize = 32;
    uint64_t descriptorBlocks = 0;
    uint64_t journalInode = 0;
    bool sparse = false;
};

bool readExtLayout(TSK_FS_INFO* fs, ExtLayout& ext)
{
    std::array<uint8_t, 1024> sb{};
    if (tsk_fs_read(fs, 1024, reinterpret_cast<char*>(sb.data()), sb.size()) != static_cast<ssize_t>(sb.size())) {
        tsk_error_reset();
        return false;
    }
    const uint8_t* b = sb.data();
    ext.blocksPerGroup = littleEndian(b + 0x20, 4);
    ext.firstDataBlock = littleEndian(b + 0x14, 4);
    const uint64_t inodesPerGroup = littleEndian(b + 0x28, 4);
    const uint64_t inodeSize = littleEndian(b + 0x4C, 4) == 0 ? 128 : littleEndian(b + 0x58, 2);
    if ((littleEndian(b + 0x60, 4) & 0x80) != 0 && littleEndian(b + 0xFE, 2) >= 32) {
        ext.descriptorSize = littleEndian(b + 0xFE, 2);
    }
    ext.sparse = (littleEndian(b + 0x64, 4) & 0x1) != 0;
    ext.journalInode = littleEndian(b + 0x5C, 4) & 0x4 ? littleEndian(b + 0xE0, 4) : 0;
    if (ext.blocksPerGroup == 0 || fs->block_size == 0 || inodeSize == 0) {
        return false;
    }
    if (fs->block_count <= ext.firstDataBlock) {
        return false;
    }
    const uint64_t blocks = fs->block_count - ext.firstDataBlock;
    ext.groups = blocks / ext.blocksPerGroup + (blocks % ext.blocksPerGroup != 0 ? 1 : 0);
    // The table is read whole: a damaged count could ask for more than the
    // source holds past the table's start.
    const uint64_t start = static_cast<uint64_t>(fs->offset) + (ext.firstDataBlock + 1) * fs->block_size;
    const uint64_t held = map.sourceBytes - std::min(start, map.sourceBytes);
    if (ext.groups > held / ext.descriptorSize) {
        return false;
    }
    ext.inodeTableBlocks = (inodesPerGroup * inodeSize + fs->block_size - 1) / fs->block_size;
    ext.descriptorBlocks = (ext.groups * ext.descriptorSize + fs->block_size - 1) / fs->block_size;
    return true;
}

// Groups 0, 1 and the powers of 3, 5 and 7 keep copies of the superblock
// and the descriptors under sparse_super; every group does without it.
bool holdsBackup(uint64_t group, bool sparse)
{
    if (!sparse || group <= 1) {
        return true;
    }
    for (uint64_t base : {3, 5, 7}) {
        uint64_t power = base;
        while (power < group) {
            power *= base;
        }
        if (power == group) {
            return true;
        }
    }
    return false;
}

bool giveStructure(Walker& walker, std::string_view name, uint64_t block, uint64_t blocks)
{
    if (blocks == 0 || block > walker.fs->last_block) {
        return true;
    }
    const uint64_t sectorsPerBlock = walker.fs->block_size / sectorSize;
    walker.found = FoundFile{};
    walker.found.structure = std::string(name);
    walker.found.runs.push_back(
        {.firstSector = static_cast<int64_t>(walker.fs->offset / sectorSize + block * sectorsPerBlock),
         .sectorCount = static_cast<int64_t>(blocks * sectorsPerBlock),
         .fileOffset = 0});
    return walker.walk->file(walker.walk->context, walker.found);
}

bool giveGroup(Walker& walker, const ExtLayout& ext, uint64_t group, const uint8_t* descriptor)
{
    const uint64_t start = ext.firstDataBlock + group * ext.blocksPerGroup;
    const bool wide = ext.descriptorSize >= 64;
    const auto field = [&](int low, int high) {
        return littleEndian(descriptor + low, 4) | (wide ? littleEndian(descriptor + high, 4) << 32 : 0);
    };
    if (holdsBackup(group, ext.sparse)) {
        const uint64_t superblock = start == 0 && walker.fs->block_size > 1024 ? 0 : start;
        if (!giveStructure(walker, group == 0 ? "superblock" : "superblock copy", superblock, 1) ||
            !giveStructure(walker, group == 0 ? "group descriptors" : "group descriptors copy", superblock + 1,
                           ext.descriptorBlocks)) {
            return false;
        }
    }
    return giveStructure(walker, "block bitmap", field(0, 0x20), 1) &&
           giveStructure(walker, "inode bitmap", field(4, 0x24), 1) &&
           giveStructure(walker, "inode table", field(8, 0x28), ext.inodeTableBlocks);
}

bool giveJournal(Walker& walker, uint64_t inode)
{
    TSK_FS_FILE* journal = tsk_fs_file_open_meta(walker.fs, nullptr, inode);
    if (journal == nullptr) {
        tsk_error_reset();
        return true;
    }
    walker.found = FoundFile{};
    walker.found.structure = "journal";
    walker.found.inode = inode;
    if (!claimsTooMuch(*walker.fs, *journal)) {
        collectRuns(journal, *walker.fs, walker.found);
    }
    tsk_fs_file_close(journal);
    walker.seen.insert(inode);
    return walker.walk->file(walker.walk->context, walker.found);
}

// The superblocks, descriptors, bitmaps, inode tables and the journal of
// an ext file system: no directory names them.
bool giveExtStructures(Walker& walker)
{
    ExtLayout ext;
    if (!TSK_FS_TYPE_ISEXT(walker.fs->ftype) || !readExtLayout(walker.fs, ext)) {
        return true;
    }
    const uint64_t descriptorStart = (ext.firstDataBlock + 1) * walker.fs->block_size;
    std::vector<uint8_t> table(ext.groups * ext.descriptorSize);
    if (tsk_fs_read(walker.fs, static_cast<TSK_OFF_T>(descriptorStart), reinterpret_cast<char*>(table.data()),
                    table.size()) != static_cast<ssize_t>(table.size())) {
        tsk_error_reset();
        return true;
    }
    for (uint64_t group = 0; group < ext.groups; ++group) {
        if (!giveGroup(walker, ext, group, table.data() + group * ext.descriptorSize)) {
            return false;
        }
    }
    return ext.journalInode == 0 || giveJournal(walker, ext.journalInode);
}

// The structures, the root and every name under it.
bool walkTree(Walker& walker, std::string& failure)
{
    if (!giveExtStructures(walker) || !visitRoot(walker)) {
        failure = walker.damaged;
        return false;
    }
    const auto flags = static_cast<TSK_FS_DIR_WALK_FLAG_ENUM>(TSK_FS_DIR_WALK_FLAG_ALLOC | TSK_FS_DIR_WALK_FLAG_UNALLOC |
                                                              TSK_FS_DIR_WALK_FLAG_RECURSE);
    const uint8_t result = tsk_fs_dir_walk(walker.fs, walker.fs->root_inum, flags, visitFile, &walker);
    if (walker.stopped || !walker.damaged.empty()) {
        tsk_error_reset();
        failure = walker.damaged;
        return false;
    }
    if (result != 0 || libraryMemory.refused) {
        failure = libraryMemory.refused ? std::string(refusedWords) : libraryWords();
        tsk_error_reset();
        return false;
    }
    return true;
}

}  // namespace

bool walkFiles(int fileSystem, const FileWalk& walk, std::string& failure)
{
    if (fileSystem < 0 || static_cast<std::size_t>(fileSystem) >= map.fileSystems.size()) {
        failure = "no such file system";
        return false;
    }
    Walker walker;
    walker.walk = &walk;
    walker.fs = map.fileSystems[static_cast<std::size_t>(fileSystem)];
    const auto offset = static_cast<uint64_t>(walker.fs->offset);
    budgetLibrary(map.sourceBytes - std::min(offset, map.sourceBytes));
    libraryMemory.walk = &walk;
    const bool walked = walkTree(walker, failure);
    libraryMemory.walk = nullptr;
    if (libraryMemory.stopped) {
        failure.clear();
        return false;
    }
    return walked;
}
