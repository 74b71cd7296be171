// The scripted host: the machine the program tests run on.
//
// An in-memory screen that tests read (live, or as snapshots taken while
// the program waited), keys fed from a script, a clock that moves only
// when the program waits (a blocking key read, a timed delay, a poll for a
// waiting key), a log of tones, drives mapped to test images, and failures
// injected into any file or drive operation. Ending the program is
// observable: `runProgram` returns its exit code.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace scripted {

// A fresh machine: 80 x 25 colour page of blanks in 07h, mode 3, cursor
// shape 0607h, clock at 12:00:00.00, DOS 3, no keys, no drives, no faults,
// no command line, program file name "/bexlor", and no file left open by
// an earlier run (every descriptor the seam opened is closed).
void reset();
// Opens for writing look for loop devices bound to the file, as the shipped
// program does; off after reset, so that devices other tests attach never
// change what a sweep counts.
void watchLoopDevices();

// ---- keys. A key word is scan code << 8 | character code.
// Queued keys become "waiting" once the clock (milliseconds since reset)
// reaches their time. A poll that finds no key waiting is a 1 ms wait; a
// blocking read moves the clock to the next key's time; a blocking read
// with the script empty stops the run ("key script ran dry").
// A key queued atNextRead is never seen by a poll: the next blocking read
// takes it at once, whatever waits came before. That is a user who types
// each key when the program asks for one.
inline constexpr uint64_t atNextRead = UINT64_MAX;
void pushKey(uint16_t biosWord, uint64_t atMillisecond = 0);
void pushKeys(const std::vector<uint16_t>& biosWords);
// The BIOS word for a KeyCode as the program reads it (the US keyboard's
// scan code for a character, the letter's for a Ctrl-letter, scan 0 for
// codes 128-255, (code - 256) << 8 for extended keys; 0 for Ctrl-Break).
[[nodiscard]] uint16_t wordForKeyCode(uint16_t keyCode);
[[nodiscard]] std::size_t keysLeft();
// Calls watcher with each key word as the program reads it, before the
// read returns: the screen is then the one the key answers. None after reset.
void watchKeys(std::function<void(uint16_t word)> watcher);

// ---- screen
[[nodiscard]] std::string screenRow(int row);  // row 1..25 as UTF-8 through code page 437
[[nodiscard]] std::string screenText(int row, int column, int length);
[[nodiscard]] uint8_t cellChar(int row, int column);
[[nodiscard]] uint8_t cellAttr(int row, int column);
[[nodiscard]] std::string dumpScreen();  // all 25 rows, for failure messages
// Every cell of the shown page, character then attribute, row by row: two
// screens compared whole.
[[nodiscard]] std::vector<uint8_t> screenCells();
// Screens that stood only during a wait: a message window opens, waits and
// closes within one call, so its text is gone when the run returns.
// snapshotAt arms a copy of the shown page, taken the first time a wait
// brings the clock to that millisecond or past it (the page does not change
// during a wait, so the copy is what stood there). It may be armed more
// than once. viewSnapshot(n) makes the screen views above read the nth
// snapshot armed (0-based) until viewSnapshot(-1) puts back the live page;
// it is false, and the views stay live, when that snapshot was not taken.
void snapshotAt(uint64_t millisecond);
[[nodiscard]] bool viewSnapshot(int index);
// A mode set, 7 included: that mode's page blanked, cursor home, console reset.
void setVideoMode(uint8_t mode);
[[nodiscard]] uint8_t colorSelect();
void cursorPosition(int& row, int& column);  // 1-based
[[nodiscard]] uint16_t cursorShape();

// ---- clock and tones. The clock moves only in waits; a run whose clock
// passes 48 hours, or that polls for a key 20 million times in a row, stops.
// setClock sets the time of day (it wraps at midnight).
void setClock(int hour, int minute, int second, int hundredths);
[[nodiscard]] uint64_t nowMilliseconds();  // since reset
// How often the program said it was idle (releaseTimeSlice) since reset:
// a timed wait does between its polls, a scan never does.
[[nodiscard]] uint64_t timeSlicesReleased();
struct Tone {
    uint16_t frequency = 0;
    uint64_t startMs = 0;
    uint64_t stopMs = 0;
};
// Tones with no gap between them (stop == next start, same frequency)
// are joined into one; a tone still sounding reads as stopping now.
[[nodiscard]] std::vector<Tone> tones();
void clearTones();

// ---- environment
void setDosVersion(uint8_t major);
void setCommandLine(const std::vector<std::string>& parameters);
// What the host options ask of the start (-R, -s, -o); none by default.
void setStartRequest(const StartRequest& request);
void setProgramFile(const std::string& path);
// Runs the program as installed, with its settings in that user's file
// (empty: no home folder known); reset runs it as a build again.
void installProgram(const std::string& userSettingsFile);
void setCurrentDirectory(const std::string& path);  // chdir; reset goes back to the start directory
[[nodiscard]] std::vector<std::string> consoleLines();

// ---- drives and faults
// Maps a drive letter to an image: 0, or the DOS result code of the failure.
[[nodiscard]] uint16_t mapDrive(char letter, const std::string& path);
// Makes the nth call (1-based, counted from now) of the named operation
// fail with errnoValue. The operations, and what each covers, are those of
// seamOperations (platform/common/posix.h); "any" makes every file and
// drive call count. A name not among them stops the test at once: a fault
// that could never fire would end a sweep as if it had covered every call.
// A failed call has no effect on the system (a failed close still gives up
// its descriptor, as Linux does). EINTR is a call interrupted by a signal.
void failCall(const std::string& operation, int nth, int errnoValue);
// failCall's errnoValue for a short transfer: that read or write ("read",
// "write", "diskread", "diskwrite") moves only half the bytes asked for,
// without an error; any other call runs as usual.
inline constexpr int shortTransfer = -1;
// Runs action just before the nth call (1-based, counted from now) of the
// named operation (one of seamOperations, not "any"), which then runs as
// usual. The action works outside the seam: it changes a file behind the
// program's back, as another writer or a medium that does not keep what it
// was given would.
void beforeCall(const std::string& operation, int nth, std::function<void()> action);
// The number of seam calls of an operation since reset ("any" for all).
[[nodiscard]] int callCount(const std::string& operation);
// Faults asked for that have not fired yet (a fault sweep stops at none).
[[nodiscard]] std::size_t pendingFaults();
// Drops the faults and the actions that have not fired yet.
void clearFaults();

// Keeps the program's files inside folder (an absolute path with no
// symbolic link in it): a seam call that would open, create, rename, link
// or remove a name anywhere else fails with EACCES. For a run whose keys
// type names at random; off after reset. Listing a directory and looking at
// a name stay free.
void confineFiles(const std::string& folder);
// The changes confineFiles let through since, in order: the seam
// operation ("open" and "create" for an open for writing) and the file,
// resolved as the guard judged it.
struct WriteTarget {
    std::string operation;
    std::string file;
};
[[nodiscard]] std::vector<WriteTarget> writeTargets();

// ---- running
struct RunResult {
    bool ended = false;  // the program called endProgram
    int exitCode = -1;
    bool returned = false;  // the code returned without ending the program
    bool keysRanDry = false;
    std::string failure;  // why the run stopped, with the screen, when it was stopped
};
// Runs programMain until it ends; a key script that runs dry stops the run.
// The stop unwinds program code by a host exception: program code in the
// way must not be noexcept.
RunResult runProgram();
// Runs any piece of program code the same way (for screen-layer tests).
RunResult runCode(const std::function<void()>& body);

}  // namespace scripted
