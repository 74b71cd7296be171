// The seam's wrappers: the hook first, then the system call.
#include "platform/common/seam.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

#include "platform/common/posix.h"

// Sector positions go to lseek and pread as off_t: a 32-bit one would wrap
// past 4 GiB and a write would land on another sector.
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");

namespace {

FaultHook faultHook = nullptr;
PathGuard pathGuard = nullptr;

// Whether the guard refuses the call on path; errno is then EACCES.
bool guarded(OperationName operation, const char* path, bool changes = true)
{
    if (pathGuard == nullptr || pathGuard(operation.text, path, changes)) return false;
    errno = EACCES;
    return true;
}

bool changesFiles(int flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0; }

// Every descriptor the seam opened and has not closed, with the file it
// names, so that a test host can give them all back between runs. The file
// is kept because a descriptor closed outside the seam may be reused.
std::map<int, std::pair<dev_t, ino_t>> openDescriptors;

void remember(int fd)
{
    struct stat status {};
    if (fd >= 0 && ::fstat(fd, &status) == 0) openDescriptors[fd] = {status.st_dev, status.st_ino};
}

// The hook's answer for this call: 0 to run it, an errno value to fail it,
// faultShortTransfer to let a transfer move fewer bytes than asked.
int hookAnswer(OperationName operation) { return faultHook == nullptr ? 0 : faultHook(operation.text); }

// True when the answer fails the call; errno then holds its value.
bool fails(int answer)
{
    if (answer == 0 || answer == faultShortTransfer) return false;
    errno = answer;
    return true;
}

bool faulted(OperationName operation) { return fails(hookAnswer(operation)); }

// The count a transfer passes on: half of it, when the hook asks for a
// short one (a single byte cannot be cut without reading as the end).
size_t transferCount(int answer, size_t count) { return answer == faultShortTransfer && count > 1 ? count / 2 : count; }

}  // namespace

void setFaultHook(FaultHook hook) { faultHook = hook; }

void setPathGuard(PathGuard guard) { pathGuard = guard; }

int seamCheck(OperationName operation) { return faulted(operation) ? -1 : 0; }

bool seamHooked() { return faultHook != nullptr; }

int seamCheckTransfer(OperationName operation, size_t& count)
{
    const int answer = hookAnswer(operation);
    if (fails(answer)) return -1;
    count = transferCount(answer, count);
    return 0;
}

int seamOpen(OperationName operation, const char* path, int flags, mode_t mode)
{
    if (faulted(operation)) return -1;
    if (guarded(operation, path, changesFiles(flags))) return -1;
    const int fd = ::open(path, flags, mode);
    remember(fd);
    return fd;
}

int seamStat(const char* path, struct stat& status)
{
    if (faulted("stat")) return -1;
    return ::stat(path, &status);
}

int seamStatAt(int directoryFd, const char* name, struct stat& status, int flags)
{
    if (faulted("stat")) return -1;
    return ::fstatat(directoryFd, name, &status, flags);
}

int seamFstat(OperationName operation, int fd, struct stat& status)
{
    if (faulted(operation)) return -1;
    return ::fstat(fd, &status);
}

int seamBlockDeviceSize(int fd, uint64_t& size)
{
    if (faulted("size")) return -1;
    return ::ioctl(fd, BLKGETSIZE64, &size);
}

int seamLoopBacking(int fd, dev_t& device, ino_t& inode)
{
    if (faulted("loopstatus")) return -1;
    struct loop_info64 info {};
    if (::ioctl(fd, LOOP_GET_STATUS64, &info) != 0) return -1;
    device = static_cast<dev_t>(info.lo_device);
    inode = static_cast<ino_t>(info.lo_inode);
    return 0;
}

// The kernel lets a read-only block device (a write-protected card, a loop
// device attached read-only) be opened for writing and fails each write
// later, so it is asked at once.
int seamCheckWritable(int fd, bool blockDevice)
{
    if (faulted("readonly")) return -1;
    if (!blockDevice) return 0;
    int readOnly = 0;
    if (::ioctl(fd, BLKROGET, &readOnly) != 0) return -1;
    if (readOnly == 0) return 0;
    errno = EROFS;
    return -1;
}

off_t seamSeek(int fd, off_t position)
{
    if (faulted("seek")) return -1;
    return ::lseek(fd, position, SEEK_SET);
}

ssize_t seamRead(int fd, void* buffer, size_t count)
{
    const int answer = hookAnswer("read");
    if (fails(answer)) return -1;
    return ::read(fd, buffer, transferCount(answer, count));
}

ssize_t seamWrite(int fd, const void* buffer, size_t count)
{
    const int answer = hookAnswer("write");
    if (fails(answer)) return -1;
    return ::write(fd, buffer, transferCount(answer, count));
}

ssize_t seamDiskWrite(int fd, const void* buffer, size_t count, off_t position)
{
    const int answer = hookAnswer("diskwrite");
    if (fails(answer)) return -1;
    return ::pwrite(fd, buffer, transferCount(answer, count), position);
}

int seamSync(int fd)
{
    if (faulted("sync")) return -1;
    return ::fdatasync(fd);
}

int seamFullSync(int fd)
{
    if (faulted("fsync")) return -1;
    return ::fsync(fd);
}

int seamTruncate(int fd, off_t size)
{
    if (faulted("truncate")) return -1;
    return ::ftruncate(fd, size);
}

void seamDropCached(int fd) { (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED); }

int seamAdvise(int fd, off_t offset, off_t length, int advice)
{
    if (faulted("advise")) return -1;
    const int result = ::posix_fadvise(fd, offset, length, advice);
    if (result == 0) return 0;
    errno = result;
    return -1;
}

char* seamRealPath(const char* path, char* resolved)
{
    if (faulted("realpath")) return nullptr;
    return ::realpath(path, resolved);
}

int seamLink(const char* from, const char* to)
{
    if (faulted("link") || guarded("link", to)) return -1;
    return ::linkat(AT_FDCWD, from, AT_FDCWD, to, AT_SYMLINK_FOLLOW);
}

int seamRename(const char* from, const char* to)
{
    if (faulted("rename") || guarded("rename", from) || guarded("rename", to)) return -1;
    return ::rename(from, to);
}

int seamUnlink(const char* path)
{
    if (faulted("unlink") || guarded("unlink", path)) return -1;
    return ::unlink(path);
}

int seamMakeDirectory(const char* path, mode_t mode)
{
    if (faulted("mkdir") || guarded("mkdir", path)) return -1;
    return ::mkdir(path, mode);
}

int seamMayWrite(const char* path)
{
    if (faulted("access")) return -1;
    return ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS);
}

int seamChmod(int fd, mode_t mode)
{
    if (faulted("chmod")) return -1;
    return ::fchmod(fd, mode);
}

int seamChown(int fd, uid_t owner, gid_t group)
{
    if (faulted("chown")) return -1;
    return ::fchown(fd, owner, group);
}

// Linux releases the descriptor even when close reports an error, so a
// failed close here releases it too.
int seamClose(int fd)
{
    openDescriptors.erase(fd);
    if (faulted("close")) {
        const int errnoValue = errno;
        ::close(fd);
        errno = errnoValue;
        return -1;
    }
    return ::close(fd);
}

DIR* seamOpenDirectory(const char* path)
{
    if (faulted("findfirst")) return nullptr;
    return ::opendir(path);
}

dirent* seamReadDirectory(DIR* directory)
{
    if (faulted("readdir")) return nullptr;
    return ::readdir(directory);
}

// Not a fault point: the stream is freed whatever closedir says, and the
// listing read from it is already whole.
void seamCloseDirectory(DIR* directory) { ::closedir(directory); }

// Clears O_NONBLOCK, which the open used so that it could never hang.
int seamMakeBlocking(int fd)
{
    if (faulted("fcntl")) return -1;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1) return -1;
    return ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

char* seamCurrentDirectory(char* buffer, size_t size)
{
    if (faulted("getcwd")) return nullptr;
    return ::getcwd(buffer, size);
}

void seamCloseAll()
{
    for (const auto& [fd, file] : openDescriptors) {
        struct stat status {};
        if (::fstat(fd, &status) == 0 && status.st_dev == file.first && status.st_ino == file.second) ::close(fd);
    }
    openDescriptors.clear();
}

ssize_t seamReadAheadAt(int fd, void* buffer, size_t count, off_t position)
{
    return ::pread(fd, buffer, count, position);
}

off_t seamReadAheadSeek(int fd, off_t position) { return ::lseek(fd, position, SEEK_SET); }
