// The settings stored inside the program file, and taking them at start-up.
//
// settingsRecord is the 512-byte record 8 of the executable: the link puts
// its section at file offset 4096, so the customization screen can rewrite
// the setting bytes in the file at fixed offsets. The stretch at record
// offset 320 holds the marker's length, the marker, and the thirteen
// setting bytes with fixed program bytes between them.
#include "config/settings.h"

namespace {

constexpr std::string_view settingsMarker = "Data goes here:";

// The bytes between the setting bytes; they belong to the program and are
// never changed.
constexpr uint8_t programByte = 0xCC;
constexpr int stretchLength = 103;

constexpr SettingsRecord deliveredRecord()
{
    SettingsRecord record{};
    for (int i = stretchOffset; i < stretchOffset + stretchLength; ++i) {
        record[static_cast<std::size_t>(i)] = programByte;
    }
    record[stretchOffset] = static_cast<uint8_t>(settingsMarker.size());
    for (std::size_t i = 0; i < settingsMarker.size(); ++i) {
        record[stretchOffset + 1 + i] = static_cast<uint8_t>(settingsMarker[i]);
    }
    record[noConfirmOffset] = 0;
    record[hexNumbersOffset] = 0;
    for (int i = 0; i < colorCount; ++i) {
        record[static_cast<std::size_t>(firstColorOffset + colorStride * i)] =
            deliveredColors[static_cast<std::size_t>(i)];
    }
    return record;
}

}  // namespace

extern "C" {
// Read-only, kept by the linker although nothing refers to it by name in
// the file, and aligned to a page so the link script can pin its offset.
__attribute__((section(".bexlor_settings"), used, aligned(4096))) constinit const SettingsRecord settingsRecord =
    deliveredRecord();
}

StoredSettings settingsFromRecord(const volatile uint8_t* record)
{
    StoredSettings stored;
    stored.noConfirm = record[noConfirmOffset] == 1;
    stored.hexNumbers = record[hexNumbersOffset] == 1;
    for (int i = 0; i < colorCount; ++i) {
        stored.colors[static_cast<std::size_t>(i)] = record[firstColorOffset + colorStride * i];
    }
    return stored;
}

void settingsToRecord(const StoredSettings& settings, uint8_t* record)
{
    record[noConfirmOffset] = settings.noConfirm ? 1 : 0;
    record[hexNumbersOffset] = settings.hexNumbers ? 1 : 0;
    for (int i = 0; i < colorCount; ++i) {
        record[firstColorOffset + colorStride * i] = settings.colors[static_cast<std::size_t>(i)];
    }
}

bool recordHoldsMarker(const uint8_t* record)
{
    if (record[stretchOffset] != settingsMarker.size()) {
        return false;
    }
    for (std::size_t i = 0; i < settingsMarker.size(); ++i) {
        if (record[stretchOffset + 1 + i] != static_cast<uint8_t>(settingsMarker[i])) {
            return false;
        }
    }
    return true;
}

// The values come from the loaded image through a volatile pointer: a
// plain read of a constant would be folded into the values it was built
// with, and a patched program file would then change nothing.
SettingsRecord builtInRecord()
{
    const volatile uint8_t* image = settingsRecord.data();
    SettingsRecord record{};
    for (std::size_t i = 0; i < record.size(); ++i) {
        record[i] = image[i];
    }
    return record;
}

// The user's file is one record, record 0; a file that is not there
// leaves the settings as delivered.
IoResult readInstalledRecord(SettingsRecord& record)
{
    const std::string name = userSettingsFileName();
    const IoResult read = name.empty() ? ioFileNotFound : programFileReadRecord(name, 0, record.data());
    if (read == ioFileNotFound || read == ioPathNotFound) {
        record = builtInRecord();
        return ioOk;
    }
    if (read != ioOk) {
        return read;
    }
    return recordHoldsMarker(record.data()) ? ioOk : ioNoSettingsMarker;
}

// A settings file that cannot be read or holds no settings is passed
// over here; the customization screen says so.
void loadStartupSettings()
{
    configBlock.marker = std::string(settingsMarker);
    SettingsRecord record = builtInRecord();
    if (programIsInstalled()) {
        SettingsRecord stored{};
        if (readInstalledRecord(stored) == ioOk) {
            record = stored;
        }
    }
    applySettings(settingsFromRecord(record.data()));
}

void applySettings(const StoredSettings& working)
{
    configBlock.colors = working.colors;
    state.noConfirm = working.noConfirm;
    state.hexNumbers = working.hexNumbers;
}
