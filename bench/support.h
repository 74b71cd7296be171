// What the program benchmarks share: a source opened as the program opens
// one, and the peak resident size to report beside a figure.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <string>

#include "core/state.h"
#include "platform/scripted/scripted.h"
#include "screen/screen.h"
#include "source/sector.h"
#include "view/mainscreen.h"

// A fresh scripted machine with path open as the source, as after start-up.
inline bool openBenchSource(const std::string& path)
{
    scripted::reset();
    state = ProgramState{};
    initScreen();
    buildColorScheme(true);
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
