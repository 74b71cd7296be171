// The one transfer loop of the file and drive services (transfer.h).
#include "platform/common/transfer.h"

#include <cerrno>

#include "platform/common/readahead.h"
#include "platform/common/seam.h"

namespace {

// One call of the transfer, for the bytes from `done` on.
ssize_t transferStep(const Transfer& transfer, size_t done)
{
    const size_t left = transfer.count - done;
    const off_t at = transfer.position + static_cast<off_t>(done);
    if (transfer.into != nullptr) {
        uint8_t* target = transfer.into + done;
        return transfer.position < 0 ? readAheadRead(transfer.fd, target, left)
                                     : readAheadDiskRead(transfer.fd, target, left, at);
    }
    const uint8_t* source = transfer.from + done;
    return transfer.position < 0 ? seamWrite(transfer.fd, source, left) : seamDiskWrite(transfer.fd, source, left, at);
}

}  // namespace

TransferEnd transferAll(const Transfer& transfer, size_t& moved)
{
    moved = 0;
    while (moved < transfer.count) {
        const ssize_t step = transferStep(transfer, moved);
        if (step == -1 && errno == EINTR) continue;
        if (step == -1) return TransferEnd::failed;
        if (step == 0) return TransferEnd::stopped;
        moved += static_cast<size_t>(step);
    }
    return TransferEnd::complete;
}

int syncAll(int fd)
{
    while (seamSync(fd) == -1) {
        if (errno != EINTR) return -1;
    }
    return 0;
}

int syncWhole(int fd)
{
    while (seamFullSync(fd) == -1) {
        if (errno != EINTR) return -1;
    }
    return 0;
}
