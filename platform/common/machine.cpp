// The video and BIOS calls of platform.h over the one machine record,
// the same for both hosts.
//
// Every call here is memory only. The terminal host is a colour adapter:
// the program can set only the colour text modes, so its mode byte is never
// 7 and the page it shows is always the one at B800h; the B000h page is
// kept so that code writing to it touches real memory.
#include "platform/common/machine.h"

#include "platform/common/console.h"

PcMachine pc;

static VideoPage& shownPage() { return pc.videoMode == 7 ? pc.monoPage : pc.colorPage; }

uint8_t* machineShownPage() { return shownPage().data(); }

void machineSetVideoMode(uint8_t mode)
{
    pc.videoMode = mode;
    shownPage() = blankPage();
    pc.cursorRow = 0;
    pc.cursorColumn = 0;
    consoleReset();
}

void machineReset() { pc = PcMachine{}; }

// ---------------------------------------------------------------- video

uint8_t* videoPage(uint16_t segment) { return segment == monoSegment ? pc.monoPage.data() : pc.colorPage.data(); }

uint8_t biosVideoMode() { return pc.videoMode; }

// Only the colour text modes exist for the program; a request for another
// is ignored.
void biosSetVideoMode(uint8_t mode)
{
    if (mode != 2 && mode != 3) return;
    machineSetVideoMode(mode);
}

void biosSetCursorPosition(uint8_t row0, uint8_t column0)
{
    pc.cursorRow = row0;
    pc.cursorColumn = column0;
}

void biosGetCursorPosition(uint8_t& row0, uint8_t& column0)
{
    row0 = pc.cursorRow;
    column0 = pc.cursorColumn;
}

uint16_t biosCursorShape() { return pc.cursorShape; }

void biosSetCursorShape(uint16_t shape) { pc.cursorShape = shape; }

// A cursor parked off the screen reads a blank cell, never memory past the
// page.
CharAttr biosReadCharAttr()
{
    if (pc.cursorRow >= screenRows || pc.cursorColumn >= screenColumns) return CharAttr{' ', 0x07};
    const uint8_t* cell = machineShownPage() + (pc.cursorRow * screenColumns + pc.cursorColumn) * 2;
    return CharAttr{cell[0], cell[1]};
}

uint8_t readColorSelect() { return pc.colorSelect; }

void writeColorSelect(uint8_t value) { pc.colorSelect = value; }
