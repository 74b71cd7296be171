// The seam's wrappers: the hook first, then the system call.
#include "platform/common/seam.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/common/posix.h"

// Sector positions go to lseek and pread as off_t: a 32-bit one would wrap
// past 4 GiB and a write would land on another sector.
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");

namespace {

FaultHook faultHook = nullptr;

// True when the hook fails this call; errno then holds its value.
bool faulted(const char* operation) {
    if (faultHook == nullptr) return false;
    const int errnoValue = faultHook(operation);
    if (errnoValue == 0) return false;
    errno = errnoValue;
    return true;
}

}  // namespace

void setFaultHook(FaultHook hook) { faultHook = hook; }

int seamCheck(const char* operation) { return faulted(operation) ? -1 : 0; }

int seamOpen(const char* operation, const char* path, int flags, mode_t mode) {
    if (faulted(operation)) return -1;
    return ::open(path, flags, mode);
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

// Linux releases the descriptor even when close reports an error, so a
// failed close here releases it too.
int seamClose(int fd) {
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
