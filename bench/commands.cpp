// Read-mode commands timed on the scripted host, each beside a reference
// that does only the file work the command cannot avoid:
// - F4 to the last sector of a 16 GiB sparse file (window, typed entry,
//   seek, read, display) against one pread of that sector;
// - 10,000 PgDn through the whole command loop, as time per key, against
//   a pread and format of a sector (referencePaging in paging.cpp);
// - a scan of a page-cached 256 MiB file of random bytes for a pattern
//   4 KiB before its end (scanSectors as F8 runs it) against a 128 KiB
//   read loop alone and with memmem over the same file, in the same
//   iteration: medians of 7 with their spread (Min, Max) and the ratios
//   taken within each iteration. The peak resident size is reported too.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/support.h"
#include "core/state.h"
#include "platform/common/posix.h"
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
constexpr int64_t markBeforeEnd = 4096;

// Random bytes, as real data has them (the pattern's first byte turns up
// every 256 bytes or so), with the needle 4 KiB before the end.
std::string makeRandomFile(const char* name, int64_t size)
{
    const std::string path = benchPath(name);
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return {};
    std::mt19937_64 random(15);
    std::vector<uint64_t> block((1 << 20) / sizeof(uint64_t));
    bool good = true;
    for (int64_t at = 0; good && at < size; at += 1 << 20) {
        for (uint64_t& word : block) word = random();
        good = ::pwrite(fd, block.data(), 1 << 20, at) == 1 << 20;
    }
    good = good && ::pwrite(fd, needle, strlen(needle), size - markBeforeEnd) == static_cast<ssize_t>(strlen(needle));
    ::close(fd);
    return good ? path : std::string();
}

double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The reference: 128 KiB pread calls over the file, with memmem over each
// block when asked (which misses a needle split between two blocks).
int readLoop(int fd, bool search)
{
    static std::vector<char> block(128 * 1024);
    int found = 0;
    ssize_t got = 0;
    for (off_t at = 0; (got = ::pread(fd, block.data(), block.size(), at)) > 0; at += got) {
        if (search) found += memmem(block.data(), static_cast<std::size_t>(got), needle, strlen(needle)) != nullptr;
    }
    return found;
}

bool scanOnce()
{
    const scripted::RunResult run = scripted::runCode([] {
        state.searchText = needle;
        state.searchEntry = needle;
        state.foundShown = false;
        state.currentSector = 0;
        scanSectors();
    });
    return run.returned && state.foundShown && state.currentSector == (scanBytes - markBeforeEnd) / sectorSize;
}

// Each counter is a median over the iterations, with its spread beside it.
void medianCounters(benchmark::State& bench, const char* name, std::vector<double> values, double scale)
{
    std::sort(values.begin(), values.end());
    if (values.empty()) return;
    bench.counters[std::string(name)] = values[values.size() / 2] * scale;
    bench.counters[std::string(name) + "Min"] = values.front() * scale;
    bench.counters[std::string(name) + "Max"] = values.back() * scale;
}

// scanSectors as F8 runs it over a page-cached file, each iteration timed
// beside the read loop alone and the read loop with memmem, both in the
// same iteration; the ratios are taken within each iteration.
void scanBesideTheReadLoop(benchmark::State& bench)
{
    const std::string path = makeRandomFile("scan", scanBytes);
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY);
    if (fd < 0 || !openBenchSource(path)) {
        bench.SkipWithError("cannot make the scan source");
        return;
    }
    (void)readLoop(fd, false);  // into the page cache
    // As on the terminal host, which asks no fault hook: the scripted
    // host's counts every call by name, at a cost no real scan pays.
    setFaultHook(nullptr);
    std::vector<double> program, loop, loopMemmem, toLoop, toMemmem;
    for (auto _ : bench) {
        loop.push_back(secondsOf([fd] { benchmark::DoNotOptimize(readLoop(fd, false)); }));
        loopMemmem.push_back(secondsOf([fd] { benchmark::DoNotOptimize(readLoop(fd, true)); }));
        bool found = false;
        program.push_back(secondsOf([&found] { found = scanOnce(); }));
        if (!found) {
            bench.SkipWithError("the scan did not find the needle");
            break;
        }
        toLoop.push_back(program.back() / loop.back());
        toMemmem.push_back(program.back() / loopMemmem.back());
    }
    medianCounters(bench, "scanMs", program, 1000);
    medianCounters(bench, "readLoopMs", loop, 1000);
    medianCounters(bench, "memmemLoopMs", loopMemmem, 1000);
    medianCounters(bench, "toReadLoop", toLoop, 1);
    medianCounters(bench, "toMemmemLoop", toMemmem, 1);
    bench.counters["peakRssKiB"] = static_cast<double>(peakResidentKiB());
    ::close(fd);
    (void)dosClose(state.sourceFile);
    ::unlink(path.c_str());
}
BENCHMARK(scanBesideTheReadLoop)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
