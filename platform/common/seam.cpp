// The seam's wrappers: the hook first, then the system call.
#include "platform/common/seam.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <utility>

#include "platform/common/posix.h"

namespace {

FaultHook faultHook = nullptr;
uint64_t callCount = 0;

// Every descriptor the seam opened and has not closed, with the file it
// names, so that a test host can give them all back between runs. The file
// is kept because a descriptor closed outside the seam may be reused.
std::map<int, std::pair<dev_t, ino_t>> openDescriptors;

void remember(int fd) {
    struct stat status {};
    if (fd >= 0 && ::fstat(fd, &status) == 0) openDescriptors[fd] = {status.st_dev, status.st_ino};
}

// True when the hook fails this call; errno then holds its value.
bool faulted(const char* operation) {
    ++callCount;
    if (faultHook == nullptr) return false;
    const int errnoValue = faultHook(operation);
    if (errnoValue == 0) return false;
    errno = errnoValue;
    return true;
}

}  // namespace

void setFaultHook(FaultHook hook) { faultHook = hook; }
uint64_t seamCallCount() { return callCount; }

int seamCheck(const char* operation) { return faulted(operation) ? -1 : 0; }

int seamOpen(const char* operation, const char* path, int flags, mode_t mode) {
    if (faulted(operation)) return -1;
    const int fd = ::open(path, flags, mode);
    remember(fd);
    return fd;
}

int seamStat(const char* path, struct stat& status) {
    if (faulted("stat")) return -1;
    return ::stat(path, &status);
}

int seamStatAt(int directoryFd, const char* name, struct stat& status) {
    if (faulted("stat")) return -1;
    return ::fstatat(directoryFd, name, &status, 0);
}

int seamFstat(const char* operation, int fd, struct stat& status) {
    if (faulted(operation)) return -1;
    return ::fstat(fd, &status);
}

int seamBlockDeviceSize(int fd, uint64_t& size) {
    if (faulted("size")) return -1;
    return ::ioctl(fd, BLKGETSIZE64, &size);
}

off_t seamSeek(int fd, off_t position) {
    if (faulted("seek")) return -1;
    return ::lseek(fd, position, SEEK_SET);
}

ssize_t seamRead(int fd, void* buffer, size_t count) {
    if (faulted("read")) return -1;
    return ::read(fd, buffer, count);
}

ssize_t seamWrite(int fd, const void* buffer, size_t count) {
    if (faulted("write")) return -1;
    return ::write(fd, buffer, count);
}

ssize_t seamDiskRead(int fd, void* buffer, size_t count, off_t position) {
    if (faulted("diskread")) return -1;
    return ::pread(fd, buffer, count, position);
}

ssize_t seamDiskWrite(int fd, const void* buffer, size_t count, off_t position) {
    if (faulted("diskwrite")) return -1;
    return ::pwrite(fd, buffer, count, position);
}

int seamSync(int fd) {
    if (faulted("sync")) return -1;
    return ::fdatasync(fd);
}

int seamRename(const char* from, const char* to) {
    if (faulted("rename")) return -1;
    return ::rename(from, to);
}

int seamUnlink(const char* path) {
    if (faulted("unlink")) return -1;
    return ::unlink(path);
}

int seamMayWrite(const char* path) {
    if (faulted("access")) return -1;
    return ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS);
}

int seamChmod(int fd, mode_t mode) {
    if (faulted("chmod")) return -1;
    return ::fchmod(fd, mode);
}

int seamChown(int fd, uid_t owner, gid_t group) {
    if (faulted("chown")) return -1;
    return ::fchown(fd, owner, group);
}

// Linux releases the descriptor even when close reports an error, so a
// failed close here releases it too.
int seamClose(int fd) {
    openDescriptors.erase(fd);
    if (faulted("close")) {
        const int errnoValue = errno;
        ::close(fd);
        errno = errnoValue;
        return -1;
    }
    return ::close(fd);
}

DIR* seamOpenDirectory(const char* path) {
    if (faulted("findfirst")) return nullptr;
    return ::opendir(path);
}

void seamCloseAll() {
    for (const auto& [fd, file] : openDescriptors) {
        struct stat status {};
        if (::fstat(fd, &status) == 0 && status.st_dev == file.first && status.st_ino == file.second) ::close(fd);
    }
    openDescriptors.clear();
}
