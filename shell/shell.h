// Start-up, the Read-mode command loop and shut-down.
#pragma once

#include <string_view>

#include "core/state.h"

void initProgramState();
void startUp();
void commandLoop();
void confirmExit(std::string_view keyName);
void goFirstSector();
void goLastSector();
void nextSector();
void previousSector();
void setColorMode(bool useColor);
void toggleNonAscii();
void toggleNumberBase();
void selectNewSource();
[[noreturn]] void shutDown();
