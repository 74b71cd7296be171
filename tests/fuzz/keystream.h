// Keys for the targets on the scripted host: one byte a key. 00h-7Fh is the
// character typed on the US keyboard; 80h-FFh an extended key, an Alt
// chord, Ctrl-Break, Enter, Esc or Backspace, and past those a code page
// character above 7Fh (scan code 0).
#pragma once

#include <cstdint>
#include <iterator>
#include <string>

#include "platform/scripted/scripted.h"
#include "tests/fuzz/fuzzing.h"

namespace fuzzing {

// The extended half of the key bytes, from 80h on; what the list does not
// fill stands for code page characters (80h-FFh, scan code 0).
// clang-format off
inline constexpr uint16_t extendedWords[] = {
    0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00, 0x4000, 0x4100, 0x4200, 0x4300, 0x4400,  // F1-F10
    0x5400, 0x5500, 0x5600, 0x5700, 0x5800, 0x5900, 0x5A00, 0x5B00, 0x5C00, 0x5D00,  // Shift-F1-F10
    0x4700, 0x4800, 0x4900, 0x4B00, 0x4D00, 0x4F00, 0x5000, 0x5100, 0x5200, 0x5300,  // Home ... Del
    0x0F00,                                                                          // Shift-Tab
    0x1500, 0x1E00, 0x1800, 0x1900, 0x1400,                                          // Alt-Y A O P T
    0x0000,                                                                          // Ctrl-Break
    0x1C0D, 0x011B, 0x0E08,                                                          // Enter Esc Backspace
};
// clang-format on

inline uint16_t keyWordOf(uint8_t byte)
{
    if (byte < 0x80) return scripted::wordForKeyCode(byte);
    const std::size_t index = byte - 0x80u;
    if (index < std::size(extendedWords)) return extendedWords[index];
    return scripted::wordForKeyCode(static_cast<uint16_t>(0x80 + (index - std::size(extendedWords))));
}

// A broken invariant of a run on the scripted host, with its screen.
[[noreturn]] inline void failRun(const std::string& what) { fail(what, scripted::dumpScreen()); }

inline void check(bool holds, const std::string& what)
{
    if (!holds) failRun(what);
}

}  // namespace fuzzing
