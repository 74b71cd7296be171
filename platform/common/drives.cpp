// Drive letters mapped to disk images or block devices, and the absolute
// sector transfers and drive queries on them.
//
// An image never grows: a transfer that reaches past its end is refused
// as "sector not found" before anything is read or written. A write looks
// at the image's size again first, since another program may have cut it
// short meanwhile and pwrite would extend it. Every write is followed by
// fdatasync, and then the kernel's cached pages of the image go, so that
// the read that checks the write, and every later one, comes from the
// medium (as dosWrite does for a file).
#include <fcntl.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/common/posix.h"
#include "platform/common/readahead.h"
#include "platform/common/seam.h"
#include "platform/common/transfer.h"

namespace {

struct Drive {
    int fd = -1;
    bool readOnly = false;
    IoResult readOnlyReason = ioOk;
    uint64_t size = 0;
};

std::array<Drive, 26> drives;

Drive* mappedDrive(uint8_t drive)
{
    if (drive >= drives.size() || drives[drive].fd < 0) return nullptr;
    return &drives[drive];
}

// Opens for reading and writing (a block device exclusively, so a mounted
// one is refused), falling back to reading only when the medium or the
// kernel refuses writing, the kernel's read-only flag of a block device
// and an image under a loop device in use included.
IoResult openDrive(const std::string& path, bool blockDevice, Drive& drive)
{
    const int common = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    drive.fd = seamOpen("open", path.c_str(), common | O_RDWR | (blockDevice ? O_EXCL : 0));
    if (drive.fd >= 0 && (seamCheckWritable(drive.fd, blockDevice) != 0 || posixCheckLoopsFree(drive.fd) != 0)) {
        const int refusal = errno;
        (void)seamClose(drive.fd);
        drive.fd = -1;
        errno = refusal;
    }
    if (drive.fd >= 0) return ioOk;
    const IoResult reason = ioResultForErrno(errno, IoDirection::other);
    if (reason != ioAccessDenied && reason != ioSharingViolation) return reason;
    drive.fd = seamOpen("open", path.c_str(), common | O_RDONLY);
    if (drive.fd < 0) return ioResultForErrno(errno, IoDirection::other);
    drive.readOnly = true;
    drive.readOnlyReason = reason;
    return ioOk;
}

// The opened image's kind and size, checked on the descriptor itself.
IoResult measureDrive(Drive& drive)
{
    struct stat status {};
    if (seamFstat("size", drive.fd, status) != 0) return ioResultForErrno(errno, IoDirection::other);
    if (S_ISREG(status.st_mode)) {
        drive.size = static_cast<uint64_t>(status.st_size);
    } else if (!S_ISBLK(status.st_mode)) {
        return ioNotAFile;
    } else if (seamBlockDeviceSize(drive.fd, drive.size) != 0) {
        return ioResultForErrno(errno, IoDirection::other);
    }
    if (seamMakeBlocking(drive.fd) != 0) return ioResultForErrno(errno, IoDirection::other);
    return ioOk;
}

// 0 when sectors sector .. sector + count - 1 lie inside the image.
uint16_t checkRange(const Drive& drive, uint16_t count, uint16_t sector)
{
    const uint64_t end = (static_cast<uint64_t>(sector) + count) * sectorSize;
    return end > drive.size ? driveSectorNotFound : 0;
}

off_t sectorOffset(uint16_t sector) { return static_cast<off_t>(sector) * sectorSize; }

// 0 when the sectors still lie inside an image file as it is now; a block
// device keeps its size, and a write past its end extends nothing.
uint16_t checkPresentEnd(const Drive& drive, uint16_t count, uint16_t sector)
{
    struct stat status {};
    if (seamFstat("size", drive.fd, status) != 0) return driveWordForErrno(errno);
    if (!S_ISREG(status.st_mode)) return 0;
    const uint64_t end = (static_cast<uint64_t>(sector) + count) * sectorSize;
    return end > static_cast<uint64_t>(status.st_size) ? driveSectorNotFound : 0;
}

uint16_t writeAndSync(const Transfer& transfer, uint32_t& bytesWritten)
{
    size_t moved = 0;
    const TransferEnd end = transferAll(transfer, moved);
    bytesWritten = static_cast<uint32_t>(moved);
    if (end == TransferEnd::failed) return driveWordForErrno(errno);
    if (end == TransferEnd::stopped) return driveGeneralFailure;
    if (syncAll(transfer.fd) != 0) return driveWordForErrno(errno);
    return 0;
}

}  // namespace

IoResult posixMapDrive(char letter, const std::string& path)
{
    const int upper = std::toupper(static_cast<unsigned char>(letter));
    if (upper < 'A' || upper > 'Z') return ioInvalidDrive;
    if (path.find('\0') != std::string::npos) return ioFileNotFound;
    struct stat status {};
    if (seamStat(path.c_str(), status) != 0) return ioResultForErrno(errno, IoDirection::other);
    if (!S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode)) return ioNotAFile;
    Drive drive;
    const IoResult opened = openDrive(path, S_ISBLK(status.st_mode), drive);
    if (opened != ioOk) return opened;
    const IoResult measured = measureDrive(drive);
    if (measured != ioOk) {
        (void)seamClose(drive.fd);
        return measured;
    }
    Drive& slot = drives[upper - 'A'];
    if (slot.fd >= 0) {
        readAheadForget(slot.fd);
        (void)seamClose(slot.fd);
    }
    slot = drive;
    return ioOk;
}

void posixUnmapAllDrives()
{
    readAheadDrop();
    for (Drive& drive : drives) {
        if (drive.fd >= 0) (void)seamClose(drive.fd);
        drive = Drive{};
    }
}

uint16_t absoluteDiskRead(uint8_t drive, uint16_t count, uint16_t sector, uint8_t* buffer)
{
    const Drive* mapped = mappedDrive(drive);
    if (mapped == nullptr) return driveNotReady;
    if (const uint16_t outside = checkRange(*mapped, count, sector)) return outside;
    const Transfer transfer{
        .fd = mapped->fd, .into = buffer, .count = size_t{count} * sectorSize, .position = sectorOffset(sector)};
    size_t moved = 0;
    const TransferEnd end = transferAll(transfer, moved);
    if (end == TransferEnd::failed) return driveWordForErrno(errno);
    if (end == TransferEnd::stopped) return driveSectorNotFound;  // the image shrank under us
    return 0;
}

// Sectors past the image's end are refused one by one, as their own reads
// would be; the run reads only those before them.
void absoluteDiskReadRun(uint8_t drive, int count, uint16_t sector, uint8_t* buffer, RunSector* sectors)
{
    std::memset(buffer, 0, static_cast<size_t>(count) * sectorSize);
    const Drive* mapped = mappedDrive(drive);
    int inside = 0;
    while (mapped != nullptr && inside < count && sector + inside <= 0xFFFF &&
           checkRange(*mapped, 1, static_cast<uint16_t>(sector + inside)) == 0) {
        ++inside;
    }
    std::array<RunBytes, sectorRunMax> bytes{};
    if (inside > 0) (void)readRunBytes(mapped->fd, buffer, inside, sectorOffset(sector), bytes.data());
    for (int i = 0; i < count; ++i) {
        RunSector& read = sectors[i];
        read = {};
        if (mapped == nullptr || i >= inside) {
            read.result = mapped == nullptr ? driveNotReady : driveSectorNotFound;
            continue;
        }
        size_t moved = 0;
        const TransferEnd end = transferServed("diskread", bytes[static_cast<size_t>(i)], moved);
        read.bytesRead = static_cast<uint16_t>(moved);
        read.result = end == TransferEnd::failed    ? driveWordForErrno(errno)
                      : end == TransferEnd::stopped ? driveSectorNotFound
                                                    : 0;
    }
}

uint16_t absoluteDiskWrite(uint8_t drive, uint16_t count, uint16_t sector, const uint8_t* buffer,
                           uint32_t& bytesWritten)
{
    bytesWritten = 0;
    const Drive* mapped = mappedDrive(drive);
    if (mapped == nullptr) return driveNotReady;
    if (mapped->readOnly) return driveWriteProtected;
    if (const uint16_t outside = checkRange(*mapped, count, sector)) return outside;
    if (const uint16_t gone = checkPresentEnd(*mapped, count, sector)) return gone;
    readAheadDrop();
    const Transfer transfer{
        .fd = mapped->fd, .from = buffer, .count = size_t{count} * sectorSize, .position = sectorOffset(sector)};
    const uint16_t word = writeAndSync(transfer, bytesWritten);
    seamDropCached(mapped->fd);
    return word;
}

uint16_t absoluteDiskWrite(uint8_t drive, uint16_t count, uint16_t sector, const uint8_t* buffer)
{
    uint32_t bytesWritten = 0;
    return absoluteDiskWrite(drive, count, sector, buffer, bytesWritten);
}

// AX of function 36h: sectors per cluster, or noSuchDrive.
// Code 0 is the default drive, which always exists.
uint16_t dosDiskFreeSpace(uint8_t driveCode)
{
    if (driveCode == 0) return 1;
    return mappedDrive(static_cast<uint8_t>(driveCode - 1)) != nullptr ? 1 : noSuchDrive;
}

IoResult driveReadOnlyReason(uint8_t drive)
{
    const Drive* mapped = mappedDrive(drive);
    return mapped == nullptr ? ioOk : mapped->readOnlyReason;
}

uint64_t driveSizeBytes(uint8_t drive)
{
    const Drive* mapped = mappedDrive(drive);
    return mapped == nullptr ? 0 : mapped->size;
}

IoResult driveSameFile(uint8_t drive, std::string_view name, bool& same)
{
    same = false;
    const Drive* mapped = mappedDrive(drive);
    return mapped == nullptr ? ioOk : posixSameFile(mapped->fd, name, same);
}
