// The program file's records: read in place, replaced by a whole new copy.
//
// The copy is made beside the file, so that the rename stays on one file
// system. It is an unnamed file (O_TMPFILE) while it is written, synced
// with fsync (its mode and owner too) and given a hidden name of its own
// only once it is complete, just before the rename: an update killed on
// the way leaves nothing behind. Where the file system has no unnamed
// files, the copy has its hidden name from the start, and each update
// removes the copies that earlier ones, cut short, left beside the file.
// Every step goes through the seam, and any failure before the rename
// removes the copy and leaves the file untouched. The user's settings file
// is written the same way, from its one record alone when it is new.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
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

// A file system mounted read-only is told apart from a file that refuses
// writing: the user mends the one with a remount, the other with chmod.
[[nodiscard]] IoResult updateFailure(IoDirection direction)
{
    return errno == EROFS ? ioReadOnlyFileSystem : failure(direction);
}

// Opened without blocking, so a FIFO given as the name cannot hang the open;
// only a regular file is kept open. A failure here is one of reading the file.
[[nodiscard]] IoResult openRegular(const std::string& path, int& fd, struct stat& status)
{
    fd = seamOpen("open", path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd == -1) return updateFailure(IoDirection::reading);
    IoResult result = ioOk;
    if (seamFstat("stat", fd, status) != 0) {
        result = updateFailure(IoDirection::reading);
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
    if (end == TransferEnd::failed) return updateFailure(IoDirection::writing);
    return end == TransferEnd::stopped ? ioShortWrite : ioOk;
}

// Up to count bytes; fewer (got says how many) only where the file ends.
[[nodiscard]] IoResult readUpTo(int fd, uint8_t* buffer, std::size_t count, std::size_t& got)
{
    const TransferEnd end = transferAll({.fd = fd, .into = buffer, .count = count}, got);
    return end == TransferEnd::failed ? updateFailure(IoDirection::reading) : ioOk;
}

[[nodiscard]] IoResult copyWhole(int from, int to)
{
    std::array<uint8_t, copyChunk> chunk{};
    for (;;) {
        std::size_t got = 0;
        const IoResult result = readUpTo(from, chunk.data(), chunk.size(), got);
        if (result != ioOk) return result;
        if (got == 0) return ioOk;
        const IoResult put = writeAll(to, chunk.data(), got);
        if (put != ioOk) return put;
    }
}

// The whole file, then the new record over its old place; with no file
// to copy (from is -1), the record alone.
[[nodiscard]] IoResult copyWithRecord(int from, int to, uint32_t record, const uint8_t* buffer)
{
    if (from != -1) {
        const IoResult copied = copyWhole(from, to);
        if (copied != ioOk) return copied;
    }
    if (seamSeek(to, static_cast<off_t>(record) * sectorSize) == -1) return updateFailure(IoDirection::writing);
    return writeAll(to, buffer, sectorSize);
}

// The owner is kept where the system lets us, then the mode bits: a change
// of owner may clear the set-id bits, so they come last.
[[nodiscard]] IoResult keepModeAndOwner(int fd, const struct stat& status)
{
    if ((status.st_uid != geteuid() || status.st_gid != getegid()) &&
        seamChown(fd, status.st_uid, status.st_gid) != 0 && errno != EPERM) {
        return updateFailure(IoDirection::other);
    }
    if (seamChmod(fd, status.st_mode & 07777) != 0) return updateFailure(IoDirection::other);
    return ioOk;
}

[[nodiscard]] IoResult syncFile(int fd) { return syncWhole(fd) != 0 ? updateFailure(IoDirection::writing) : ioOk; }

std::string baseOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The hidden names of copies: ".NAME.new-PID-N".
std::string copyPrefix(const std::string& path) { return "." + baseOf(path) + ".new-"; }

bool allDigits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool isCopyName(std::string_view name, std::string_view prefix)
{
    if (!name.starts_with(prefix)) return false;
    const std::string_view rest = name.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    return dash != std::string_view::npos && allDigits(rest.substr(0, dash)) && allDigits(rest.substr(dash + 1));
}

// Copies that updates cut short left beside the file: names of exactly
// the copies' pattern, regular files of this user, nothing else. What
// cannot be removed stays; the update goes on.
void removeLeftCopies(const std::string& path)
{
    const std::string directory = directoryOf(path);
    const std::string prefix = copyPrefix(path);
    DIR* listing = seamOpenDirectory(directory.c_str());
    if (listing == nullptr) return;
    const int directoryFd = ::dirfd(listing);
    while (const dirent* entry = seamReadDirectory(listing)) {
        struct stat status {};
        if (!isCopyName(entry->d_name, prefix) ||
            seamStatAt(directoryFd, entry->d_name, status, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISREG(status.st_mode) && status.st_uid == geteuid()) {
            (void)seamUnlink((directory + "/" + entry->d_name).c_str());
        }
    }
    seamCloseDirectory(listing);
}

// The unnamed copy in the file's directory; fallBack when the file system
// has none (or the kernel predates them), or when /proc, through which it
// is given its name, is not there.
[[nodiscard]] IoResult createUnnamedCopy(const std::string& path, int& fd, bool& fallBack)
{
    fallBack = false;
    struct stat procFds {};
    if (seamStat("/proc/self/fd", procFds) != 0) {
        fallBack = errno == ENOENT;
        return fallBack ? ioOk : updateFailure(IoDirection::other);
    }
    fd = seamOpen("create", directoryOf(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd != -1) return ioOk;
    fallBack = errno == EOPNOTSUPP || errno == EISDIR;
    return fallBack ? ioOk : updateFailure(IoDirection::other);
}

// A hidden name beside the file that nothing else holds: the copy is
// created under it (named), or the unnamed copy on fd is linked to it.
[[nodiscard]] IoResult nameCopy(const std::string& path, bool unnamed, std::string& copyPath, int& fd)
{
    const std::string stem = directoryOf(path) + "/" + copyPrefix(path) + std::to_string(getpid()) + "-";
    const std::string unnamedFile = "/proc/self/fd/" + std::to_string(fd);
    for (int n = 0; n < copyNameTries; ++n) {
        copyPath = stem + std::to_string(n);
        if (unnamed) {
            if (seamLink(unnamedFile.c_str(), copyPath.c_str()) == 0) return ioOk;
        } else {
            fd = seamOpen("create", copyPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
            if (fd != -1) return ioOk;
        }
        if (errno != EEXIST) break;
    }
    copyPath.clear();
    return updateFailure(IoDirection::other);
}

// The complete copy, durable, with the file's mode and under its hidden
// name; on a failure, nothing of it is left.
[[nodiscard]] IoResult writeCopy(int from, const struct stat& status, const std::string& path, uint32_t record,
                                 const uint8_t* buffer, std::string& copyPath)
{
    int to = -1;
    bool fallBack = false;
    IoResult result = createUnnamedCopy(path, to, fallBack);
    if (result == ioOk && fallBack) result = nameCopy(path, false, copyPath, to);
    if (result != ioOk) return result;
    result = copyWithRecord(from, to, record, buffer);
    if (result == ioOk) result = keepModeAndOwner(to, status);
    if (result == ioOk) result = syncFile(to);
    if (result == ioOk && !fallBack) result = nameCopy(path, true, copyPath, to);
    if (seamClose(to) != 0 && result == ioOk) result = updateFailure(IoDirection::writing);
    if (result != ioOk && !copyPath.empty()) seamUnlink(copyPath.c_str());
    return result;
}

// Once the rename is done the new file is in place; a directory that will
// not sync does not undo that, so it is not reported as a failure.
void syncDirectory(const std::string& path)
{
    const int fd = seamOpen("open", directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd == -1) return;
    (void)syncWhole(fd);
    seamClose(fd);
}

// The complete copy under the file's name; on a failure the copy goes and
// the file stays as it was.
[[nodiscard]] IoResult putCopyInPlace(const std::string& path, const std::string& copyPath)
{
    if (seamRename(copyPath.c_str(), path.c_str()) != 0) {
        const IoResult result = updateFailure(IoDirection::writing);
        seamUnlink(copyPath.c_str());
        return result;
    }
    syncDirectory(path);
    return ioOk;
}

// The folders of `directory` that are missing, from the top down, each
// entered in its parent on the disk.
[[nodiscard]] IoResult makeFolders(const std::string& directory)
{
    std::size_t end = 0;
    do {
        end = directory.find('/', end + 1);
        const std::string folder = directory.substr(0, end);
        if (seamMakeDirectory(folder.c_str(), 0700) == 0) {
            syncDirectory(folder);
        } else if (errno != EEXIST) {
            return updateFailure(IoDirection::other);
        }
    } while (end != std::string::npos);
    return ioOk;
}

// The file a symbolic link names is the one to replace, not the link. A
// name that cannot be followed is not replaced at all: taking it as it
// stands would put a regular file where the link was.
[[nodiscard]] IoResult realFile(const std::string& name, std::string& path)
{
    char resolved[PATH_MAX];
    if (seamRealPath(name.c_str(), resolved) == nullptr) return updateFailure(IoDirection::reading);
    path = resolved;
    return ioOk;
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
        result = updateFailure(IoDirection::reading);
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
    std::string path;
    IoResult result = realFile(std::string(name), path);
    if (result != ioOk) return result;
    int from = -1;
    struct stat status {};
    result = openRegular(path, from, status);
    if (result != ioOk) return result;
    if (!holdsRecord(status, record)) {
        seamClose(from);
        return ioShortRead;
    }
    // The directory alone would let the copy be renamed over a file that
    // its owner made read-only; such a file is refused as writing it in
    // place would be.
    if (seamMayWrite(path.c_str()) != 0) {
        result = updateFailure(IoDirection::writing);
        seamClose(from);
        return result;
    }
    removeLeftCopies(path);
    std::string copyPath;
    result = writeCopy(from, status, path, record, buffer, copyPath);
    seamClose(from);
    if (result != ioOk) return result;
    return putCopyInPlace(path, copyPath);
}

IoResult settingsFileCreate(std::string_view name, const uint8_t* buffer)
{
    if (!namesAFile(name)) return ioFileNotFound;
    // A file not made yet, or whose folders are not, has no real name to
    // follow: it is made under the name given.
    std::string path(name);
    const IoResult followed = realFile(std::string(name), path);
    if (followed != ioOk && errno != ENOENT) return followed;
    const IoResult made = makeFolders(directoryOf(path));
    if (made != ioOk) return made;
    struct stat status {};
    status.st_mode = S_IFREG | 0600;
    status.st_uid = geteuid();
    status.st_gid = getegid();
    removeLeftCopies(path);
    std::string copyPath;
    const IoResult result = writeCopy(-1, status, path, 0, buffer, copyPath);
    if (result != ioOk) return result;
    return putCopyInPlace(path, copyPath);
}
