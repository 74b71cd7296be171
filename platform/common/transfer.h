// Moving a whole buffer through the seam (reads through the read-ahead),
// for the file, drive and program-file services.
//
// A read or write may move fewer bytes than asked (a block device, a
// signal): the loop goes on from where it stopped. A call interrupted by a
// signal (EINTR) is made again. A call that moves nothing ends the loop:
// the end of the file for a read, a medium that takes no more for a write.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "platform/common/posix.h"

enum class TransferEnd : uint8_t {
    complete,  // every byte moved
    stopped,   // a call moved nothing; `moved` says how far it came
    failed,    // a call failed; errno says why
};

struct Transfer {
    int fd = -1;
    uint8_t* into = nullptr;        // a read's buffer, or
    const uint8_t* from = nullptr;  // a write's bytes
    size_t count = 0;
    off_t position = -1;  // file offset of the first byte; -1: the descriptor's own position
};

[[nodiscard]] TransferEnd transferAll(const Transfer& transfer, size_t& moved);

// A scan's run of sectors (platform.h) read in one transfer: of each
// sector, the bytes that came (the rest of it is zeros) and the errno that
// stopped its read, 0 when none did. When the transfer fails part way, each
// sector from there on is read again alone, so only a sector that fails
// says so. True when every sector came whole.
struct RunBytes {
    size_t available = 0;
    int error = 0;
};
[[nodiscard]] bool readRunBytes(int fd, uint8_t* buffer, int count, off_t position, RunBytes* sectors);
// One sector of a run through the transfer loop: the fault hook is asked
// about `operation` exactly as transferAll asks it for a read of one
// sector (not at all when no hook is set), and the read is served from
// the run's bytes.
[[nodiscard]] TransferEnd transferServed(OperationName operation, const RunBytes& bytes, size_t& moved);

// fdatasync, made again when a signal interrupts it: 0, or -1 with errno.
[[nodiscard]] int syncAll(int fd);
// fsync, the same way.
[[nodiscard]] int syncWhole(int fd);
