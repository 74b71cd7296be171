// DOS file services on POSIX: open, create, seek, read, write, truncate,
// size, close.
//
// A DosFile's handle is the file descriptor. Only regular files and block
// devices are opened; everything else is ioNotAFile before anything is
// opened, and is checked again on the descriptor in case the name changed
// in between. Opens are non-blocking so that a FIFO can never hang them.
#include <fcntl.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/common/posix.h"
#include "platform/common/readahead.h"
#include "platform/common/seam.h"
#include "platform/common/transfer.h"

namespace {

// How a descriptor was opened: an existing source for reading or for
// writing, or a regular file created.
enum class OpenKind : uint8_t { forReading, forWriting, created };

bool isSourceType(const struct stat& status) { return S_ISREG(status.st_mode) || S_ISBLK(status.st_mode); }

// The descriptor is open but may still be the wrong kind of file, may be
// a block device the kernel holds read-only or a file bound to a loop
// device in use (access denied, as for a read-only file), and is non-blocking: check it, then make its reads and
// writes block again.
[[nodiscard]] IoResult settleOpened(int fd, OpenKind kind)
{
    struct stat status {};
    if (seamFstat("stat", fd, status) != 0) return failure(IoDirection::other);
    if (!isSourceType(status) || (kind == OpenKind::created && !S_ISREG(status.st_mode))) return ioNotAFile;
    if (kind == OpenKind::forWriting &&
        (seamCheckWritable(fd, S_ISBLK(status.st_mode)) != 0 || posixCheckLoopsFree(fd) != 0)) {
        return failure(IoDirection::other);
    }
    if (seamMakeBlocking(fd) != 0) return failure(IoDirection::other);
    return ioOk;
}

[[nodiscard]] IoResult finishOpen(int fd, OpenKind kind, DosFile& file)
{
    const IoResult settled = settleOpened(fd, kind);
    if (settled != ioOk) {
        (void)seamClose(fd);
        return settled;
    }
    readAheadForget(fd);
    file.handle = fd;
    return ioOk;
}

}  // namespace

// A block device opened for writing is opened exclusively: the kernel then
// refuses it while it is mounted (EBUSY, a sharing violation).
IoResult dosOpen(std::string_view name, OpenMode mode, DosFile& file)
{
    file.handle = -1;
    if (!namesAFile(name)) return ioFileNotFound;
    const std::string path(name);
    struct stat status {};
    if (seamStat(path.c_str(), status) != 0) return failure(IoDirection::other);
    if (!isSourceType(status)) return ioNotAFile;
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    flags |= mode == OpenMode::readWrite ? O_RDWR : O_RDONLY;
    if (mode == OpenMode::readWrite && S_ISBLK(status.st_mode)) flags |= O_EXCL;
    const int fd = seamOpen("open", path.c_str(), flags);
    if (fd == -1) return failure(IoDirection::other);
    return finishOpen(fd, mode == OpenMode::readWrite ? OpenKind::forWriting : OpenKind::forReading, file);
}

// Only a regular file (or a new name) is created: truncating a device or
// opening a FIFO for the recovery file would lose data or hang.
IoResult dosCreate(std::string_view name, DosFile& file)
{
    file.handle = -1;
    if (!namesAFile(name)) return ioPathNotFound;
    const std::string path(name);
    struct stat status {};
    if (seamStat(path.c_str(), status) == 0) {
        if (!S_ISREG(status.st_mode)) return ioNotAFile;
    } else if (errno != ENOENT) {
        return failure(IoDirection::other);
    }
    const int flags = O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const int fd = seamOpen("create", path.c_str(), flags, 0666);
    if (fd == -1) return failure(IoDirection::other);
    return finishOpen(fd, OpenKind::created, file);
}

// O_EXCL makes the kernel refuse a name that exists, in the same step
// as the create, so nothing can appear in between and be emptied.
IoResult dosCreateNew(std::string_view name, DosFile& file)
{
    file.handle = -1;
    if (!namesAFile(name)) return ioPathNotFound;
    const std::string path(name);
    const int flags = O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const int fd = seamOpen("create", path.c_str(), flags, 0666);
    if (fd == -1) return failure(IoDirection::other);
    return finishOpen(fd, OpenKind::created, file);
}

IoResult dosSeek(DosFile& file, uint64_t position)
{
    if (file.handle < 0) return ioNotOpen;
    if (position > static_cast<uint64_t>(INT64_MAX)) return ioResultForErrno(EINVAL, IoDirection::other);
    if (readAheadSeek(file.handle, static_cast<off_t>(position)) == -1) return failure(IoDirection::other);
    return ioOk;
}

// Reads until count bytes came or the file ended: a block device or a
// signal may hand over less per call.
IoResult dosRead(DosFile& file, uint8_t* buffer, uint32_t count, uint32_t& bytesRead)
{
    bytesRead = 0;
    if (file.handle < 0) return ioNotOpen;
    size_t moved = 0;
    const TransferEnd end = transferAll({.fd = file.handle, .into = buffer, .count = count}, moved);
    bytesRead = static_cast<uint32_t>(moved);
    if (end == TransferEnd::failed) return failure(IoDirection::reading);
    return end == TransferEnd::stopped ? ioShortRead : ioOk;
}

namespace {

IoResult writeAndSync(int fd, const uint8_t* buffer, uint32_t count, uint32_t& bytesWritten)
{
    size_t moved = 0;
    const TransferEnd end = transferAll({.fd = fd, .from = buffer, .count = count}, moved);
    bytesWritten = static_cast<uint32_t>(moved);
    if (end == TransferEnd::failed) return failure(IoDirection::writing);
    if (end == TransferEnd::stopped) return ioShortWrite;
    if (syncAll(fd) != 0) return failure(IoDirection::writing);
    return ioOk;
}

}  // namespace

// Each sector asks the hook as dosSeek and dosRead would: a held position
// makes no system call, so a seek fails only when the hook says so. A
// closed file, or a run reaching past the largest position, is refused
// as dosSeek refuses it, before the hook is asked.
bool dosReadRun(DosFile& file, uint64_t position, int count, uint8_t* buffer, RunSector* sectors)
{
    const uint64_t runBytes = static_cast<uint64_t>(count) * sectorSize;
    const IoResult refused = file.handle < 0 ? ioNotOpen
                             : position > static_cast<uint64_t>(INT64_MAX) - runBytes
                                 ? ioResultForErrno(EINVAL, IoDirection::other)
                                 : ioOk;
    const bool hooked = seamHooked();
    std::array<RunBytes, sectorRunMax> bytes;
    bool whole = false;
    if (refused == ioOk) {
        whole = readRunBytes(file.handle, buffer, count, static_cast<off_t>(position), bytes.data());
    } else {
        std::memset(buffer, 0, runBytes);
    }
    // Without a hook a run read whole asks nothing more of its sectors: most
    // of every scan, a whole run between two looks at the keyboard.
    if (whole && !hooked) {
        std::fill_n(sectors, count, RunSector{ioOk, false, sectorSize});
        return true;
    }
    bool allWhole = true;
    for (int i = 0; i < count; ++i) {
        RunSector& sector = sectors[i];
        sector = {};
        if (refused != ioOk || (hooked && seamCheck("seek") != 0)) {
            sector.seekFailed = true;
            sector.result = refused != ioOk ? refused : failure(IoDirection::other);
            allWhole = false;
            continue;
        }
        size_t moved = 0;
        const TransferEnd end = transferServed("read", bytes[static_cast<size_t>(i)], moved);
        sector.bytesRead = static_cast<uint16_t>(moved);
        sector.result = end == TransferEnd::failed    ? failure(IoDirection::reading)
                        : end == TransferEnd::stopped ? ioShortRead
                                                      : ioOk;
        allWhole = allWhole && end == TransferEnd::complete;
    }
    return allWhole;
}

// All bytes, then fdatasync: once this says ioOk the bytes are on the
// medium. A count of 0 writes nothing (under DOS it would truncate).
// A failure after part of the bytes went out (a short write, then an
// error) is told by bytesWritten, not by the code. Whatever the outcome,
// the kernel's cached pages of the file go: a page it kept over a write
// that failed, or one the medium cannot give back, would otherwise be read
// as what the medium holds, by the check of the write above all.
IoResult dosWrite(DosFile& file, const uint8_t* buffer, uint32_t count, uint32_t& bytesWritten)
{
    bytesWritten = 0;
    if (file.handle < 0) return ioNotOpen;
    if (count == 0) return ioOk;
    if (readAheadBeforeWrite(file.handle) == -1) return failure(IoDirection::other);
    const IoResult result = writeAndSync(file.handle, buffer, count, bytesWritten);
    seamDropCached(file.handle);
    return result;
}

IoResult dosWrite(DosFile& file, const uint8_t* buffer, uint32_t count)
{
    uint32_t bytesWritten = 0;
    return dosWrite(file, buffer, count, bytesWritten);
}

IoResult dosTruncate(DosFile& file, uint64_t size)
{
    if (file.handle < 0) return ioNotOpen;
    if (size > static_cast<uint64_t>(INT64_MAX)) return ioResultForErrno(EINVAL, IoDirection::other);
    if (readAheadBeforeWrite(file.handle) == -1) return failure(IoDirection::other);
    if (seamTruncate(file.handle, static_cast<off_t>(size)) != 0) return failure(IoDirection::writing);
    if (syncAll(file.handle) != 0) return failure(IoDirection::writing);
    return ioOk;
}

IoResult dosFileSize(DosFile& file, uint64_t& size)
{
    size = 0;
    if (file.handle < 0) return ioNotOpen;
    struct stat status {};
    if (seamFstat("size", file.handle, status) != 0) return failure(IoDirection::other);
    if (S_ISBLK(status.st_mode)) {
        if (seamBlockDeviceSize(file.handle, size) != 0) return failure(IoDirection::other);
        return ioOk;
    }
    size = static_cast<uint64_t>(status.st_size);
    return ioOk;
}

// The handle is given up whatever close reports.
IoResult dosClose(DosFile& file)
{
    if (file.handle < 0) return ioNotOpen;
    const int fd = file.handle;
    file.handle = -1;
    readAheadForget(fd);
    if (seamClose(fd) != 0 && errno != EINTR) return failure(IoDirection::other);
    return ioOk;
}
