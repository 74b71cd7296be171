// Telling whether a name is an open file, and whether a file may be
// written without writing under a file system.
//
// Two names are one source when they lead to the same device and inode (a
// hard link, a symbolic link, a path through other directories), to the
// same block device whichever node names it, or when one is a loop device
// and the other the file it reads and writes (two loop devices of one file
// too): the kernel tells which file a loop device is bound to
// (LOOP_GET_STATUS64). When that cannot be told, the caller gets the
// reason and refuses rather than risk writing into the open file.
//
// A regular file bound to a loop device is written only while that device
// is free. Mounted, or claimed by another program (mount, swapon, a file
// system tool, another Bexlor writing the device), it refuses an O_EXCL
// open with EBUSY, and the file is then read-only. A program that holds
// the device open without claiming it cannot be seen at that cost and is
// not looked for. The check runs when a file is opened for writing.
#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/common/posix.h"
#include "platform/common/seam.h"

namespace {

constexpr const char* blockDevices = "/sys/block";
bool watchLoopDevices = true;

struct NodeId {
    dev_t device = 0;
    ino_t inode = 0;
    bool known = false;
};

// What a name or a descriptor leads to.
struct SourceId {
    NodeId node;  // the name's own device and inode
    bool block = false;
    dev_t rdev = 0;  // the block device it stands for
    NodeId backing;  // the file a loop device is bound to
};

bool sameNode(const NodeId& a, const NodeId& b)
{
    return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

bool sameSource(const SourceId& a, const SourceId& b)
{
    if (sameNode(a.node, b.node) || sameNode(a.backing, b.backing)) return true;
    if (a.block && b.block && a.rdev == b.rdev) return true;
    return sameNode(a.backing, b.node) || sameNode(a.node, b.backing);
}

SourceId idOf(const struct stat& status)
{
    SourceId id;
    id.node = {.device = status.st_dev, .inode = status.st_ino, .known = true};
    id.block = S_ISBLK(status.st_mode);
    id.rdev = status.st_rdev;
    return id;
}

// Closes a descriptor opened only to ask something, and passes on the
// result of asking: a close that fails fails the question too, as every
// failed call does (but for a signal: Linux has let the descriptor go).
int closeAfter(int fd, int result)
{
    const int errnoValue = errno;
    if (seamClose(fd) != 0 && errno != EINTR && result == 0) return -1;
    errno = errnoValue;
    return result;
}

// The file a loop device is bound to, asked on a descriptor of it. A
// device that is no loop device, or a loop device bound to nothing, has
// none: 0 with backing unknown.
int askBacking(int fd, NodeId& backing)
{
    backing = {};
    if (seamLoopBacking(fd, backing.device, backing.inode) == 0) {
        backing.known = true;
        return 0;
    }
    return errno == ENXIO || errno == ENOTTY || errno == EINVAL ? 0 : -1;
}

int idOfDescriptor(int fd, SourceId& id)
{
    struct stat status {};
    if (seamFstat("stat", fd, status) != 0) return -1;
    id = idOf(status);
    return id.block ? askBacking(fd, id.backing) : 0;
}

// A block device is opened to be asked: one that cannot be opened could
// not be written either.
int idOfName(const std::string& name, SourceId& id)
{
    struct stat status {};
    if (seamStat(name.c_str(), status) != 0) return -1;
    id = idOf(status);
    if (!id.block) return 0;
    const int fd = seamOpen("opendevice", name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd == -1) return -1;
    return closeAfter(fd, askBacking(fd, id.backing));
}

// ------------------------------------------------- loop devices in use

bool isLoopName(const char* name)
{
    if (std::strncmp(name, "loop", 4) != 0 || name[4] == '\0') return false;
    for (const char* c = name + 4; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
    }
    return true;
}

// A small file of sysfs, whole: 0, or -1 with errno.
int readSmallFile(const std::string& where, std::string& text)
{
    text.assign(4096, '\0');
    const int fd = seamOpen("open", where.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd == -1) return -1;
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t step = seamRead(fd, text.data() + got, text.size() - got);
        if (step == -1 && errno == EINTR) continue;
        if (step == -1) return closeAfter(fd, -1);
        if (step == 0) break;
        got += static_cast<std::size_t>(step);
    }
    text.resize(got);
    return closeAfter(fd, 0);
}

// The path sysfs gives for a loop device's file, looked up: for a user who
// may not open the device. A path that no longer leads anywhere (the file
// was removed or renamed meanwhile) gives none, and so does one the user
// may not follow: that is someone else's image, not one the user opened
// (unless by another name; that stays unseen).
int backingFromSysfs(const std::string& name, NodeId& backing)
{
    backing = {};
    std::string path;
    if (readSmallFile(std::string(blockDevices) + "/" + name + "/loop/backing_file", path) != 0) {
        return errno == ENOENT ? 0 : -1;
    }
    while (!path.empty() && path.back() == '\n') path.pop_back();
    struct stat status {};
    if (path.empty()) return 0;
    if (seamStat(path.c_str(), status) != 0) {
        return errno == ENOENT || errno == ENOTDIR || errno == EACCES ? 0 : -1;
    }
    backing = {.device = status.st_dev, .inode = status.st_ino, .known = true};
    return 0;
}

// The file loop device `name` is bound to, and whether /dev/NAME could be
// opened to ask it.
int boundFile(const std::string& name, NodeId& backing, bool& asked)
{
    backing = {};
    asked = false;
    const int fd = seamOpen("opendevice", ("/dev/" + name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd == -1) {
        if (errno != EACCES && errno != EPERM && errno != ENOENT) return -1;
        return backingFromSysfs(name, backing);
    }
    asked = true;
    return closeAfter(fd, askBacking(fd, backing));
}

// 0 when loop device `name` is bound to no file, to another file, or is
// free; -1 with EROFS when it is bound to this file and in use, or cannot
// be asked; -1 with errno when a question failed.
int checkLoop(const std::string& name, const NodeId& file)
{
    struct stat bound {};
    const std::string boundDirectory = std::string(blockDevices) + "/" + name + "/loop";
    if (seamStat(boundDirectory.c_str(), bound) != 0) return errno == ENOENT ? 0 : -1;
    NodeId backing;
    bool asked = false;
    if (boundFile(name, backing, asked) != 0) return -1;
    if (!sameNode(backing, file)) return 0;
    errno = EROFS;
    if (!asked) return -1;
    const int fd =
        seamOpen("opendevice", ("/dev/" + name).c_str(), O_RDONLY | O_EXCL | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd == -1) {
        if (errno == EBUSY) errno = EROFS;
        return -1;
    }
    return closeAfter(fd, 0);
}

}  // namespace

IoResult posixSameFile(int fd, std::string_view name, bool& same)
{
    same = false;
    if (fd < 0 || name.find('\0') != std::string_view::npos) return ioOk;
    SourceId opened;
    if (idOfDescriptor(fd, opened) != 0) return ioResultForErrno(errno, IoDirection::other);
    SourceId named;
    if (idOfName(std::string(name), named) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return ioOk;
        return ioResultForErrno(errno, IoDirection::other);
    }
    same = sameSource(opened, named);
    return ioOk;
}

IoResult dosSameFile(const DosFile& file, std::string_view name, bool& same)
{
    return posixSameFile(file.handle, name, same);
}

void posixWatchLoopDevices(bool watch) { watchLoopDevices = watch; }

int posixCheckLoopsFree(int fd)
{
    if (!watchLoopDevices) return 0;
    struct stat status {};
    if (seamFstat("stat", fd, status) != 0) return -1;
    if (!S_ISREG(status.st_mode)) return 0;
    const NodeId file{.device = status.st_dev, .inode = status.st_ino, .known = true};
    DIR* directory = seamOpenDirectory(blockDevices);
    if (directory == nullptr) return errno == ENOENT ? 0 : -1;
    int result = 0;
    while (result == 0) {
        errno = 0;
        const dirent* entry = seamReadDirectory(directory);
        if (entry == nullptr) {
            if (errno != 0) result = -1;
            break;
        }
        if (isLoopName(entry->d_name)) result = checkLoop(entry->d_name, file);
    }
    const int errnoValue = errno;
    seamCloseDirectory(directory);
    errno = errnoValue;
    return result;
}
