// The sector source: one 512-byte sector moved between the open file or
// drive and state.sectorBuffer, and the rules that give lastSector.
//
// File positions are 64-bit byte offsets, so sector n x 512 never wraps.
// A file never changes size here: a write stops at the file's end.
// Drive sectors are addressed by the low 16 bits of the sector number.
// Nothing here draws: a failed read gives back its failure, and the
// caller decides what to show.
#include "source/sector.h"

#include <algorithm>

namespace {

// Offsets in sector 0 of the boot sector's total-sectors counts.
constexpr int totalSectors16Offset = 19;
constexpr int totalSectors32Offset = 32;
// Drive sector numbers are 16 bits: sectors 0 to 65535 can be reached.
constexpr uint32_t reachableDriveSectors = 65536;

// The drive's DOS critical-error code (low byte of its result word) as a
// DOS error code: write-protected 0 becomes 19, not ready 2 becomes 21,
// and so on, as DOS reports them to a file call.
constexpr IoResult criticalErrorBase = ioWriteProtected;

uint16_t driveSectorNumber(int64_t sector) { return static_cast<uint16_t>(sector & 0xFFFF); }

uint64_t sectorPosition(int64_t sector) { return static_cast<uint64_t>(sector) * sectorSize; }

uint16_t absoluteWrite(const uint8_t* buffer, uint8_t drive, uint16_t count, uint16_t sector, uint32_t& bytesWritten)
{
    return absoluteDiskWrite(drive, count, sector, buffer, bytesWritten);
}

// The buffer holds none of the sector's bytes: the failure stays its
// unread mark until a sector is read.
std::string_view markSectorUnread(std::string_view failure)
{
    state.sectorUnread = true;
    state.unreadMark = failure;
    return failure;
}

void markSectorRead()
{
    state.sectorUnread = false;
    state.unreadMark = {};
}

// Valid bytes of a file sector: all 512 but in the last sector, which
// holds size mod 512. Without a size the bytes read are the answer.
int16_t fileBytesInSector(int64_t sector, uint32_t bytesRead)
{
    if (sector != state.lastSector) {
        return sectorSize;
    }
    uint64_t size = 0;
    if (dosFileSize(state.sourceFile, size) != ioOk) {
        return static_cast<int16_t>(bytesRead);
    }
    return static_cast<int16_t>(size % sectorSize);
}

}  // namespace

// Every failed positioning is a Seek Error and reads nothing: a read from
// wherever the file stood would show another sector's bytes under this
// sector's number, and writing them back would copy them over it.
// The buffer is cleared only past the bytes read: the same zeros as a
// clearing before the read, without storing 512 bytes twice a sector.
std::string_view readFileSector()
{
    markSectorRead();
    std::string_view failure;
    uint32_t bytesRead = 0;
    const IoResult seek = dosSeek(state.sourceFile, sectorPosition(state.currentSector));
    if (seek != ioOk) {
        state.sectorBuffer.fill(0);
        failure = markSectorUnread("Seek Error!");
    } else {
        const IoResult read = dosRead(state.sourceFile, state.sectorBuffer.data(), sectorSize, bytesRead);
        std::fill(state.sectorBuffer.begin() + bytesRead, state.sectorBuffer.end(), uint8_t{0});
        if (read != ioOk && read != ioShortRead) {
            failure = markSectorUnread("Read Error!");
        }
    }
    state.bytesInSector = fileBytesInSector(state.currentSector, bytesRead);
    return failure;
}

// A read that succeeds fills the whole buffer; one that fails may have
// left part of the sector in it, so the buffer is cleared.
std::string_view readDriveSector()
{
    markSectorRead();
    std::string_view failure;
    state.diskError = absoluteRead(state.sectorBuffer.data(), static_cast<uint8_t>(state.driveNumber), 1,
                                   driveSectorNumber(state.currentSector));
    if (state.diskError != 0) {
        state.sectorBuffer.fill(0);
        failure = markSectorUnread("Read Error!");
    }
    state.bytesInSector = sectorSize;
    return failure;
}

namespace {

// A failed sector holds zeros, whatever part of it came, as its own read
// leaves it.
void settleRunSector(SectorRun& run, int index, std::string_view failure, int16_t bytesInSector)
{
    const auto i = static_cast<std::size_t>(index);
    run.failure[i] = failure;
    run.bytesInSector[i] = bytesInSector;
    run.matchable[i] = failure.empty() ? bytesInSector : int16_t{0};
    if (!failure.empty()) {
        std::fill_n(run.bytes.begin() + index * sectorSize, sectorSize, uint8_t{0});
    }
}

// What settleRunSector gives every sector of a run read whole.
constexpr std::array<std::string_view, sectorRunMax> noFailures{};
constexpr auto wholeSectors = [] {
    std::array<int16_t, sectorRunMax> bytes{};
    bytes.fill(sectorSize);
    return bytes;
}();

void readFileRun(SectorRun& run)
{
    std::array<RunSector, sectorRunMax> sectors{};
    const bool whole =
        dosReadRun(state.sourceFile, sectorPosition(run.first), run.count, run.bytes.data(), sectors.data());
    // Most of every scan: the run is settled at once, but for the last
    // sector, whose bytes are the file size's to say.
    if (whole) {
        const auto count = static_cast<std::size_t>(run.count);
        std::copy_n(noFailures.begin(), count, run.failure.begin());
        std::copy_n(wholeSectors.begin(), count, run.bytesInSector.begin());
        std::copy_n(wholeSectors.begin(), count, run.matchable.begin());
        const int64_t last = state.lastSector - run.first;
        if (last >= 0 && last < run.count) {
            settleRunSector(run, static_cast<int>(last), "", fileBytesInSector(state.lastSector, sectorSize));
        }
        return;
    }
    for (int i = 0; i < run.count; ++i) {
        const RunSector& read = sectors[static_cast<std::size_t>(i)];
        const std::string_view failure = read.seekFailed                                     ? "Seek Error!"
                                         : read.result != ioOk && read.result != ioShortRead ? "Read Error!"
                                                                                             : "";
        settleRunSector(run, i, failure, fileBytesInSector(run.first + i, read.bytesRead));
    }
}

void readDriveRun(SectorRun& run)
{
    std::array<RunSector, sectorRunMax> sectors{};
    absoluteDiskReadRun(static_cast<uint8_t>(state.driveNumber), run.count, driveSectorNumber(run.first),
                        run.bytes.data(), sectors.data());
    for (int i = 0; i < run.count; ++i) {
        const uint16_t word = sectors[static_cast<std::size_t>(i)].result;
        run.diskError[static_cast<std::size_t>(i)] = word;
        settleRunSector(run, i, word != 0 ? "Read Error!" : "", sectorSize);
    }
}

}  // namespace

void readSectorRun(int64_t first, int count, SectorRun& run)
{
    run.first = first;
    run.count = std::clamp(count, 0, sectorRunMax);
    if (state.diskMode) {
        readDriveRun(run);
    } else {
        readFileRun(run);
    }
}

void takeRunSector(const SectorRun& run, int index, bool withBytes)
{
    const auto i = static_cast<std::size_t>(index);
    if (run.failure[i].empty()) {
        markSectorRead();
    } else {
        (void)markSectorUnread(run.failure[i]);
    }
    state.bytesInSector = run.bytesInSector[i];
    if (state.diskMode) {
        state.diskError = run.diskError[i];
    }
    if (withBytes) {
        std::copy_n(run.bytes.begin() + index * sectorSize, sectorSize, state.sectorBuffer.begin());
    }
}

namespace {

// The bytes of the current sector that lie inside the file as it is now:
// a transfer stops at the file's present end, so the file keeps its size
// even when it shrank since it was opened.
IoResult fileSectorExtent(uint64_t& position, uint32_t& count)
{
    uint64_t size = 0;
    position = sectorPosition(state.currentSector);
    count = 0;
    const IoResult sized = dosFileSize(state.sourceFile, size);
    if (sized != ioOk) {
        return sized;
    }
    if (position < size) {
        count = static_cast<uint32_t>(std::min<uint64_t>(sectorSize, size - position));
    }
    return ioOk;
}

// The bytes the screen shows, no more, with the file placed at the first
// of them: a file grown since the sector was read keeps the bytes it
// gained. One shrunk below them cannot take the edits past its new end,
// and writing the rest would be a partial save. A count of 0 leaves the
// file where it stood: there is nothing to move.
IoResult seekShownBytes(uint32_t& count)
{
    uint64_t position = 0;
    const IoResult extent = fileSectorExtent(position, count);
    if (extent != ioOk) {
        return extent;
    }
    const auto shown = static_cast<uint32_t>(std::max<int16_t>(state.bytesInSector, 0));
    if (count < shown) {
        count = 0;
        return ioSizeChanged;
    }
    count = shown;
    return count == 0 ? ioOk : dosSeek(state.sourceFile, position);
}

IoResult writeFileSector(uint32_t& bytesWritten)
{
    uint32_t count = 0;
    const IoResult placed = seekShownBytes(count);
    if (placed != ioOk || count == 0) {
        return placed;
    }
    return dosWrite(state.sourceFile, state.sectorBuffer.data(), count, bytesWritten);
}

IoResult readBackFileSector(std::span<uint8_t, sectorSize> buffer, uint32_t& validBytes)
{
    const IoResult placed = seekShownBytes(validBytes);
    if (placed != ioOk || validBytes == 0) {
        return placed;
    }
    uint32_t bytesRead = 0;
    return dosRead(state.sourceFile, buffer.data(), validBytes, bytesRead);
}

IoResult writeDriveSector(uint32_t& bytesWritten)
{
    state.diskError = absoluteWrite(state.sectorBuffer.data(), static_cast<uint8_t>(state.driveNumber), 1,
                                    driveSectorNumber(state.currentSector), bytesWritten);
    if (state.diskError == 0) {
        return ioOk;
    }
    return static_cast<IoResult>(criticalErrorBase + (state.diskError & 0xFF));
}

uint32_t littleEndian(std::span<const uint8_t, sectorSize> bytes, int offset, int length)
{
    uint32_t value = 0;
    for (int i = length - 1; i >= 0; --i) {
        value = value << 8 | bytes[static_cast<std::size_t>(offset + i)];
    }
    return value;
}

}  // namespace

// The write made once the user has confirmed it; it shows nothing. For a
// drive the result is ioOk or the DOS error code of the failure (19 + the
// low byte of diskError), and diskError keeps the drive's word.
IoResult writeCurrentSector(uint32_t& bytesWritten)
{
    bytesWritten = 0;
    return state.diskMode ? writeDriveSector(bytesWritten) : writeFileSector(bytesWritten);
}

IoResult writeCurrentSector()
{
    uint32_t bytesWritten = 0;
    return writeCurrentSector(bytesWritten);
}

// The current sector read again from the source into a buffer of the
// caller's, to check a write: sectorBuffer, bytesInSector, diskError and
// the screen stay as they are. validBytes says how many bytes of the
// sector the source holds (512 for a drive).
IoResult readBackCurrentSector(std::span<uint8_t, sectorSize> buffer, uint32_t& validBytes)
{
    std::fill(buffer.begin(), buffer.end(), uint8_t{0});
    if (!state.diskMode) {
        return readBackFileSector(buffer, validBytes);
    }
    validBytes = sectorSize;
    const uint16_t word =
        absoluteRead(buffer.data(), static_cast<uint8_t>(state.driveNumber), 1, driveSectorNumber(state.currentSector));
    return word == 0 ? ioOk : static_cast<IoResult>(criticalErrorBase + (word & 0xFF));
}

IoResult readSectorsInto(int64_t first, uint32_t count, uint8_t* buffer, uint32_t& bytesRead)
{
    bytesRead = 0;
    if (first < 0) {
        return ioSectorNotFound;
    }
    if (!state.diskMode) {
        const IoResult seek = dosSeek(state.sourceFile, sectorPosition(first));
        return seek != ioOk ? seek : dosRead(state.sourceFile, buffer, count * sectorSize, bytesRead);
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (first + i > state.lastSector) {
            return ioShortRead;
        }
        const uint16_t word = absoluteRead(buffer + bytesRead, static_cast<uint8_t>(state.driveNumber), 1,
                                           driveSectorNumber(first + i));
        if (word != 0) {
            return static_cast<IoResult>(criticalErrorBase + (word & 0xFF));
        }
        bytesRead += sectorSize;
    }
    return ioOk;
}

IoResult sourceSizeBytes(uint64_t& size)
{
    if (state.diskMode) {
        size = static_cast<uint64_t>(state.lastSector + 1) * sectorSize;
        return ioOk;
    }
    return dosFileSize(state.sourceFile, size);
}

uint16_t absoluteRead(uint8_t* buffer, uint8_t drive, uint16_t count, uint16_t sector)
{
    return absoluteDiskRead(drive, count, sector, buffer);
}

int64_t fileLastSector(uint64_t fileSize) { return static_cast<int64_t>(fileSize / sectorSize); }

// The 16-bit total-sectors count of the boot sector, less one. A disk that
// keeps 0 there (FAT32, NTFS, no FAT at all) gets its 32-bit count at
// offset 32, cut to the 65536 sectors a 16-bit number reaches; when both
// are 0 the size is unknown, and only sector 0 is offered.
int64_t driveLastSector(std::span<const uint8_t, sectorSize> sectorZero)
{
    const uint32_t total16 = littleEndian(sectorZero, totalSectors16Offset, 2);
    if (total16 != 0) {
        return static_cast<int64_t>(total16) - 1;
    }
    const uint32_t total32 = littleEndian(sectorZero, totalSectors32Offset, 4);
    if (total32 != 0) {
        return static_cast<int64_t>(std::min(total32, reachableDriveSectors)) - 1;
    }
    return 0;
}

// The drive's own size rules over its boot sector: a count that claims
// more sectors than the image or device holds (a tiny device, random bytes
// where a count would be) stops at its last whole sector, and a boot
// sector with no count at all (a blank or sparse image) gets the size.
// Sectors past 65535, the last a 16-bit sector number reaches, are never
// offered. A claim of fewer sectors stands.
int64_t driveLastSectorOfSize(std::span<const uint8_t, sectorSize> sectorZero, uint64_t driveBytes)
{
    const uint64_t held = std::min<uint64_t>(driveBytes / sectorSize, reachableDriveSectors);
    if (held == 0) {
        return 0;
    }
    const int64_t lastHeld = static_cast<int64_t>(held) - 1;
    const bool counted = littleEndian(sectorZero, totalSectors16Offset, 2) != 0 ||
                         littleEndian(sectorZero, totalSectors32Offset, 4) != 0;
    return counted ? std::min(driveLastSector(sectorZero), lastHeld) : lastHeld;
}
