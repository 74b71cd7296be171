// The scripted clock and speaker. The clock moves only when the program
// waits, so a test's timings are exact; tones are logged on that clock.
#include "platform/scripted/machine.h"

namespace scripted {

namespace {

constexpr uint64_t dayMs = 24ull * 3600 * 1000;
// A run whose clock passes two simulated days is stuck in a wait loop.
constexpr uint64_t runawayMs = 2 * dayMs;

}  // namespace

void advanceClock(uint64_t milliseconds)
{
    Machine& m = machine();
    m.nowMs += milliseconds;
    takeSnapshots();
    if (m.nowMs > runawayMs) throw RunStopped{false, "the scripted clock ran past 48 hours"};
}

void setClock(int hour, int minute, int second, int hundredths)
{
    Machine& m = machine();
    const uint64_t target =
        ((static_cast<uint64_t>(hour) * 60 + minute) * 60 + second) * 1000 + static_cast<uint64_t>(hundredths) * 10;
    m.dayOffsetMs = (target % dayMs + dayMs - m.nowMs % dayMs) % dayMs;
}

uint64_t nowMilliseconds() { return machine().nowMs; }

uint64_t timeSlicesReleased() { return machine().timeSlicesReleased; }

std::vector<Tone> tones()
{
    const Machine& m = machine();
    std::vector<Tone> joined;
    for (std::size_t i = 0; i < m.toneLog.size(); ++i) {
        Tone tone = m.toneLog[i];
        if (m.speakerOn && i + 1 == m.toneLog.size()) tone.stopMs = m.nowMs;
        if (!joined.empty() && joined.back().frequency == tone.frequency && joined.back().stopMs == tone.startMs) {
            joined.back().stopMs = tone.stopMs;
        } else {
            joined.push_back(tone);
        }
    }
    return joined;
}

void clearTones()
{
    Machine& m = machine();
    m.toneLog.clear();
    m.speakerOn = false;
}

}  // namespace scripted

// A tone still sounding reads as stopping now (see tones()).
void speakerStart(uint16_t frequency)
{
    scripted::Machine& m = scripted::machine();
    speakerStop();
    m.toneLog.push_back(scripted::Tone{frequency, m.nowMs, m.nowMs});
    m.speakerOn = true;
}

void speakerStop()
{
    scripted::Machine& m = scripted::machine();
    if (!m.speakerOn) return;
    m.toneLog.back().stopMs = m.nowMs;
    m.speakerOn = false;
}

void delayMilliseconds(uint16_t milliseconds) { scripted::advanceClock(milliseconds); }

// Counted, and no time passes: the poll beside it is the wait's 1 ms.
void releaseTimeSlice() { ++scripted::machine().timeSlicesReleased; }

DosTime dosGetTime()
{
    const scripted::Machine& m = scripted::machine();
    const uint64_t t = (m.dayOffsetMs + m.nowMs) % (24ull * 3600 * 1000);
    return DosTime{
        .hour = static_cast<uint8_t>(t / 3'600'000),
        .minute = static_cast<uint8_t>(t / 60'000 % 60),
        .second = static_cast<uint8_t>(t / 1000 % 60),
        .hundredths = static_cast<uint8_t>(t % 1000 / 10),
    };
}
