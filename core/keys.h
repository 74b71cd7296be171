// Key codes: the character code 1 to 255 of an ordinary key, 256 + the
// scan code of a key the keyboard reports with character code 0.
// Ctrl-Break is 0 and Ctrl-C is 3; neither ends the program by itself.
#pragma once

#include <cstdint>

using KeyCode = uint16_t;

inline constexpr KeyCode keyCtrlBreak = 0;
inline constexpr KeyCode keyCtrlC = 3;
inline constexpr KeyCode keyCtrlE = 5;
inline constexpr KeyCode keyCtrlF = 6;
inline constexpr KeyCode keyBackspace = 8;
inline constexpr KeyCode keyTab = 9;
inline constexpr KeyCode keyEnter = 13;
inline constexpr KeyCode keyCtrlR = 18;
inline constexpr KeyCode keyCtrlW = 23;
inline constexpr KeyCode keyCtrlZ = 26;
inline constexpr KeyCode keyEsc = 27;
inline constexpr KeyCode keyShiftTab = 0x10F;
inline constexpr KeyCode keyF1 = 0x13B;
inline constexpr KeyCode keyF2 = 0x13C;
inline constexpr KeyCode keyF3 = 0x13D;
inline constexpr KeyCode keyF4 = 0x13E;
inline constexpr KeyCode keyF5 = 0x13F;
inline constexpr KeyCode keyF6 = 0x140;
inline constexpr KeyCode keyF7 = 0x141;
inline constexpr KeyCode keyF8 = 0x142;
inline constexpr KeyCode keyF9 = 0x143;
inline constexpr KeyCode keyF10 = 0x144;
inline constexpr KeyCode keyHome = 0x147;
inline constexpr KeyCode keyUp = 0x148;
inline constexpr KeyCode keyPgUp = 0x149;
inline constexpr KeyCode keyLeft = 0x14B;
inline constexpr KeyCode keyRight = 0x14D;
inline constexpr KeyCode keyEnd = 0x14F;
inline constexpr KeyCode keyDown = 0x150;
inline constexpr KeyCode keyPgDn = 0x151;
inline constexpr KeyCode keyIns = 0x152;
inline constexpr KeyCode keyDel = 0x153;
inline constexpr KeyCode keyShiftF4 = 0x157;
inline constexpr KeyCode keyShiftF7 = 0x15A;
inline constexpr KeyCode keyShiftF8 = 0x15B;

// Scan codes of the keys a question reads by key rather than by character,
// so that Ctrl or Alt with the letter answers too.
inline constexpr uint16_t scanEsc = 0x01;
inline constexpr uint16_t scanT = 0x14;
inline constexpr uint16_t scanY = 0x15;
inline constexpr uint16_t scanO = 0x18;
inline constexpr uint16_t scanP = 0x19;
inline constexpr uint16_t scanA = 0x1E;
