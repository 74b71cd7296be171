// The directory browser behind the source prompt's empty entry.
//
// readDirectory asks for a directory or a pattern and reads the names of
// its ordinary files into state.dirList; browseDirectory shows them in
// pages of up to 60 names in four columns and gives back the one picked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

void readDirectory();
// chosen receives the directory part and the real full name picked, or
// nothing on Esc. The list is released on the way out.
void browseDirectory(std::string& chosen);

// --------------------------------------------------------------- for tests
// Used outside browse.cpp by the tests and the benchmarks only.

inline constexpr int64_t namesPerPage = 60;
// A name as the list shows it, in the code page (see core/names.h):
// dot-aligned in the ninth column when it has the 8.3 shape, whole up to
// 14 columns, else cut to 13 and "~".
[[nodiscard]] std::string dirDisplayName(std::string_view name);
