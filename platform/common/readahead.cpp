// One block of read-ahead, and the file positions held for dosSeek.
#include "platform/common/readahead.h"

#include <fcntl.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/common/seam.h"

namespace {

constexpr size_t blockBytes = 128 * 1024;

struct Block {
    int fd = -1;
    off_t start = 0;
    size_t length = 0;
    off_t nextRead = -1;  // where a read in sequence with the last one starts
    std::array<unsigned char, blockBytes> bytes{};
};

Block block;

struct HeldPosition {
    int fd = -1;
    off_t position = 0;
};

// The source file, the settings and recovery files: a few are open at once.
std::array<HeldPosition, 8> held;

HeldPosition* heldFor(int fd)
{
    for (HeldPosition& entry : held) {
        if (entry.fd == fd) return &entry;
    }
    return nullptr;
}

// Serves from the block when it holds position; refills it when the read
// follows the last one on fd, else reads just what was asked. A refill
// that fails (a bad sector in the block) falls back to the exact read, so
// only the sectors that fail report an error.
ssize_t readAt(int fd, void* buffer, size_t count, off_t position)
{
    const bool inBlock =
        block.fd == fd && position >= block.start && position < block.start + static_cast<off_t>(block.length);
    if (!inBlock && block.nextRead == position && block.fd == fd) {
        const ssize_t got = seamReadAheadAt(fd, block.bytes.data(), blockBytes, position);
        block.start = position;
        block.length = got > 0 ? static_cast<size_t>(got) : 0;
    } else if (!inBlock) {
        const ssize_t got = seamReadAheadAt(fd, buffer, count, position);
        block.fd = fd;
        block.length = 0;
        block.nextRead = got > 0 ? position + got : -1;
        return got;
    }
    const size_t offset = static_cast<size_t>(position - block.start);
    if (offset >= block.length) {
        const ssize_t got = seamReadAheadAt(fd, buffer, count, position);
        block.nextRead = got > 0 ? position + got : -1;
        return got;
    }
    const size_t taken = count < block.length - offset ? count : block.length - offset;
    std::memcpy(buffer, block.bytes.data() + offset, taken);
    block.nextRead = position + static_cast<off_t>(taken);
    return static_cast<ssize_t>(taken);
}

// Where the last run on runFd ended: a run that starts elsewhere begins a
// new forward scan, which the kernel is told about once, so that it reads
// ahead further. Advice is only advice: whether the kernel takes it changes
// the speed, never the bytes, so its failure is not reported. The next
// block is not asked for (POSIX_FADV_WILLNEED): over the page cache that
// costs a third of the read again, and with the cache dropped it keeps the
// kernel's own read-ahead from growing, which made a scan 3 times slower.
int runFd = -1;
off_t runEnd = -1;

void adviseRun(int fd, off_t position, size_t count)
{
    if (fd != runFd || position != runEnd) (void)seamAdvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    runFd = fd;
    runEnd = position + static_cast<off_t>(count);
}

}  // namespace

size_t readAheadRun(int fd, uint8_t* buffer, size_t count, off_t position, bool advise, int& error)
{
    error = 0;
    if (advise) adviseRun(fd, position, count);
    size_t moved = 0;
    while (moved < count) {
        const ssize_t got = seamReadAheadAt(fd, buffer + moved, count - moved, position + static_cast<off_t>(moved));
        if (got == -1 && errno == EINTR) continue;
        if (got == -1) error = errno;
        if (got <= 0) break;
        moved += static_cast<size_t>(got);
    }
    return moved;
}

int readAheadSeek(int fd, off_t position)
{
    HeldPosition* entry = heldFor(fd);
    if (entry == nullptr) entry = heldFor(-1);
    if (entry == nullptr) return seamSeek(fd, position) == -1 ? -1 : 0;
    if (seamCheck("seek") != 0) return -1;
    entry->fd = fd;
    entry->position = position;
    return 0;
}

ssize_t readAheadRead(int fd, void* buffer, size_t count)
{
    HeldPosition* entry = heldFor(fd);
    if (entry == nullptr) return seamRead(fd, buffer, count);
    if (seamCheckTransfer("read", count) != 0) return -1;
    const ssize_t got = readAt(fd, buffer, count, entry->position);
    if (got > 0) entry->position += got;
    return got;
}

ssize_t readAheadDiskRead(int fd, void* buffer, size_t count, off_t position)
{
    if (seamCheckTransfer("diskread", count) != 0) return -1;
    return readAt(fd, buffer, count, position);
}

int readAheadBeforeWrite(int fd)
{
    readAheadDrop();
    HeldPosition* entry = heldFor(fd);
    if (entry == nullptr) return 0;
    entry->fd = -1;
    return seamReadAheadSeek(fd, entry->position) == -1 ? -1 : 0;
}

void readAheadForget(int fd)
{
    if (block.fd == fd) readAheadDrop();
    if (runFd == fd) runFd = -1;
    if (HeldPosition* entry = heldFor(fd)) entry->fd = -1;
}

void readAheadDrop()
{
    block.fd = -1;
    block.length = 0;
    block.nextRead = -1;
}

void readAheadForgetAll()
{
    readAheadDrop();
    runFd = -1;
    for (HeldPosition& entry : held) entry.fd = -1;
}
