// Paging through a file: the program's read and display of one sector
// (readCurrentSector, showSector) against a reference that only preads the
// 512 bytes and formats them as hex and characters. The difference is the
// cost of the status line, the pane writes and the program's bookkeeping.
// The large-source benchmark reports the peak resident size, which must not
// depend on the size of the source.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

#include "bench/support.h"
#include "core/state.h"
#include "platform/scripted/scripted.h"
#include "screen/screen.h"
#include "view/display.h"
#include "view/mainscreen.h"

namespace {

constexpr int64_t fileSectors = 4096;  // 2 MiB

std::string makeSource(int64_t bytes, const char* name)
{
    std::string path = benchPath(name);
    if (path.empty()) return {};
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return {};
    std::array<uint8_t, sectorSize> sector{};
    for (int i = 0; i < sectorSize; ++i) sector[i] = static_cast<uint8_t>(i * 7);
    if (bytes <= fileSectors * sectorSize) {
        for (int64_t s = 0; s * sectorSize < bytes; ++s)
            if (::write(fd, sector.data(), sector.size()) != sectorSize) break;
    } else if (::ftruncate(fd, bytes) != 0) {
        path.clear();
    }
    ::close(fd);
    return path;
}

void programPaging(benchmark::State& bench)
{
    const std::string path = makeSource(fileSectors * sectorSize, "paging");
    if (!openBenchSource(path)) {
        bench.SkipWithError("cannot open the bench source");
        return;
    }
    for (auto _ : bench) {
        state.currentSector = (state.currentSector + 1) % fileSectors;
        readCurrentSector();
        showSector();
        benchmark::DoNotOptimize(videoPage(colorSegment)[screenColumns * 2 * 3]);
    }
    (void)dosClose(state.sourceFile);
    ::unlink(path.c_str());
}
BENCHMARK(programPaging);

// The floor: the same bytes read and formatted with nothing else around.
void referencePaging(benchmark::State& bench)
{
    const std::string path = makeSource(fileSectors * sectorSize, "reference");
    int fd = ::open(path.c_str(), O_RDONLY);
    std::array<uint8_t, sectorSize> buffer{};
    std::array<char, 22 * 74> pane{};
    int64_t sector = 0;
    for (auto _ : bench) {
        sector = (sector + 1) % fileSectors;
        if (::pread(fd, buffer.data(), buffer.size(), sector * sectorSize) != sectorSize) break;
        for (int i = 0; i < sectorSize; ++i) {
            const int row = i / 24, place = i % 24;
            pane[row * 74 + 2 * place] = "0123456789ABCDEF"[buffer[i] >> 4];
            pane[row * 74 + 2 * place + 1] = "0123456789ABCDEF"[buffer[i] & 15];
            pane[row * 74 + 50 + place] = buffer[i] >= 32 && buffer[i] < 128 ? char(buffer[i]) : '.';
        }
        benchmark::DoNotOptimize(pane.data());
    }
    ::close(fd);
    ::unlink(path.c_str());
}
BENCHMARK(referencePaging);

// End on a 16 GiB sparse file: time and peak memory of the jump.
void programLastSectorOfLargeSource(benchmark::State& bench)
{
    const std::string path = makeSource(int64_t{16} << 30, "large");
    if (path.empty() || !openBenchSource(path)) {
        bench.SkipWithError("cannot make the sparse source");
        return;
    }
    for (auto _ : bench) {
        state.currentSector = state.currentSector == 0 ? state.lastSector : 0;
        readCurrentSector();
        showSector();
    }
    bench.counters["peakRssKiB"] = static_cast<double>(peakResidentKiB());
    (void)dosClose(state.sourceFile);
    ::unlink(path.c_str());
}
BENCHMARK(programLastSectorOfLargeSource);

}  // namespace

BENCHMARK_MAIN();
