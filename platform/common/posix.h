// The POSIX file, directory and drive services that both hosts share.
//
// Every system call these services make goes through one seam (seam.h),
// and the seam asks an optional fault hook first: the one place where the
// scripted host makes a call fail. The terminal host never sets a hook.
// errno values become DOS result codes through one table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

// Every operation the seam asks the fault hook about, and what it covers:
// the names, and the only names, that the scripted host's failCall,
// beforeCall and callCount take (with "any", which stands for them all).
struct SeamOperation {
    std::string_view name;
    std::string_view covers;
};

// clang-format off
inline constexpr SeamOperation seamOperations[] = {
    {"open", "opening a file or a drive's image or device (the program file, its directory and the "
              "system's small files about loop devices included)"},
    {"create", "creating a file (the program file's copy included)"},
    {"seek", "moving a file's position"},
    {"read", "reading a file"},
    {"write", "writing a file"},
    {"sync", "making a file's written data durable (fdatasync)"},
    {"fsync", "making the program file's new copy durable whole, mode and owner included"},
    {"truncate", "cutting a file back"},
    {"size", "measuring a file, and a drive when it is mapped"},
    {"close", "closing a file (a failed close still gives up its descriptor, as Linux does)"},
    {"stat", "looking at a name or an open file, and at each entry of a find first"},
    {"fcntl", "making an opened file block again"},
    {"readonly", "asking whether a source opened for writing may be written "
                 "(EROFS fakes a block device the kernel holds read-only)"},
    {"opendevice", "opening a block device only to ask it about loop devices"},
    {"loopstatus", "asking a block device which file it is a loop device of"},
    {"realpath", "finding the file the program file's name leads to through symbolic links"},
    {"access", "asking whether this process may write the program file"},
    {"link", "giving the program file's unnamed copy its name"},
    {"rename", "putting the program file's copy in place"},
    {"unlink", "removing a copy of the program file"},
    {"chmod", "giving the program file's copy the file's mode"},
    {"chown", "giving the program file's copy the file's owner"},
    {"mkdir", "making the folders of an installed program's settings file"},
    {"findfirst", "opening a directory to list it (find first, the program file's, the block devices')"},
    {"readdir", "reading a listed directory's next entry"},
    {"findnext", "taking find next's next name"},
    {"getcwd", "asking for the current directory"},
    {"diskread", "reading a drive"},
    {"diskwrite", "writing a drive"},
    {"advise", "telling the kernel that a scan reads a file or drive forward and what it reads next "
               "(posix_fadvise); a failed one changes nothing but the speed"},
};
// clang-format on

[[nodiscard]] constexpr bool isSeamOperation(std::string_view name)
{
    for (const SeamOperation& operation : seamOperations) {
        if (operation.name == name) return true;
    }
    return false;
}

// Not constexpr: reached only while a name is checked at compile time,
// where calling it stops the build.
void notASeamOperation();

// An operation's name as a wrapper passes it to the hook: checked against
// seamOperations when the program is compiled, so the hook is never asked
// about a name that failCall refuses.
struct OperationName {
    const char* text;
    consteval OperationName(const char* name) : text(name)
    {
        if (!isSeamOperation(name)) notASeamOperation();
    }
};

// Asked before every seam call with the operation's name; returns 0 to let
// the call run, an errno value to fail it with, or faultShortTransfer.
using FaultHook = int (*)(const char* operation);
// The answer that makes a read or write ("read", "write", "diskread",
// "diskwrite") move fewer bytes than asked, without an error. Any other
// call runs as usual.
inline constexpr int faultShortTransfer = -1;
void setFaultHook(FaultHook hook);

// Asked, after the fault hook, before every seam call that opens a name or
// may change what a name names (an open, a link, a rename, an unlink, a new
// folder), with the call's operation name and whether it may change the
// file (an open for writing or creating does): false fails the call with
// EACCES. A test host sets one to keep a run that types names at random
// inside its own folder; the terminal host never does.
using PathGuard = bool (*)(const char* operation, const char* path, bool changes);
void setPathGuard(PathGuard guard);

// Which way the failed call moved data: the same errno means a read fault
// on a read and a write fault (or a short write, for a full disk) on a write.
enum class IoDirection : uint8_t { other, reading, writing };
[[nodiscard]] IoResult ioResultForErrno(int errnoValue, IoDirection direction);

// The result code of the system call that just failed, from its errno.
[[nodiscard]] IoResult failure(IoDirection direction);

// A name the system can be given: one with a NUL byte in it would open a
// shorter name, and is refused before any call.
[[nodiscard]] inline bool namesAFile(std::string_view name) { return name.find('\0') == std::string_view::npos; }

// The drive error word (platform.h) a failed transfer's errno gives.
[[nodiscard]] uint16_t driveWordForErrno(int errnoValue);

// Maps a drive letter (either case) to a disk image or block device,
// replacing an earlier mapping of that letter once the new one is open.
// Opened for reading and writing when it can be, else for reading only
// (driveReadOnlyReason then says why). A failure leaves the letter as it was.
[[nodiscard]] IoResult posixMapDrive(char letter, const std::string& path);
void posixUnmapAllDrives();

// Whether name names the file open on fd (see dosSameFile).
[[nodiscard]] IoResult posixSameFile(int fd, std::string_view name, bool& same);

// 0 when the file open on fd may be written as far as loop devices go: it
// is no regular file, no loop device is bound to it, or those bound to it
// are free. -1 with EROFS when one bound to it is mounted or claimed by
// another program (or cannot be asked), with errno when a question failed.
[[nodiscard]] int posixCheckLoopsFree(int fd);
// Whether that check walks the system's loop devices (the default). The
// scripted host turns it off: loop devices other programs attach while a
// sweep runs would change the calls it counts.
void posixWatchLoopDevices(bool watch);

// Drops every find-first listing still held (the scripted reset).
void posixCloseAllSearches();

// The directory part of a path: "." for a bare name, "/" for a name in the root.
[[nodiscard]] std::string directoryOf(const std::string& path);
