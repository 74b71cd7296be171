// The terminal host's speaker and clock: the alarm rings the terminal
// bell, and the time of day is the local time. This file owns the
// speaker's state (which a wait, in keys.cpp, notes); the video and BIOS
// calls are the common machine's (platform/common/machine.cpp), and every
// wait is keys.cpp's.
#include <ctime>

#include "platform/platform.h"
#include "platform/terminal/terminal.h"

// ------------------------------------------------------ speaker, clock

namespace {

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

// A system call, and no pause: a loop that reads the clock pays only for
// the reading.
DosTime dosGetTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return DosTime{static_cast<uint8_t>(local.tm_hour), static_cast<uint8_t>(local.tm_min),
                   static_cast<uint8_t>(local.tm_sec), static_cast<uint8_t>(now.tv_nsec / 10000000)};
}

uint8_t dosMajorVersion() { return 3; }
