// Where an installed program keeps its settings: whether the program runs
// from its install's bin folder, and the user's settings file.
#pragma once

#include <string>

// Whether the program file at programPath stands in the folder binFolder
// names: the same folder, told by device and inode, so that a link to it
// (/bin for /usr/bin) counts and a folder that is not there does not.
[[nodiscard]] bool posixRunsFrom(const std::string& programPath, const std::string& binFolder);

// $XDG_CONFIG_HOME/bexlor/settings where configHome is an absolute path,
// else HOME/.config/bexlor/settings, with the home folder of the user's
// password entry when home is empty or not absolute; empty without any.
// Either argument may be null (the variable is not set).
[[nodiscard]] std::string posixUserSettingsFile(const char* configHome, const char* home);
