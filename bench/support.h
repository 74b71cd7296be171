// What the program benchmarks share: a folder for their fixtures, a source
// opened as the program opens one, and the peak resident size to report
// beside a figure.
#pragma once

#include <stdlib.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/state.h"
#include "platform/scripted/scripted.h"
#include "screen/screen.h"
#include "source/sector.h"
#include "view/mainscreen.h"

// The folder this run's fixtures are made in: a name of its own, so that
// two runs at once never share a file, made at the first use and removed
// with whatever it holds when the run ends. Empty when it cannot be made.
inline std::string benchFolder()
{
    static char folder[] = "/tmp/bexlor-bench-XXXXXX";
    static const bool made = mkdtemp(folder) != nullptr && std::atexit([] {
                                                               std::error_code ignored;
                                                               std::filesystem::remove_all(folder, ignored);
                                                           }) == 0;
    return made ? std::string(folder) : std::string();
}

// A fixture's path in the run's folder; empty when there is no folder.
inline std::string benchPath(const std::string& name)
{
    const std::string folder = benchFolder();
    return folder.empty() ? folder : folder + "/" + name;
}

// The program's state and screen as start-up leaves them, before a source.
inline void freshBenchState()
{
    state = ProgramState{};
    initScreen();
    buildColorScheme(true);
}

// A key, offered at the program's next blocking read.
inline void pressKey(uint16_t keyCode) { scripted::pushKey(scripted::wordForKeyCode(keyCode), scripted::atNextRead); }

// A fresh scripted machine with path open as the source, as after start-up.
inline bool openBenchSource(const std::string& path)
{
    scripted::reset();
    freshBenchState();
    if (dosOpen(path, OpenMode::readOnly, state.sourceFile) != ioOk) return false;
    uint64_t size = 0;
    if (dosFileSize(state.sourceFile, size) != ioOk) return false;
    state.lastSector = fileLastSector(size);
    state.sourceName = path;
    return true;
}

inline long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
