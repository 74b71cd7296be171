// The main screen of Read mode: colour scheme, frame, key bar, status line,
// and the reading of the current sector, whose failure shows on row 2.
//
// Row 2 holds the source name from column 4, the status text from column
// 27 ("Sector: n of m", then blanks and "Mode:" at columns 59-63), the mode
// mark at 64-69, the end mark at 70-74 (both covered by the failure, such
// as "Read Error!", while the sector shown could not be read) and the
// Recovery File mark at 76-78.
// Column 1 carries the position bar, row 25 the key bar.
#pragma once

#include <string>
#include <string_view>

#include "core/state.h"

inline constexpr int statusRow = 2;
inline constexpr int modeMarkColumn = 64;
inline constexpr int recoveryMarkColumn = 76;

void buildColorScheme(bool useColor);
void drawMainFrame();
// "[S]" at column 76 of row 2 while a Recovery File is open, blanks when none is.
void drawRecoveryMark();
void drawReadKeyBar();
void drawEndMarks();
// The mode mark " Read " and the end mark, or the unread mark over both.
void drawReadMarks();
void drawStatusLine();
// The current sector's number as the status line shows it: five
// characters while it fits them, the whole number when it does not.
[[nodiscard]] std::string sectorText();

// The current sector read from its source, then the status line. False
// when the sector could not be read; the failure is shown on row 2, with
// its 3-second wait unless waitOnError is false, and sectorUnread says so
// until a sector is read.
bool readCurrentSector(bool waitOnError = true);
// The status line as a scan's read of the current sector leaves it: drawn,
// and the read's failure, if any, blinking over the marks.
void drawScanStatus(std::string_view failure);

// --------------------------------------------------------------- for tests
// Used outside mainscreen.cpp by the tests only.

// The name shown on row 2, in the code page (see core/names.h): the whole
// name up to 20 characters, else the part after its last "/" (a part
// longer than 20 is cut to 19 and "~").
[[nodiscard]] std::string displayName(std::string_view sourceName);
// The current sector read from the file or the drive, its failure shown on
// row 2 with its 3-second wait: readCurrentSector without the status line
// drawn last. Gives the failure, empty when the sector was read.
std::string_view readAndReportSector();
