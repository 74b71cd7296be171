// The program's end, every way out of it: endProgram, a signal that ends
// the program, and any other exit (main registers leaveForShell to run at
// exit). Each leaves full-screen mode first and then writes the queued
// console lines to standard error, where the shell's screen keeps them:
// this file owns the end, and is the only one that writes those lines.
#include <cstdlib>

#include "platform/platform.h"
#include "platform/terminal/terminal.h"

namespace termhost {

void leaveForShell()
{
    leaveFullScreen();
    flushConsoleLines();
}

void dieOfSignal(int signalNumber)
{
    leaveFullScreen();
    restoreShellModes();
    flushConsoleLines();
    dieByDefaultAction(signalNumber);
}

}  // namespace termhost

void endProgram(int exitCode)
{
    termhost::leaveForShell();
    std::exit(exitCode);
}
