// The PC the program believes it runs on: two text pages, the BIOS video
// state, the colour-select register, the speaker and the clock.
//
// The terminal host is a colour adapter, so the mode byte is never 7 and the
// page shown is always the one at B800h; the B000h page is kept so that code
// writing to it touches real memory.
#include <ctime>

#include "platform/common/console.h"
#include "platform/platform.h"
#include "platform/terminal/terminal.h"

namespace termhost {

Machine machine;

void clearPage(std::array<uint8_t, videoPageBytes>& page)
{
    for (std::size_t i = 0; i < page.size(); i += 2) {
        page[i] = 0x20;
        page[i + 1] = 0x07;
    }
}

}  // namespace termhost

using termhost::machine;

// ---------------------------------------------------------------- video

uint8_t* videoPage(uint16_t segment)
{
    if (segment == monoSegment) return machine.monoPage.data();
    return machine.colorPage.data();
}

uint8_t biosVideoMode() { return machine.videoMode; }

// Only the colour text modes exist here; a request for another is ignored.
void biosSetVideoMode(uint8_t mode)
{
    if (mode != 2 && mode != 3) return;
    machine.videoMode = mode;
    termhost::clearPage(machine.colorPage);
    machine.cursorRow = 0;
    machine.cursorColumn = 0;
    consoleReset();
}

void biosSetCursorPosition(uint8_t row0, uint8_t column0)
{
    machine.cursorRow = row0;
    machine.cursorColumn = column0;
}

void biosGetCursorPosition(uint8_t& row0, uint8_t& column0)
{
    row0 = machine.cursorRow;
    column0 = machine.cursorColumn;
}

uint16_t biosCursorShape() { return machine.cursorShape; }
void biosSetCursorShape(uint16_t shape) { machine.cursorShape = shape; }

// A cursor parked off the screen reads the nearest cell rather than memory
// past the page.
CharAttr biosReadCharAttr()
{
    int row = machine.cursorRow < screenRows ? machine.cursorRow : screenRows - 1;
    int column = machine.cursorColumn < screenColumns ? machine.cursorColumn : screenColumns - 1;
    std::size_t offset = static_cast<std::size_t>(row * screenColumns + column) * 2;
    return CharAttr{machine.colorPage[offset], machine.colorPage[offset + 1]};
}

uint8_t readColorSelect() { return machine.colorSelect; }
void writeColorSelect(uint8_t value) { machine.colorSelect = value; }

// ------------------------------------------------------ speaker, clock

namespace {

constexpr uint16_t alarmFrequency = 975;

// The alarm is repeated with no gap, so a speaker sounds n beeps as one
// tone: stopped and started again before any time passes, it goes on.
struct Speaker {
    bool alarmOn = false;
    bool alarmJustStopped = false;
};
Speaker speaker;

}  // namespace

// A terminal has no speaker: the alarm rings the bell once when it starts,
// the rest are silent. What the alarm is about is shown first.
void speakerStart(uint16_t frequency)
{
    const bool alarm = frequency == alarmFrequency;
    if (alarm && !speaker.alarmOn && !speaker.alarmJustStopped) {
        termhost::present();
        termhost::ringBell();
    }
    speaker.alarmOn = alarm;
    speaker.alarmJustStopped = false;
}

void speakerStop()
{
    speaker.alarmJustStopped = speaker.alarmOn;
    speaker.alarmOn = false;
}

namespace termhost {
void noteWait() { speaker.alarmJustStopped = false; }
}  // namespace termhost

// The program's screen is shown before the pause, and keys typed during it
// are kept for later.
void delayMilliseconds(uint16_t milliseconds)
{
    termhost::present();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t deadline = now.tv_sec * 1000LL + now.tv_nsec / 1000000 + milliseconds;
    for (;;) {
        clock_gettime(CLOCK_MONOTONIC, &now);
        const int64_t left = deadline - (now.tv_sec * 1000LL + now.tv_nsec / 1000000);
        if (left <= 0) return;
        termhost::waitForInput(static_cast<int>(left));
    }
}

// A system call, and no pause: a loop that reads the clock pays only for
// the reading. The poll that follows a reading pauses instead (keys.cpp).
DosTime dosGetTime()
{
    termhost::noteClockRead();
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return DosTime{static_cast<uint8_t>(local.tm_hour), static_cast<uint8_t>(local.tm_min),
                   static_cast<uint8_t>(local.tm_sec), static_cast<uint8_t>(now.tv_nsec / 10000000)};
}

uint8_t dosMajorVersion() { return 3; }
