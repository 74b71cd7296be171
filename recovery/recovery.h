// The Recovery File: a plain file of 512-byte records into which F2 saves
// copies of sectors, one after another, while F1 has one open.
#pragma once

#include <string>

// F1: opens a recovery file (a new one, or an existing one to append to
// or to overwrite), or offers to close the one that is open.
void openRecoveryDialog();
// F2: the current sector as the next record, on the medium before the
// confirmation sounds; with no file open, F1's dialog instead.
void saveSectorToRecovery();
// Closes the open recovery file, reporting a close that failed.
void closeRecoveryFile();

// --------------------------------------------------------------- for tests
// Used outside recovery.cpp by the tests only.

// The confirmation of a saved record, the name shortened to keep it on
// the screen.
[[nodiscard]] std::string savedMessage();
