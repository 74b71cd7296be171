// Where the sector shown lies: Ctrl-W "What is here" and Ctrl-F "Go to a file".
//
// Both read the source through the map of where/index.h, which the
// library fills; both only read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view noLayoutMessage = "No partition table or file system found here.";

// Ctrl-W: the window over the main screen for the sector shown.
void showWhatIsHere();
// Ctrl-F: a path in a file system, then the file's first sector and its runs.
void goToFile();
// The map is stale: F5, a new source, a confirmed write.
void forgetWhereMap();

// A byte offset as the windows show it, without leading blanks.
[[nodiscard]] std::string formatOffsetText(int64_t offset);
