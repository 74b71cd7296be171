// The scripted machine's screen: two video pages, the mode byte, the
// cursor and the colour-select register, the views tests read, and the
// snapshots of the page those views can read instead.
#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/common/console.h"
#include "platform/common/cp437.h"
#include "platform/scripted/machine.h"

namespace scripted {

uint8_t* currentPage()
{
    Machine& m = machine();
    return m.videoMode == 7 ? m.monoPage.data() : m.colorPage.data();
}

static void blankPage(uint8_t* page)
{
    for (int offset = 0; offset < videoPageBytes; offset += 2) {
        page[offset] = ' ';
        page[offset + 1] = 0x07;
    }
}

// A mode set as the BIOS does it, monochrome included: the page of the new
// mode cleared, the cursor home, the console window the whole screen.
void setVideoMode(uint8_t mode)
{
    Machine& m = machine();
    m.videoMode = mode;
    blankPage(currentPage());
    m.cursorRow0 = 0;
    m.cursorColumn0 = 0;
    consoleReset();
}

void snapshotAt(uint64_t millisecond) { machine().snapshots.push_back(Snapshot{.atMs = millisecond}); }

void takeSnapshots()
{
    Machine& m = machine();
    for (Snapshot& snapshot : m.snapshots) {
        if (snapshot.taken || snapshot.atMs > m.nowMs) continue;
        const uint8_t* page = currentPage();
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
    if (m.viewedSnapshot < 0) return currentPage();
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

uint8_t colorSelect() { return machine().colorSelect; }

void cursorPosition(int& row, int& column)
{
    row = machine().cursorRow0 + 1;
    column = machine().cursorColumn0 + 1;
}

uint16_t cursorShape() { return machine().cursorShape; }

void resetVideo()
{
    Machine& m = machine();
    blankPage(m.colorPage.data());
    blankPage(m.monoPage.data());
}

}  // namespace scripted

// ------------------------------------------------- platform operations

uint8_t* videoPage(uint16_t segment)
{
    scripted::Machine& m = scripted::machine();
    return segment == monoSegment ? m.monoPage.data() : m.colorPage.data();
}

uint8_t biosVideoMode() { return scripted::machine().videoMode; }

void biosSetVideoMode(uint8_t mode) { scripted::setVideoMode(mode); }

void biosSetCursorPosition(uint8_t row0, uint8_t column0)
{
    scripted::machine().cursorRow0 = row0;
    scripted::machine().cursorColumn0 = column0;
}

void biosGetCursorPosition(uint8_t& row0, uint8_t& column0)
{
    row0 = scripted::machine().cursorRow0;
    column0 = scripted::machine().cursorColumn0;
}

uint16_t biosCursorShape() { return scripted::machine().cursorShape; }

void biosSetCursorShape(uint16_t shape) { scripted::machine().cursorShape = shape; }

// Off-screen positions (the BIOS would wrap) read blank cells.
CharAttr biosReadCharAttr()
{
    const scripted::Machine& m = scripted::machine();
    if (m.cursorRow0 >= screenRows || m.cursorColumn0 >= screenColumns) return CharAttr{' ', 0x07};
    const uint8_t* cell = scripted::currentPage() + (m.cursorRow0 * screenColumns + m.cursorColumn0) * 2;
    return CharAttr{cell[0], cell[1]};
}

uint8_t readColorSelect() { return scripted::machine().colorSelect; }

void writeColorSelect(uint8_t value) { scripted::machine().colorSelect = value; }
