// Listing and paging a directory of 100,000 files: the program's
// readDirectory and browseDirectory, from the listing to the last page,
// against a reference that only reads the directory, looks at each entry
// and sorts the names.
// The counters give the list's memory beside the bytes of the names: the
// list holds the names and nothing that grows with the pages shown.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support.h"
#include "core/state.h"
#include "open/browse.h"
#include "platform/scripted/scripted.h"
#include "screen/screen.h"
#include "view/mainscreen.h"

namespace {

constexpr int fileCount = 100000;

// The directory is made once for the whole run, in the run's folder, and
// goes with it.
const std::string& benchDirectory()
{
    static const std::string directory = [] {
        std::string path = benchPath("directory");
        if (path.empty()) return path;
        std::error_code failed;
        std::filesystem::create_directory(path, failed);
        char name[32];
        for (int i = 0; i < fileCount; ++i) {
            std::snprintf(name, sizeof name, "/f%06d.bin", i);
            const int fd = ::open((path + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) ::close(fd);
        }
        return path;
    }();
    return directory;
}

double listBytes()
{
    double bytes = static_cast<double>(state.dirList.capacity() * sizeof(std::string));
    for (const std::string& name : state.dirList) {
        if (name.capacity() > 15) bytes += static_cast<double>(name.capacity() + 1);
    }
    return bytes;
}

void programListAndPageToTheEnd(benchmark::State& bench)
{
    const std::string& directory = benchDirectory();
    double listed = 0;
    double names = 0;
    for (auto _ : bench) {
        scripted::reset();
        pressKey(keyEnter);
        for (int page = 0; page < fileCount / namesPerPage + 1; ++page) pressKey(keyPgDn);
        pressKey(keyEsc);
        const scripted::RunResult run = scripted::runCode([&] {
            freshBenchState();
            state.directoryPath = directory + "/";
            readDirectory();
            listed = listBytes();
            names = 0;
            for (const std::string& name : state.dirList) names += static_cast<double>(name.size());
            std::string chosen;
            browseDirectory(chosen);
        });
        if (!run.returned || !state.dirList.empty()) {
            bench.SkipWithError("the browser did not list and page the directory");
            return;
        }
    }
    bench.counters["listKiB"] = listed / 1024;
    bench.counters["nameKiB"] = names / 1024;
}
BENCHMARK(programListAndPageToTheEnd)->Unit(benchmark::kMillisecond);

// The floor: the names read from the directory, each looked at (only
// regular files are listed, links to them included), in byte order.
void referenceReadAndSort(benchmark::State& bench)
{
    const std::string& directory = benchDirectory();
    for (auto _ : bench) {
        std::vector<std::string> names;
        DIR* dir = ::opendir(directory.c_str());
        if (dir == nullptr) {
            bench.SkipWithError("cannot open the bench directory");
            return;
        }
        struct stat status {};
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.' || ::fstatat(::dirfd(dir), entry->d_name, &status, 0) != 0) continue;
            if (S_ISREG(status.st_mode)) names.emplace_back(entry->d_name);
        }
        ::closedir(dir);
        std::sort(names.begin(), names.end());
        benchmark::DoNotOptimize(names.data());
    }
}
BENCHMARK(referenceReadAndSort)->Unit(benchmark::kMillisecond);

}  // namespace
