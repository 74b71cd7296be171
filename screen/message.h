// Tones, timed waits and message windows.
#pragma once

#include <string_view>

#include "platform/platform.h"
#include "screen/screen.h"

// A tone of the speaker for milliseconds.
void tone(uint16_t frequency, uint16_t milliseconds);
void beep(int16_t count);
void click();
// Returns on a key or after `seconds` whole clock seconds; a key read goes into state.lastKey.
void waitForKey(int16_t seconds);
void showMessage(std::string_view text, Attribute frameAttribute, Attribute textAttribute, int16_t waitSeconds,
                 int16_t beepCount);
// A notice in the dialog colours that stays until a key, which it takes.
void showNotice(std::string_view text);
// A refusal or a failure: the message in the error colours, three beeps,
// until a key or three seconds.
void showError(std::string_view text);

// --------------------------------------------------------------- for tests
// Used outside message.cpp by the tests only.

// The tones of beep and click.
inline constexpr uint16_t beepFrequency = alarmFrequency;
inline constexpr uint16_t beepMilliseconds = 190;
inline constexpr uint16_t clickFrequency = 1000;
inline constexpr uint16_t clickMilliseconds = 10;
