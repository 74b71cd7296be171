// What the files of the terminal host share among themselves.
//
// The host is a PC seen through a terminal: the common machine (`pc`,
// platform/common/machine.h) holds the video pages and BIOS state the
// program writes. Each file owns one thing, and calls only the files
// listed before it here:
//   signals.cpp   the signal handlers and their flags, the shell's terminal
//                 modes and the restore after a crash;
//   console.cpp   the console lines, kept until the end writes them;
//   termtype.cpp  whether terminfo knows the terminal type;
//   frame.cpp     the bytes of a frame, from the terminal's strings (frame.h);
//   present.cpp   full-screen mode, and the frames that show the page;
//   machine.cpp   the speaker and the clock;
//   end.cpp       the program's end, every way out of it;
//   keys.cpp      terminal input and every wait, where signals are served;
//   main.cpp      the command line and the start.
// Nothing here is visible to the program, which sees only platform.h.
#pragma once

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace termhost {

// ---- signals.cpp
// Saves the terminal modes and installs every handler; before anything draws.
void installSignalHandlers();
// The bytes that take a terminal out of full-screen mode, written by the
// crash handler with write(2); set when full-screen mode is entered.
void setEmergencyRestore(const char* sequence);
// Whether the signal came since the last call, for the four whose handler
// only sets a flag (SIGINT, SIGTSTP, SIGCONT, SIGWINCH); false for others.
[[nodiscard]] bool takeSignal(int signalNumber);
[[nodiscard]] int terminationSignal();  // a signal that ends the program, else 0
[[nodiscard]] bool signalPending();     // any of them, without taking it
// Adds the signals whose handlers only set a flag, for a wait that keeps
// them blocked until it sleeps.
void addFlaggedSignals(sigset_t& set);
// Puts back the terminal modes the shell had at the start.
void restoreShellModes();
// Stops, with the shell's modes back; returns after SIGCONT. The screen is
// given back first (suspendFullScreen).
void stopUntilContinued();
// Dies of the signal, by its default action, as a parent should see it.
[[noreturn]] void dieByDefaultAction(int signalNumber);
// Bytes to the terminal whole (a write interrupted by a signal goes on);
// safe in a signal handler.
void writeToTerminal(const char* bytes, std::size_t count);

// ---- console.cpp
// One line to a stream, each byte as its code page 437 glyph (as the screen
// shows it), then a line feed: the only way a line reaches the shell.
void writeConsoleLine(std::FILE* stream, std::string_view text);
// Whether the program has queued a console line: nothing is presented then.
[[nodiscard]] bool consoleLinesQueued();
// Writes the queued console lines to standard error (once).
void flushConsoleLines();

// ---- termtype.cpp
// Whether terminfo knows the terminal type in TERM; fills `why` when not.
[[nodiscard]] bool terminalTypeKnown(const char*& why);

// ---- present.cpp
// Copies the colour page to the terminal, entering full-screen mode the first
// time. Does nothing once a console line has been queued.
void present();
// Enters full-screen mode if it is not yet; false once it has been left or
// a console line was queued before it was entered.
[[nodiscard]] bool ensureFullScreen();
// The terminal changed size (SIGWINCH): read it, and redraw everything.
void noteResize();
// Whether the terminal shows the 80 x 25 screen, whole or with its top row
// folded away at 24 rows (true before full-screen mode); while it does not,
// a notice stands in for the page.
[[nodiscard]] bool screenFits();
[[nodiscard]] bool inFullScreen();
// Hands the terminal to the shell for a stop; the next present comes back.
void suspendFullScreen();
// Takes the terminal back after a stop and redraws it at the next present.
void resumeFullScreen();
// Leaves full-screen mode and hands the shell a clean screen. Idempotent.
void leaveFullScreen();
// Rings the terminal bell (before full-screen mode, on standard output).
void ringBell();

// ---- machine.cpp
// The program waits (for a key or a time): an alarm stopped before this has
// ended, and the next one rings the bell again.
void noteWait();

// ---- end.cpp
// Leaves full-screen mode and writes the queued console lines: the end of
// every way out (main runs it at exit too). Idempotent.
void leaveForShell();
// The same, with the shell's modes back, and then dies of the signal, so a
// parent sees how the program ended.
[[noreturn]] void dieOfSignal(int signalNumber);

// ---- keys.cpp
// Binds the key table to the terminal type (ncurses' keypad mode on) and
// reads the terminal's input from inputFd; done on standard input by the
// first look at the terminal once ncurses is up.
void setupKeys(int inputFd);
// The decoder alone, for its tests on a terminal of their own: decodes
// what the terminal has sent into the key buffer (waiting out the escape
// delay after a lone Esc), and takes the oldest key from it.
void decodeWaitingInput();
[[nodiscard]] bool takeDecodedKey(uint16_t& word);
// Whether a read found the terminal gone (the next look at the signals
// ends the program as SIGHUP does).
[[nodiscard]] bool terminalHungUp();

}  // namespace termhost
