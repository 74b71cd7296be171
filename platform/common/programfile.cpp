// The program file's records: read in place, replaced by a whole new copy.
//
// The copy is made beside the file (so the rename stays on one file system)
// under a hidden name of its own, created exclusively; every step goes
// through the seam, and any failure before the rename removes the copy and
// leaves the file untouched.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/common/posix.h"
#include "platform/common/seam.h"
#include "platform/common/transfer.h"

namespace {

constexpr std::size_t copyChunk = 64 * 1024;
constexpr int copyNameTries = 100;

[[nodiscard]] IoResult failure(IoDirection direction) { return ioResultForErrno(errno, direction); }

bool namesAFile(std::string_view name) { return !name.empty() && name.find('\0') == std::string_view::npos; }

// Opened without blocking, so a FIFO given as the name cannot hang the open;
// only a regular file is kept open.
[[nodiscard]] IoResult openRegular(const std::string& path, int& fd, struct stat& status)
{
    fd = seamOpen("open", path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd == -1) return failure(IoDirection::other);
    IoResult result = ioOk;
    if (seamFstat("stat", fd, status) != 0) {
        result = failure(IoDirection::other);
    } else if (!S_ISREG(status.st_mode)) {
        result = ioNotAFile;
    }
    if (result != ioOk) {
        seamClose(fd);
        fd = -1;
    }
    return result;
}

[[nodiscard]] bool holdsRecord(const struct stat& status, uint32_t record)
{
    return static_cast<uint64_t>(status.st_size) >= (static_cast<uint64_t>(record) + 1) * sectorSize;
}

[[nodiscard]] IoResult writeAll(int fd, const uint8_t* buffer, std::size_t count)
{
    std::size_t moved = 0;
    const TransferEnd end = transferAll({.fd = fd, .from = buffer, .count = count}, moved);
    if (end == TransferEnd::failed) return failure(IoDirection::writing);
    return end == TransferEnd::stopped ? ioShortWrite : ioOk;
}

// Up to count bytes; fewer (got says how many) only where the file ends.
[[nodiscard]] IoResult readUpTo(int fd, uint8_t* buffer, std::size_t count, std::size_t& got)
{
    const TransferEnd end = transferAll({.fd = fd, .into = buffer, .count = count}, got);
    return end == TransferEnd::failed ? failure(IoDirection::reading) : ioOk;
}

// The whole file, then the new record over its old place.
[[nodiscard]] IoResult copyWithRecord(int from, int to, uint32_t record, const uint8_t* buffer)
{
    std::array<uint8_t, copyChunk> chunk{};
    for (;;) {
        std::size_t got = 0;
        const IoResult result = readUpTo(from, chunk.data(), chunk.size(), got);
        if (result != ioOk) return result;
        if (got == 0) break;
        const IoResult put = writeAll(to, chunk.data(), got);
        if (put != ioOk) return put;
    }
    if (seamSeek(to, static_cast<off_t>(record) * sectorSize) == -1) return failure(IoDirection::other);
    return writeAll(to, buffer, sectorSize);
}

// The owner is kept where the system lets us, then the mode bits: a change
// of owner may clear the set-id bits, so they come last.
[[nodiscard]] IoResult keepModeAndOwner(int fd, const struct stat& status)
{
    if ((status.st_uid != geteuid() || status.st_gid != getegid()) &&
        seamChown(fd, status.st_uid, status.st_gid) != 0 && errno != EPERM) {
        return failure(IoDirection::other);
    }
    if (seamChmod(fd, status.st_mode & 07777) != 0) return failure(IoDirection::other);
    return ioOk;
}

[[nodiscard]] IoResult syncFile(int fd) { return syncAll(fd) != 0 ? failure(IoDirection::writing) : ioOk; }

// A hidden name beside the file that nothing else holds.
[[nodiscard]] IoResult createCopy(const std::string& path, std::string& copyPath, int& fd)
{
    const std::size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string stem = directoryOf(path) + "/." + base + ".new-" + std::to_string(getpid()) + "-";
    for (int n = 0; n < copyNameTries; ++n) {
        copyPath = stem + std::to_string(n);
        fd = seamOpen("create", copyPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd != -1) return ioOk;
        if (errno != EEXIST) return failure(IoDirection::other);
    }
    return failure(IoDirection::other);
}

// The complete copy, durable and with the file's mode, still under its own name.
[[nodiscard]] IoResult writeCopy(int from, const struct stat& status, const std::string& copyPath, int to,
                                 uint32_t record, const uint8_t* buffer)
{
    IoResult result = copyWithRecord(from, to, record, buffer);
    if (result == ioOk) result = keepModeAndOwner(to, status);
    if (result == ioOk) result = syncFile(to);
    if (seamClose(to) != 0 && result == ioOk) result = failure(IoDirection::writing);
    if (result != ioOk) seamUnlink(copyPath.c_str());
    return result;
}

// Once the rename is done the new file is in place; a directory that will
// not sync does not undo that, so it is not reported as a failure.
void syncDirectory(const std::string& path)
{
    const int fd = seamOpen("open", directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd == -1) return;
    (void)syncAll(fd);
    seamClose(fd);
}

// The file a symbolic link names is the one to replace, not the link.
std::string realFile(const std::string& path)
{
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return path;
    return resolved;
}

}  // namespace

IoResult programFileReadRecord(std::string_view name, uint32_t record, uint8_t* buffer)
{
    if (!namesAFile(name)) return ioFileNotFound;
    int fd = -1;
    struct stat status {};
    IoResult result = openRegular(std::string(name), fd, status);
    if (result != ioOk) return result;
    if (!holdsRecord(status, record)) {
        result = ioShortRead;
    } else if (seamSeek(fd, static_cast<off_t>(record) * sectorSize) == -1) {
        result = failure(IoDirection::other);
    } else {
        std::size_t got = 0;
        result = readUpTo(fd, buffer, sectorSize, got);
        if (result == ioOk && got < sectorSize) result = ioShortRead;
    }
    seamClose(fd);
    return result;
}

IoResult programFileReplaceRecord(std::string_view name, uint32_t record, const uint8_t* buffer)
{
    if (!namesAFile(name)) return ioFileNotFound;
    const std::string path = realFile(std::string(name));
    int from = -1;
    struct stat status {};
    IoResult result = openRegular(path, from, status);
    if (result != ioOk) return result;
    if (!holdsRecord(status, record)) {
        seamClose(from);
        return ioShortRead;
    }
    // The directory alone would let the copy be renamed over a file that
    // its owner made read-only; such a file is refused as writing it in
    // place would be.
    if (seamMayWrite(path.c_str()) != 0) {
        result = failure(IoDirection::writing);
        seamClose(from);
        return result;
    }
    std::string copyPath;
    int to = -1;
    result = createCopy(path, copyPath, to);
    if (result == ioOk) result = writeCopy(from, status, copyPath, to, record, buffer);
    seamClose(from);
    if (result != ioOk) return result;
    if (seamRename(copyPath.c_str(), path.c_str()) != 0) {
        result = failure(IoDirection::writing);
        seamUnlink(copyPath.c_str());
        return result;
    }
    syncDirectory(path);
    return ioOk;
}
