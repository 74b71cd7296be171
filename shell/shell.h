// Start-up, the Read-mode command loop and shut-down.
//
// The program's entry, programMain, is the host's door into the shell and
// is declared with the host's calls (platform/platform.h); the rest of the
// program calls nothing here.
#pragma once

#include "core/state.h"

// --------------------------------------------------------------- for tests
// Used outside shell.cpp by the tests only: the steps of programMain.

void initProgramState();
void startUp();
void commandLoop();
[[noreturn]] void shutDown();
