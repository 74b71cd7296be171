// Read-mode commands timed on the scripted host, each beside a reference
// that does only the file work the command cannot avoid:
// - F4 to the last sector of a 16 GiB sparse file (window, typed entry,
//   seek, read, display) against one pread of that sector;
// - 10,000 PgDn through the whole command loop, as time per key, against
//   a pread and format of a sector (referencePaging in paging.cpp);
// - a scan of a page-cached 256 MiB file for a pattern in its last sector
//   (scanSectors as F8 runs it) against a 128 KiB read loop with memmem
//   over the same file. The peak resident size is reported beside it.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/support.h"
#include "core/state.h"
#include "platform/scripted/scripted.h"
#include "screen/screen.h"
#include "search/find.h"
#include "search/seek.h"
#include "view/display.h"
#include "view/mainscreen.h"

namespace {

constexpr const char* needle = "needle-at-the-end";

// A sparse file of size bytes with the needle 100 bytes into its last
// full sector; with fill, every other byte is written too (so it is in
// the page cache, and no sector is a hole).
std::string makeFile(const char* name, int64_t size, bool fill)
{
    const std::string path = benchPath(name);
    if (path.empty()) return {};
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return {};
    bool good = ::ftruncate(fd, size) == 0;
    if (fill) {
        std::vector<char> block(1 << 20);
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('a' + i % 13);
        for (int64_t at = 0; good && at < size; at += static_cast<int64_t>(block.size())) {
            good = ::pwrite(fd, block.data(), block.size(), at) == static_cast<ssize_t>(block.size());
        }
    }
    const int64_t mark = (size / sectorSize - 1) * sectorSize + 100;
    good = good && ::pwrite(fd, needle, strlen(needle), mark) == static_cast<ssize_t>(strlen(needle));
    ::close(fd);
    return good ? path : std::string();
}

void programSeekLastSector(benchmark::State& bench)
{
    const std::string path = makeFile("seek", int64_t{16} << 30, false);
    if (path.empty() || !openBenchSource(path)) {
        bench.SkipWithError("cannot make the sparse source");
        return;
    }
    const std::string entry = std::to_string(state.lastSector);
    for (auto _ : bench) {
        state.inputText.clear();
        state.currentSector = 0;
        for (char c : entry) pressKey(static_cast<uint8_t>(c));
        pressKey(keyEnter);
        const scripted::RunResult run = scripted::runCode([] { seekSector(); });
        if (!run.returned || state.currentSector != state.lastSector) {
            bench.SkipWithError("the seek did not reach the last sector");
            break;
        }
    }
    (void)dosClose(state.sourceFile);
    ::unlink(path.c_str());
}
BENCHMARK(programSeekLastSector)->Unit(benchmark::kMicrosecond);

void referenceSeekLastSector(benchmark::State& bench)
{
    const std::string path = makeFile("seekref", int64_t{16} << 30, false);
    const int fd = ::open(path.c_str(), O_RDONLY);
    char sector[sectorSize];
    const off_t last = ((int64_t{16} << 30) / sectorSize - 1) * sectorSize;
    for (auto _ : bench) {
        benchmark::DoNotOptimize(::pread(fd, sector, sizeof sector, last));
    }
    ::close(fd);
    ::unlink(path.c_str());
}
BENCHMARK(referenceSeekLastSector)->Unit(benchmark::kMicrosecond);

// The whole program: start-up on the file, then 10,000 PgDn, each read by
// the command loop; the figure is the time per key.
void programTenThousandPgDn(benchmark::State& bench)
{
    constexpr int keys = 10000;
    const std::string path = makeFile("pgdn", int64_t{keys + 10} * sectorSize, true);
    for (auto _ : bench) {
        scripted::reset();
        for (int i = 0; i < keys; ++i) pressKey(keyPgDn);
        scripted::setCommandLine({path});
        const scripted::RunResult run = scripted::runProgram();
        if (!run.keysRanDry || state.currentSector != keys) {
            bench.SkipWithError("the keys did not page through the file");
            break;
        }
        (void)dosClose(state.sourceFile);
    }
    bench.counters["perKey"] =
        benchmark::Counter(keys, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    ::unlink(path.c_str());
}
BENCHMARK(programTenThousandPgDn)->Unit(benchmark::kMillisecond);

constexpr int64_t scanBytes = int64_t{256} << 20;

void programScan(benchmark::State& bench)
{
    const std::string path = makeFile("scan", scanBytes, true);
    if (path.empty() || !openBenchSource(path)) {
        bench.SkipWithError("cannot make the scan source");
        return;
    }
    for (auto _ : bench) {
        const scripted::RunResult run = scripted::runCode([] {
            state.searchText = needle;
            state.searchEntry = needle;
            state.foundShown = false;
            state.currentSector = 0;
            scanSectors();
        });
        if (!run.returned || !state.foundShown || state.currentSector != state.lastSector - 1) {
            bench.SkipWithError("the scan did not find the needle");
            break;
        }
    }
    bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations()) * scanBytes);
    bench.counters["peakRssKiB"] = static_cast<double>(peakResidentKiB());
    (void)dosClose(state.sourceFile);
    ::unlink(path.c_str());
}
BENCHMARK(programScan)->Unit(benchmark::kMillisecond)->Iterations(5);

void referenceScan(benchmark::State& bench)
{
    const std::string path = makeFile("scanref", scanBytes, true);
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<char> block(128 * 1024);
    const std::size_t length = strlen(needle);
    for (auto _ : bench) {
        off_t at = 0;
        int found = 0;
        ssize_t got = 0;
        while ((got = ::pread(fd, block.data(), block.size(), at)) > 0) {
            found += memmem(block.data(), static_cast<std::size_t>(got), needle, length) != nullptr;
            at += got;
        }
        benchmark::DoNotOptimize(found);
    }
    bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations()) * scanBytes);
    ::close(fd);
    ::unlink(path.c_str());
}
BENCHMARK(referenceScan)->Unit(benchmark::kMillisecond);

}  // namespace
