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
