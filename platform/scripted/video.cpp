// The scripted machine's screen as tests see it: the views of the page the
// mode shows, the snapshots of that page those views can read instead, and
// a mode set that reaches mode 7. The video calls themselves are the common
// machine's (platform/common/machine.cpp).
#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/common/cp437.h"
#include "platform/common/machine.h"
#include "platform/scripted/machine.h"

namespace scripted {

// Any mode, monochrome included, unlike the program's biosSetVideoMode.
void setVideoMode(uint8_t mode) { machineSetVideoMode(mode); }

void snapshotAt(uint64_t millisecond) { machine().snapshots.push_back(Snapshot{.atMs = millisecond}); }

void takeSnapshots()
{
    Machine& m = machine();
    for (Snapshot& snapshot : m.snapshots) {
        if (snapshot.taken || snapshot.atMs > m.nowMs) continue;
        const uint8_t* page = machineShownPage();
        std::copy(page, page + videoPageBytes, snapshot.page.begin());
        snapshot.taken = true;
    }
}

bool viewSnapshot(int index)
{
    Machine& m = machine();
    m.viewedSnapshot = -1;
    if (index < 0 || index >= static_cast<int>(m.snapshots.size())) return index < 0;
    if (!m.snapshots[static_cast<std::size_t>(index)].taken) return false;
    m.viewedSnapshot = index;
    return true;
}

// What the screen views read: the live page, or the snapshot chosen.
static const uint8_t* viewedPage()
{
    const Machine& m = machine();
    if (m.viewedSnapshot < 0) return machineShownPage();
    return m.snapshots[static_cast<std::size_t>(m.viewedSnapshot)].page.data();
}

static bool onScreen(int row, int column)
{
    return row >= 1 && row <= screenRows && column >= 1 && column <= screenColumns;
}

static int cellOffset(int row, int column) { return ((row - 1) * screenColumns + (column - 1)) * 2; }

uint8_t cellChar(int row, int column)
{
    if (!onScreen(row, column)) return 0;
    return viewedPage()[cellOffset(row, column)];
}

uint8_t cellAttr(int row, int column)
{
    if (!onScreen(row, column)) return 0;
    return viewedPage()[cellOffset(row, column) + 1];
}

std::vector<uint8_t> screenCells()
{
    const uint8_t* page = viewedPage();
    return {page, page + screenRows * screenColumns * 2};
}

std::string screenText(int row, int column, int length)
{
    std::string text;
    for (int c = column; c < column + length && onScreen(row, c); ++c) {
        text += cp437ToUtf8(cellChar(row, c));
    }
    return text;
}

std::string screenRow(int row) { return screenText(row, 1, screenColumns); }

std::string dumpScreen()
{
    std::string dump;
    const Machine& m = machine();
    if (m.viewedSnapshot >= 0) {
        dump +=
            "snapshot at " + std::to_string(m.snapshots[static_cast<std::size_t>(m.viewedSnapshot)].atMs) + " ms:\n";
    }
    for (int row = 1; row <= screenRows; ++row) {
        char label[8];
        std::snprintf(label, sizeof label, "%2d|", row);
        dump += label;
        dump += screenRow(row);
        dump += "|\n";
    }
    return dump;
}

uint8_t colorSelect() { return pc.colorSelect; }

void cursorPosition(int& row, int& column)
{
    row = pc.cursorRow + 1;
    column = pc.cursorColumn + 1;
}

uint16_t cursorShape() { return pc.cursorShape; }

}  // namespace scripted
