// The settings kept inside the program's own executable file.
//
// The build places `settingsRecord`, 512 bytes, at file offset 4096 of the
// executable (record 8); the stored stretch begins at record offset 320
// (file offset 4416) with the marker "Data goes here:" after its length
// byte. The thirteen setting bytes sit at fixed record offsets.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/state.h"

inline constexpr int settingsRecordNumber = 8;

// The record, 512 bytes, as the executable holds it.
using SettingsRecord = std::array<uint8_t, sectorSize>;

// The thirteen setting bytes as stored in a record.
struct StoredSettings {
    bool noConfirm = false;
    bool hexNumbers = false;
    ColorScheme colors{};
};

// Reads a record's setting bytes; a switch byte other than 1 is false.
[[nodiscard]] StoredSettings settingsFromRecord(const volatile uint8_t* record);

// Puts the thirteen setting bytes into a record; every other byte stays.
void settingsToRecord(const StoredSettings& settings, uint8_t* record);
// The settings in force for the rest of the run: the colours the next
// colour scheme is built from, and the two switches.
void applySettings(const StoredSettings& working);

// The stretch's length byte and marker stand at their place: the record is
// a settings record, and may be read as settings and written back.
[[nodiscard]] bool recordHoldsMarker(const uint8_t* record);


// The record built into the program, as its loaded image holds it.
[[nodiscard]] SettingsRecord builtInRecord();

// An installed program's stored record: the user's settings file when
// there is one (ioNoSettingsMarker when it holds no settings, the cause
// when it cannot be read), else the record built into the program.
[[nodiscard]] IoResult readInstalledRecord(SettingsRecord& record);

// The settings stored in the program's own loaded image, or in the user's
// settings file over them for an installed program whose file holds them.
void loadStartupSettings();

// --------------------------------------------------------------- for tests
// Used outside settings.cpp by the tests only.

// Where the stretch and the setting bytes stand.
inline constexpr int settingsFileOffset = settingsRecordNumber * sectorSize;  // 4096
inline constexpr int stretchOffset = 320;                                     // file offset 4416
inline constexpr int noConfirmOffset = 362;
inline constexpr int hexNumbersOffset = 367;
inline constexpr int firstColorOffset = 372;  // colour i at 372 + 5 i
inline constexpr int colorStride = 5;

// The record as built into the executable, in a section of its own that
// the link places at file offset 4096 (cmake/settings.ld).
extern "C" const SettingsRecord settingsRecord;
