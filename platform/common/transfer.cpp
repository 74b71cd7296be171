// The one transfer loop of the file and drive services (transfer.h).
#include "platform/common/transfer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/common/readahead.h"
#include "platform/common/seam.h"

namespace {

// One call of the transfer, for the bytes from `done` on.
ssize_t transferStep(const Transfer& transfer, size_t done)
{
    const size_t left = transfer.count - done;
    // Used only when position is 0 or more; a negative position selects the calls that go on from
    // the descriptor's own position, which moves by itself.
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
        // An interrupted call moved nothing, so moved stands and the next step asks for the same
        // bytes.
        if (step == -1 && errno == EINTR) continue;
        if (step == -1) return TransferEnd::failed;
        if (step == 0) return TransferEnd::stopped;
        moved += static_cast<size_t>(step);
    }
    return TransferEnd::complete;
}

// Tries the whole run in one transfer, then shares the bytes that came out among the sectors. With
// moved at 1300, sectors 0 and 1 get 512 bytes, sector 2 gets 276 and the later ones 0.
bool readRunBytes(int fd, uint8_t* buffer, int count, off_t position, RunBytes* sectors)
{
    const size_t total = static_cast<size_t>(count) * sectorSize;
    int error = 0;
    const size_t moved = readAheadRun(fd, buffer, total, position, true, error);
    if (moved == total && error == 0) {
        std::fill_n(sectors, count, RunBytes{sectorSize, 0});
        return true;
    }
    std::memset(buffer + moved, 0, total - moved);
    for (int i = 0; i < count; ++i) {
        const size_t start = static_cast<size_t>(i) * sectorSize;
        sectors[i].available = moved > start ? std::min<size_t>(moved - start, sectorSize) : 0;
        sectors[i].error = 0;
        // With no error the run met the file's end, so a short count is already the answer;
        // sectors wholly inside moved need no second read.
        if (error == 0 || start + sectorSize <= moved) continue;
        uint8_t* bytes = buffer + start;
        // Starts again at the sector's first byte, so a part that came before the failure is
        // overwritten, and this read's own count and error replace the run's.
        sectors[i].available =
            readAheadRun(fd, bytes, sectorSize, position + static_cast<off_t>(start), false, sectors[i].error);
        std::memset(bytes + sectors[i].available, 0, sectorSize - sectors[i].available);
    }
    return false;
}

TransferEnd transferServed(OperationName operation, const RunBytes& bytes, size_t& moved)
{
    if (!seamHooked()) {
        moved = bytes.available;
        if (moved == sectorSize) return TransferEnd::complete;
        errno = bytes.error;
        return bytes.error != 0 ? TransferEnd::failed : TransferEnd::stopped;
    }
    moved = 0;
    while (moved < sectorSize) {
        // The hook may halve step: a sector cut once goes as 256 bytes, then asks again for the
        // other 256.
        size_t step = sectorSize - moved;
        if (seamCheckTransfer(operation, step) != 0) {
            if (errno == EINTR) continue;
            return TransferEnd::failed;
        }
        if (moved < bytes.available) {
            moved += std::min(step, bytes.available - moved);
        } else if (bytes.error != 0) {
            // Reached only after the hook was asked once more, as a real read would be before it
            // met the error or the end.
            errno = bytes.error;
            return TransferEnd::failed;
        } else {
            return TransferEnd::stopped;
        }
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
