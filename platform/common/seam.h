// The seam: every system call of the shared POSIX services, wrapped.
//
// Each wrapper (but closing a directory and the read-ahead's own calls at
// the end) first asks the fault hook (posix.h) whether to fail; a failed
// call sets errno and returns -1 (or nullptr) without touching the system,
// so an injected fault has no side effects. A transfer may instead be told
// to move fewer bytes than asked, as a block device or a signal may make
// it do. The operation names are those of seamOperations (posix.h),
// checked when the program is compiled.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>

#include "platform/common/posix.h"

// 0, or -1 with errno set by the hook: a checkpoint for a step that makes
// no system call of its own (find next walks a listing held in memory).
int seamCheck(OperationName operation);
// Whether a fault hook is set: without one every check lets the call run,
// and a run of many sectors need not ask for each.
[[nodiscard]] bool seamHooked();
// The hook's say on a transfer served without a system call of its own
// (the read-ahead): 0 to make it, with count halved for a short transfer,
// or -1 with errno.
int seamCheckTransfer(OperationName operation, size_t& count);

int seamOpen(OperationName operation, const char* path, int flags, mode_t mode = 0);
int seamStat(const char* path, struct stat& status);
// flags as fstatat takes them (AT_SYMLINK_NOFOLLOW looks at a link itself).
int seamStatAt(int directoryFd, const char* name, struct stat& status, int flags = 0);
int seamFstat(OperationName operation, int fd, struct stat& status);
int seamBlockDeviceSize(int fd, uint64_t& size);
// The device and inode of the file a loop device reads and writes
// (LOOP_GET_STATUS64): -1 with ENXIO for a loop device bound to no file,
// ENOTTY or EINVAL for a device that is no loop device.
int seamLoopBacking(int fd, dev_t& device, ino_t& inode);
// 0 when a descriptor opened for writing may be written: -1 with EROFS
// when the kernel holds the block device read-only (a descriptor of any
// other kind is not asked about), or with the errno of the failed question.
int seamCheckWritable(int fd, bool blockDevice);
off_t seamSeek(int fd, off_t position);
ssize_t seamRead(int fd, void* buffer, size_t count);
ssize_t seamWrite(int fd, const void* buffer, size_t count);
ssize_t seamDiskWrite(int fd, const void* buffer, size_t count, off_t position);
// fdatasync: the data and the size, for a sector or a record.
int seamSync(int fd);
// fsync: the inode whole, mode and owner included, for a new program file.
int seamFullSync(int fd);
int seamTruncate(int fd, off_t size);
// Drops the pages the kernel keeps of the file (posix_fadvise DONTNEED),
// so that the next read of them comes from the medium. No fault point: it
// is advice, and the read that follows goes through the seam.
void seamDropCached(int fd);
// posix_fadvise: 0, or -1 with errno (the call's own result, or the hook's).
int seamAdvise(int fd, off_t offset, off_t length, int advice);
// The steps of replacing a file whole (the program file's update).
// The file a name leads to through symbolic links, into resolved (PATH_MAX
// bytes): resolved, or nullptr with errno.
char* seamRealPath(const char* path, char* resolved);
// Whether this process may write the file, as an open for writing would judge.
int seamMayWrite(const char* path);
int seamRename(const char* from, const char* to);
// A new name for the file `from` names, following a symbolic link (which
// is how /proc/self/fd/N gives an unnamed file a name).
int seamLink(const char* from, const char* to);
int seamUnlink(const char* path);
// A new folder (the user's settings folder), with its mode bits.
int seamMakeDirectory(const char* path, mode_t mode);
int seamChmod(int fd, mode_t mode);
int seamChown(int fd, uid_t owner, gid_t group);
int seamClose(int fd);
int seamMakeBlocking(int fd);
DIR* seamOpenDirectory(const char* path);
dirent* seamReadDirectory(DIR* directory);
void seamCloseDirectory(DIR* directory);
char* seamCurrentDirectory(char* buffer, size_t size);

// Closes every descriptor the seam opened that is still open: a test host
// gives back what a stopped run left, between runs.
void seamCloseAll();

// The read-ahead's own system calls (readahead.h), a pread and the lseek
// that puts a held position into the descriptor before a write. They are
// no fault points: the hook was asked once already for the file or drive
// call they serve, and a sweep fails that call instead.
ssize_t seamReadAheadAt(int fd, void* buffer, size_t count, off_t position);
off_t seamReadAheadSeek(int fd, off_t position);
