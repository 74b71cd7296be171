// The file map timed on the scripted host, each beside the library's own
// tool on the same image:
// - mapping an ext4 image of 100,000 small files, and an NTFS image of
//   20,000 (made through ntfs-3g, so only as root with FUSE), against
//   `fls -r -p` over the same image;
// - a lookup: the owner of a sector found in the index, and Ctrl-W from the
//   key to its window, with the index built;
// - the bytes the index holds a run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "bench/support.h"
#include "where/index.h"
#include "where/where.h"

namespace {

bool run(const std::string& line) { return std::system(("{ " + line + "; } >/dev/null 2>&1").c_str()) == 0; }

// Files of 100 bytes, in folders of 1,000.
std::string fillCommand(const std::string& dir, int files)
{
    return "python3 -c \"import os\nfor i in range(" + std::to_string(files) + "):\n d='" + dir +
           "/d%03d' % (i // 1000)\n os.makedirs(d, exist_ok=True)\n open(d + '/f%06d.txt' % i, 'w').write('x' * 100)\"";
}

std::string ext4Image()
{
    static const std::string image = [] {
        const std::string folder = benchPath("ext4-files");
        const std::string path = benchPath("ext4.img");
        const bool made = !folder.empty() && run(fillCommand(folder, 100000)) &&
                          run("mkfs.ext4 -q -F -N 120000 -d '" + folder + "' '" + path + "' 1200M") &&
                          run("rm -rf '" + folder + "'");
        return made ? path : std::string();
    }();
    return image;
}

std::string ntfsImage()
{
    static const std::string image = [] {
        const std::string path = benchPath("ntfs.img");
        const std::string mount = benchPath("ntfs-mount");
        if (geteuid() != 0 || path.empty()) return std::string();
        const bool made = run("truncate -s 512M '" + path + "' && mkntfs -F -Q -q '" + path + "' && mkdir -p '" +
                              mount + "' && ntfs-3g '" + path + "' '" + mount + "'") &&
                          run(fillCommand(mount, 20000));
        run("umount '" + mount + "'");
        return made ? path : std::string();
    }();
    return image;
}

bool openMapped(const std::string& image)
{
    if (image.empty() || !openBenchSource(image)) return false;
    std::string failure;
    return ensureSourceMap() && ensureIndex(0, failure);
}

void programMap(benchmark::State& bench, const std::string& image)
{
    if (image.empty() || !openBenchSource(image)) {
        bench.SkipWithError("cannot make the image (tools, or root and FUSE for NTFS)");
        return;
    }
    std::string failure;
    for (auto _ : bench) {
        forgetSourceMap();
        if (!ensureSourceMap() || !ensureIndex(0, failure)) bench.SkipWithError("the map failed");
    }
    bench.counters["runs"] = static_cast<double>(indexRunCount(0));
    bench.counters["bytesPerRun"] = static_cast<double>(indexBytesPerRun());
    bench.counters["peakRssKiB"] = static_cast<double>(peakResidentKiB());
    forgetSourceMap();
}

void referenceFls(benchmark::State& bench, const std::string& image)
{
    if (image.empty()) {
        bench.SkipWithError("cannot make the image (tools, or root and FUSE for NTFS)");
        return;
    }
    for (auto _ : bench) {
        if (!run("fls -r -p '" + image + "'")) bench.SkipWithError("fls failed");
    }
}

void programMapExt4(benchmark::State& bench) { programMap(bench, ext4Image()); }
void referenceFlsExt4(benchmark::State& bench) { referenceFls(bench, ext4Image()); }
void programMapNtfs(benchmark::State& bench) { programMap(bench, ntfsImage()); }
void referenceFlsNtfs(benchmark::State& bench) { referenceFls(bench, ntfsImage()); }
BENCHMARK(programMapExt4)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(referenceFlsExt4)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(programMapNtfs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(referenceFlsNtfs)->Unit(benchmark::kMillisecond)->Iterations(3);

// The owner of sectors spread over the file system, from the built index.
void programLookup(benchmark::State& bench)
{
    if (!openMapped(ext4Image())) {
        bench.SkipWithError("cannot map the ext4 image");
        return;
    }
    int64_t sector = 0;
    const int64_t last = state.lastSector;
    for (auto _ : bench) {
        sector = (sector + 7919 * 8) % last;
        benchmark::DoNotOptimize(ownerOfSector(0, sector));
    }
    forgetSourceMap();
}
BENCHMARK(programLookup)->Unit(benchmark::kNanosecond);

// Ctrl-W from the key to its window, closed by the next key.
void programWhatIsHere(benchmark::State& bench)
{
    if (!openMapped(ext4Image())) {
        bench.SkipWithError("cannot map the ext4 image");
        return;
    }
    state.currentSector = state.lastSector / 2;
    for (auto _ : bench) {
        pressKey(keyEsc);
        showWhatIsHere();
    }
    forgetSourceMap();
}
BENCHMARK(programWhatIsHere)->Unit(benchmark::kMicrosecond);

}  // namespace
