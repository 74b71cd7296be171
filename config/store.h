// Finding the program file, reading and writing its stored settings, the
// "Update?" question and putting the edited settings into use.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "config/settings.h"

// The settings the customization screen edits; every drawing on that
// screen but its key bar uses these.
extern StoredSettings workingSettings;

enum class LocateResult : uint8_t {
    found,           // programFileName names a file that holds the settings
    left,            // the user left the name prompt with Esc
    unknownVersion,  // the DOS version is neither 2 nor 3: the program has to end
};

// The program's own file: from the host under version 3, asked for under
// version 2, and asked for under version 3 too once the host's name failed,
// so that Esc always leads out. Draws on rows 5 to 7 of the screen.
[[nodiscard]] LocateResult locateProgramFile(std::string& programFileName);

// Where the settings are stored: the program file's record 8, or for an
// installed program the user's settings file (platform.h), which is read
// over the record built into the program and which a Permanent update
// writes, making it when it is not there yet. The customization screen
// says which on its row 23.
void drawSettingsPlace(const std::string& programFileName);

// The stored settings into `working`. False, with nothing changed, when the
// record cannot be read or does not hold the settings marker.
[[nodiscard]] bool readStoredSettings(const std::string& programFileName, StoredSettings& working);


enum class UpdateAnswer : uint8_t { permanent, temporary, back };

// "Update?": P writes the settings into the program file (a failed write is
// reported, and the values then serve this run only), T keeps them for
// this run, Esc goes back to editing. Told apart by scan code.
[[nodiscard]] UpdateAnswer askUpdate(const std::string& programFileName, const StoredSettings& working);

// --------------------------------------------------------------- for tests
// Used outside store.cpp by the tests only.

// The setting bytes into the stored record, the other bytes of the record
// as the file holds them now. The marker is checked first.
[[nodiscard]] IoResult writeStoredSettings(const std::string& programFileName, const StoredSettings& working);
