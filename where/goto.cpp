// Ctrl-F, "Go to a file": a path in the file system of the sector shown
// (or in the first one found; "2:/etc/fstab" picks partition 2's), then
// the file's first sector and a list of its runs, paged with PgUp and PgDn;
// Enter on a run goes to its first sector.
#include <algorithm>
#include <cctype>

#include "core/names.h"
#include "core/state.h"
#include "screen/input.h"
#include "screen/message.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "view/display.h"
#include "view/mainscreen.h"
#include "where/index.h"
#include "where/where.h"

namespace {

constexpr int listTop = 5;
constexpr int listRows = 12;
constexpr int listColumn = 10;
constexpr int listWidth = 60;

// The path typed last, offered again.
std::string typedPath;

// The file system a leading "N:" names, or the one of the sector shown,
// or the first; the path without the number.
int chosenFileSystem(std::string& path)
{
    const SourceLayout& layout = sourceLayout();
    const std::size_t colon = path.find(':');
    if (colon != std::string::npos && colon > 0 &&
        std::all_of(path.begin(), path.begin() + static_cast<long>(colon), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
        const int partition = std::atoi(path.substr(0, colon).c_str());
        path.erase(0, colon + 1);
        for (std::size_t i = 0; i < layout.fileSystems.size(); ++i) {
            if (layout.fileSystems[i].partition == partition) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    const int here = fileSystemOfSector(state.currentSector);
    return here >= 0 || layout.fileSystems.empty() ? here : 0;
}

bool askPath(std::string& path)
{
    openWindow(10, 8, 4, 64, state.colorScheme[colorDialog], frameDoubleHorizontal, "Go to a file",
               state.colorScheme[colorDialog], true, true);
    writeText(12, 10, state.colorScheme[colorDialog], "File: ");
    KeyCode exitKey = 0;
    inputName(12, 16, 53, state.colorScheme[colorFileName], typedPath, exitKey);
    closeWindow();
    path = typedPath;
    return exitKey != keyEsc && !path.empty();
}

// A run past the last sector the source offers (a drive reaches only its
// first 65536) is said so, never shown as another sector.
void goToSector(int64_t sector)
{
    if (sector < 0 || sector > state.lastSector) {
        showNotice("Sector " + formatOffsetText(sector) + " lies past the last sector of the source.");
        return;
    }
    state.currentSector = sector;
    readCurrentSector();
    showSector();
}

std::string column(std::string text, std::size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string runLine(const IndexRun& run)
{
    return column(formatOffsetText(run.firstSector), 16) + column(formatOffsetText(run.sectorCount), 12) +
           column(formatOffsetText(static_cast<int64_t>(run.fileOffset)), 20);
}

void drawRuns(const std::vector<IndexRun>& runs, std::size_t first, std::size_t chosen)
{
    for (int i = 0; i < listRows; ++i) {
        const auto row = static_cast<uint8_t>(listTop + 3 + i);
        const std::size_t at = first + static_cast<std::size_t>(i);
        const Attribute attribute =
            at == chosen ? state.colorScheme[colorEditCursor] : state.colorScheme[colorDialog];
        fillBox(row, listColumn + 2, 1, listWidth - 3, state.colorScheme[colorDialog], ' ');
        if (at < runs.size()) {
            writeText(row, listColumn + 4, attribute, runLine(runs[at]));
        }
    }
}

// The list of runs; Enter goes to the chosen one's first sector, Esc leaves.
void listRuns(const std::string& path, const std::vector<IndexRun>& runs)
{
    openWindow(listTop, listColumn, listRows + 4, listWidth, state.colorScheme[colorDialog], frameDoubleHorizontal,
               "Runs of " + fitNameEnd(path, 40), state.colorScheme[colorDialog], true, false);
    writeText(listTop + 2, listColumn + 4, state.colorScheme[colorDialog],
              "    First sector       Count      Offset in file");
    std::size_t chosen = 0;
    for (;;) {
        const std::size_t first = chosen / listRows * listRows;
        drawRuns(runs, first, chosen);
        const KeyCode key = readKey();
        if (key == keyEnter) {
            closeWindow();
            goToSector(runs[chosen].firstSector);
            return;
        }
        if (key == keyEsc) {
            break;
        }
        const std::size_t last = runs.size() - 1;
        if (key == keyDown || key == keyUp) {
            chosen = key == keyDown ? std::min(chosen + 1, last) : (chosen == 0 ? 0 : chosen - 1);
        } else if (key == keyPgDn || key == keyPgUp) {
            chosen = key == keyPgDn ? std::min(chosen + listRows, last) : (chosen < listRows ? 0 : chosen - listRows);
        }
    }
    closeWindow();
}

}  // namespace

void goToFile()
{
    std::string path;
    if (!ensureSourceMap() || !askPath(path)) {
        return;
    }
    const int fileSystem = chosenFileSystem(path);
    if (fileSystem < 0) {
        showNotice(noLayoutMessage);
        return;
    }
    std::string failure;
    if (!ensureIndex(fileSystem, failure)) {
        showNotice("Files not mapped: " + failure);
        return;
    }
    if (!path.starts_with('/')) {
        path.insert(0, "/");
    }
    const IndexedFile* file = fileByPath(fileSystem, path);
    if (file == nullptr) {
        showNotice("No such file: " + fitNameEnd(path, 50));
        return;
    }
    const std::vector<IndexRun> runs = runsOfFile(fileSystem, *file);
    if (runs.empty()) {
        showNotice(fitNameEnd(file->path, 14) + " has no sectors of its own (resident, inline or empty).");
        return;
    }
    goToSector(runs.front().firstSector);
    listRuns(file->path, runs);
}
