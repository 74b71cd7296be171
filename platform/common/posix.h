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

// Asked before every seam call with the operation's name ("open", "create",
// "seek", "read", "write", "sync", "fsync", "truncate", "size", "close",
// "stat", "fcntl", "readonly", "opendevice", "loopstatus", "access", "link", "rename",
// "unlink", "mkdir", "chmod", "chown", "findfirst", "readdir", "findnext", "getcwd",
// "diskread", "diskwrite");
// returns 0 to let the call run, an errno value to fail it with, or
// faultShortTransfer.
using FaultHook = int (*)(const char* operation);
// The answer that makes a read or write ("read", "write", "diskread",
// "diskwrite") move fewer bytes than asked, without an error. Any other
// call runs as usual.
inline constexpr int faultShortTransfer = -1;
void setFaultHook(FaultHook hook);

// Which way the failed call moved data: the same errno means a read fault
// on a read and a write fault (or a short write, for a full disk) on a write.
enum class IoDirection : uint8_t { other, reading, writing };
[[nodiscard]] IoResult ioResultForErrno(int errnoValue, IoDirection direction);

// The drive error word (platform.h) a failed transfer's errno gives.
[[nodiscard]] uint16_t driveWordForErrno(int errnoValue);

inline constexpr IoResult ioInvalidDrive = 15;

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
