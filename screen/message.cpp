// Tones, timed waits and message windows.
//
// The speaker plays one tone at a time; the alarm is repeated with no gap,
// so beep(n) sounds as one tone of n x 190 ms. The timed wait counts whole
// clock seconds as second-of-the-hour, so it carries across the hour.
#include "screen/message.h"

#include <algorithm>

#include "screen/window.h"

namespace {

constexpr int secondsPerHour = 3600;
// A message frame must fit in columns 1 to 80.
constexpr std::size_t maxMessageLength = 75;

int secondOfHour()
{
    DosTime now = dosGetTime();
    return now.minute * 60 + now.second;
}

}  // namespace

void tone(uint16_t frequency, uint16_t milliseconds)
{
    speakerStart(frequency);
    delayMilliseconds(milliseconds);
    speakerStop();
}

void beep(int16_t count)
{
    for (int i = 0; i < count; ++i) {
        tone(beepFrequency, beepMilliseconds);
    }
}

void click() { tone(clickFrequency, clickMilliseconds); }

// A key already waiting is taken in but does not end the wait; the next
// key does. The elapsed count wraps at the hour, so a wait of an hour or
// more could never end: it is held just below. Between its polls the wait
// says that it is idle, so the host may give the processor up.
void waitForKey(int16_t seconds)
{
    const int limit = std::min<int>(seconds, secondsPerHour - 1);
    const int start = secondOfHour();
    if (biosKeyWaiting()) {
        state.lastKey = readKey();
    }
    for (;;) {
        int elapsed = (secondOfHour() - start + secondsPerHour) % secondsPerHour;
        if (biosKeyWaiting() || elapsed >= limit) {
            break;
        }
        releaseTimeSlice();
    }
    if (biosKeyWaiting()) {
        state.lastKey = readKey();
    }
}

// The frame is drawn and the tones sound before the text appears; the key
// that ended the wait is left in state.lastKey.
namespace {

// The message window of every message, its text centred on row 12.
void openMessage(std::string_view text, Attribute frameAttribute, Attribute textAttribute, int16_t beepCount)
{
    text = text.substr(0, maxMessageLength);
    const int length = static_cast<int>(text.size());
    openWindow(10, 38 - length / 2, 4, length + 4, frameAttribute, frameDoubleHorizontal, "", 0, true, true);
    if (beepCount > 0) {
        beep(beepCount);
    }
    writeText(12, 40 - length / 2, textAttribute, text);
}

}  // namespace

void showMessage(std::string_view text, Attribute frameAttribute, Attribute textAttribute, int16_t waitSeconds,
                 int16_t beepCount)
{
    openMessage(text, frameAttribute, textAttribute, beepCount);
    showCursor(false);
    if (waitSeconds > 0) {
        waitForKey(waitSeconds);
    }
    showCursor(true);
    closeWindow();
}

void showNotice(std::string_view text)
{
    // A notice keeps within the 70 columns of the windows that give it.
    openMessage(text.substr(0, 64), state.colorScheme[colorDialog], state.colorScheme[colorFileName], 0);
    static_cast<void>(readKey());
    closeWindow();
}

void showError(std::string_view text)
{
    showMessage(text, state.colorScheme[colorEvenBytes], state.colorScheme[colorOddBytes], 3, 3);
}
