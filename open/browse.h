// The directory browser behind the source prompt's empty entry.
//
// readDirectory asks for a directory or a pattern and reads the names of
// its ordinary files into state.dirList; browseDirectory shows them in
// pages of up to 60 names in four columns and gives back the one picked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int64_t namesPerPage = 60;
inline constexpr std::size_t dirNameColumns = 14;

// Where the browser stands: counts and positions are 1-based entry
// numbers in full width, so any number of names can be listed.
struct DirPage {
    int64_t count = 0;          // names in the list
    int64_t rowsPerColumn = 1;  // 1 to 15
    int64_t pageStart = 0;      // names before the page shown: 0, 60, 120 ...
    int64_t selected = 1;       // the highlighted entry
    int64_t columnFirst = 1;    // the entry at the top of its column
    int columnOffset = 2;       // 2, 17, 32 or 47: names start at column + 9
};

// A name as the list shows it, in the code page (see core/names.h):
// dot-aligned in the ninth column when it has the 8.3 shape, whole up to
// 14 columns, else cut to 13 and "~".
[[nodiscard]] std::string dirDisplayName(std::string_view name);

void readDirectory();
// chosen receives the directory part and the real full name picked, or
// nothing on Esc. The list is released on the way out.
void browseDirectory(std::string& chosen);
void drawDirPage(DirPage& page, int64_t start);
