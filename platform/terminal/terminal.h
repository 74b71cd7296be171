// What the files of the terminal host share among themselves.
//
// The host is a PC seen through a terminal: the common machine (`pc`,
// platform/common/machine.h) holds the video pages and BIOS state the
// program writes; present.cpp copies the visible page to
// the terminal when the program waits; keys.cpp turns terminal input into
// BIOS key words; signals.cpp turns signals into keys or a clean exit.
// Nothing here is visible to the program, which sees only platform.h.
#pragma once

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace termhost {

// The program waits (for a key or a time): an alarm stopped before this has
// ended, and the next one rings the bell again.
void noteWait();

// ---- present.cpp
// Copies the colour page to the terminal, entering full-screen mode the first
// time. Does nothing once a console line has been queued.
void present();
// Bytes to the terminal whole (a write interrupted by a signal goes on);
// safe in a signal handler.
void writeToTerminal(const char* bytes, std::size_t count);
// Enters full-screen mode if it is not yet; false once it has been left or
// a console line was queued before it was entered.
[[nodiscard]] bool ensureFullScreen();
// The terminal changed size (SIGWINCH): read it, and redraw everything.
void noteResize();
// Whether the terminal holds the 80 x 25 screen (true before full-screen
// mode); while it does not, a notice stands in for the page.
[[nodiscard]] bool screenFits();
// After a console line: the screen is left as it is until the program ends.
void stopPresenting();
[[nodiscard]] bool inFullScreen();
// Hands the terminal to the shell for a stop; the next present comes back.
void suspendFullScreen();
// Takes the terminal back after a stop and redraws it at the next present.
void resumeFullScreen();
// Leaves full-screen mode and hands the shell a clean screen. Idempotent.
void leaveFullScreen();
// Rings the terminal bell (before full-screen mode, on standard output).
void ringBell();

// ---- keys.cpp
// Sets ncurses' input up (keypad, no waiting, the escape delay) and binds
// the key table to the terminal type; done by the first look at the
// terminal once ncurses is up.
void setupKeys();
// The decoder alone, for its tests on a terminal of their own: decodes
// what the terminal has sent into the key buffer (waiting out the escape
// delay after a lone Esc), and takes the oldest key from it.
void decodeWaitingInput();
[[nodiscard]] bool takeDecodedKey(uint16_t& word);

// ---- signals.cpp
// Saves the terminal modes and installs every handler; before anything draws.
void installSignalHandlers();
// The bytes that take a terminal out of full-screen mode, written by the
// crash handler with write(2); set when full-screen mode is entered.
void setEmergencyRestore(const char* sequence);
// Whether the signal came since the last call, for the four whose handler
// only sets a flag (SIGINT, SIGTSTP, SIGCONT, SIGWINCH); false for others.
[[nodiscard]] bool takeSignal(int signalNumber);
// Gives the terminal back to the shell and stops; returns after SIGCONT.
void stopUntilContinued();
[[nodiscard]] int terminationSignal();  // a signal that ends the program, else 0
[[nodiscard]] bool signalPending();     // any of them, without taking it
// Adds the signals whose handlers only set a flag, for a wait that keeps
// them blocked until it sleeps.
void addFlaggedSignals(sigset_t& set);
// Restores the terminal, writes the queued console lines and dies of the
// signal, so a parent sees how the program ended.
[[noreturn]] void dieOfSignal(int signalNumber);

// ---- console.cpp
// One line to a stream, each byte as its code page 437 glyph (as the screen
// shows it), then a line feed: the only way a line reaches the shell.
void writeConsoleLine(std::FILE* stream, std::string_view text);
// Writes the queued console lines to standard error (once).
void flushConsoleLines();

// ---- termtype.cpp
// Whether terminfo knows the terminal type in TERM; fills `why` when not.
[[nodiscard]] bool terminalTypeKnown(const char*& why);

}  // namespace termhost
