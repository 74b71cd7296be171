// The scripted host: the machine the program tests run on.
//
// An in-memory screen that tests read, keys fed from a script, a clock
// that moves only when the program waits (a blocking key read, a timed
// delay, a poll for a waiting key), a log of tones, drives mapped to test
// images, and failures injected into any file or drive operation. Ending
// the program is observable: `runProgram` returns its exit code.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace scripted {

// A fresh machine: 80 x 25 colour page of blanks in 07h, mode 3, cursor
// shape 0607h, clock at 12:00:00.00, DOS 3, no keys, no drives, no faults,
// no command line, program file name "/bexlor".
void reset();

// ---- keys. A key word is scan code << 8 | character code.
// Queued keys become "waiting" once the clock reaches their time.
void pushKey(uint16_t biosWord, uint64_t atMillisecond = 0);
void pushKeys(const std::vector<uint16_t>& biosWords);
// The BIOS word for a KeyCode as the program reads it (the US keyboard's
// scan code for a character; 0 for Ctrl-Break).
[[nodiscard]] uint16_t wordForKeyCode(uint16_t keyCode);
// Types text (each byte a key) through wordForKeyCode.
void typeText(std::string_view text);
[[nodiscard]] std::size_t keysLeft();

// ---- screen
[[nodiscard]] std::string screenRow(int row);           // row 1..25 as UTF-8 through code page 437
[[nodiscard]] std::string screenText(int row, int column, int length);
[[nodiscard]] uint8_t cellChar(int row, int column);
[[nodiscard]] uint8_t cellAttr(int row, int column);
[[nodiscard]] std::string dumpScreen();                 // all 25 rows, for failure messages
void setVideoMode(uint8_t mode);                        // 7 puts the machine in monochrome
[[nodiscard]] uint8_t colorSelect();
void cursorPosition(int& row, int& column);             // 1-based
[[nodiscard]] uint16_t cursorShape();

// ---- clock and tones
void setClock(int hour, int minute, int second, int hundredths);
[[nodiscard]] uint64_t nowMilliseconds();               // since reset
struct Tone {
    uint16_t frequency = 0;
    uint64_t startMs = 0;
    uint64_t stopMs = 0;
};
// Tones with no gap between them (stop == next start, same frequency)
// are joined into one.
[[nodiscard]] std::vector<Tone> tones();
void clearTones();

// ---- environment
void setDosVersion(uint8_t major);
void setCommandLine(const std::vector<std::string>& parameters);
void setProgramFile(const std::string& path);
void setCurrentDirectory(const std::string& path);     // chdir for the process
[[nodiscard]] std::vector<std::string> consoleLines();

// ---- drives and faults
void mapDrive(char letter, const std::string& path);
// Makes the nth call (1-based, counted from now) of the named operation
// fail with errnoValue. Operations: "open", "create", "seek", "read",
// "write", "sync", "size", "close", "stat", "findfirst", "findnext",
// "diskread", "diskwrite", "any" (every file and drive call counts).
void failCall(const std::string& operation, int nth, int errnoValue);
// The number of seam calls of an operation since reset ("any" for all).
[[nodiscard]] int callCount(const std::string& operation);
void clearFaults();

// ---- running
struct RunResult {
    bool ended = false;     // the program called endProgram
    int exitCode = -1;
    bool keysRanDry = false;
    std::string failure;    // why the run stopped, when it did not end
};
// Runs programMain until it ends; a key script that runs dry stops the run.
RunResult runProgram();
// Runs any piece of program code the same way (for screen-layer tests).
RunResult runCode(const std::function<void()>& body);

}  // namespace scripted
