// Telling whether a name is an open file: by device and inode, so that
// another name of it (a hard link, a symbolic link, a path through other
// directories) is known for the same file; a block device also by the
// device it stands for, whichever node names it. When that cannot be
// told, the answer is yes: the caller then refuses rather than risk
// writing into the open file.
#include <cerrno>
#include <string>

#include "platform/common/posix.h"
#include "platform/common/seam.h"

bool posixSameFile(int fd, std::string_view name)
{
    if (fd < 0 || name.find('\0') != std::string_view::npos) return false;
    struct stat opened {};
    struct stat named {};
    if (seamFstat("stat", fd, opened) != 0) return true;
    if (seamStat(std::string(name).c_str(), named) != 0) return errno != ENOENT && errno != ENOTDIR;
    if (S_ISBLK(opened.st_mode) && S_ISBLK(named.st_mode)) return opened.st_rdev == named.st_rdev;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

bool dosSameFile(const DosFile& file, std::string_view name) { return posixSameFile(file.handle, name); }
