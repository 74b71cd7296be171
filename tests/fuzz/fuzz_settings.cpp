// Fuzz target: the settings record reader on any 512-byte record and any
// program file, and a Permanent update of such a file.
//
// Input: a selector byte; then a record (512 bytes, zeros past the
// input's end), a file length (two bytes, so some files end before the
// record does) and, for the update, the settings written, or for the
// customization screen its keys (tests/fuzz/keystream.h). The file holds
// a known pattern with the record at its place.
//
// Invariants: a switch reads as on only for the byte 1; the marker is seen
// exactly when "Data goes here:" stands after its length byte; writing the
// settings read back changes no byte but a switch that was neither 0 nor 1;
// reading the file's record gives its bytes or says why not; an update
// writes only into a file whose record holds the marker, changes nothing
// but the setting bytes, and leaves the file its size and nothing beside it.
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "config/settings.h"
#include "config/store.h"
#include "core/state.h"
#include "tests/fuzz/keystream.h"
#include "tests/fuzz/sandbox.h"

namespace {

using fuzzing::fail;

constexpr std::string_view marker = "Data goes here:";
constexpr int settingOffsets[] = {
    noConfirmOffset, hexNumbersOffset, 372, 377, 382, 387, 392, 397, 402, 407, 412, 417, 422};

bool isSettingOffset(int offset)
{
    for (int setting : settingOffsets) {
        if (setting == offset) return true;
    }
    return false;
}

bool markerStands(const SettingsRecord& record)
{
    return record[stretchOffset] == marker.size() &&
           std::memcmp(record.data() + stretchOffset + 1, marker.data(), marker.size()) == 0;
}

void checkRecord(const SettingsRecord& record)
{
    const StoredSettings read = settingsFromRecord(record.data());
    if (read.noConfirm != (record[noConfirmOffset] == 1)) fail("the confirm switch read wrongly");
    if (read.hexNumbers != (record[hexNumbersOffset] == 1)) fail("the hex switch read wrongly");
    for (int i = 0; i < colorCount; ++i) {
        if (read.colors[static_cast<std::size_t>(i)] !=
            record[static_cast<std::size_t>(firstColorOffset + colorStride * i)])
            fail("colour " + std::to_string(i) + " read wrongly");
    }
    if (recordHoldsMarker(record.data()) != markerStands(record)) fail("the marker seen wrongly");
    SettingsRecord written = record;
    settingsToRecord(read, written.data());
    for (int offset = 0; offset < sectorSize; ++offset) {
        const auto at = static_cast<std::size_t>(offset);
        const bool normalised = (offset == noConfirmOffset || offset == hexNumbersOffset) && record[at] > 1;
        if ((written[at] != record[at]) != normalised) fail("writing back changed byte " + std::to_string(offset));
    }
}

// The program file: a pattern, with the record at 4096 as far as the file reaches.
std::string programFile(const SettingsRecord& record, std::size_t length)
{
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    for (std::size_t i = 0; i < record.size() && settingsFileOffset + i < length; ++i)
        bytes[settingsFileOffset + i] = static_cast<char>(record[i]);
    return bytes;
}

void checkFile(const SettingsRecord& record, std::size_t length, fuzzing::Reader& in)
{
    fuzzing::freshSandbox();
    const std::string name = fuzzing::inSandbox("bexlor");
    const std::string before = programFile(record, length);
    fuzzing::writeFile(name, before);
    const bool whole = length >= static_cast<std::size_t>(settingsFileOffset + sectorSize);

    SettingsRecord read{};
    const IoResult result = programFileReadRecord(name, settingsRecordNumber, read.data());
    if (result != (whole ? ioOk : ioShortRead)) fail("reading the record gave " + std::to_string(result));
    if (whole && read != record) fail("the record read is not the file's");
    StoredSettings stored;
    if (readStoredSettings(name, stored) != (whole && markerStands(record))) fail("readStoredSettings misjudged");

    StoredSettings working;
    working.noConfirm = in.byte() % 2 == 1;
    working.hexNumbers = in.byte() % 2 == 1;
    for (auto& color : working.colors) color = in.byte();
    const IoResult update = writeStoredSettings(name, working);
    const bool writable = whole && markerStands(record);
    if ((update == ioOk) != writable) fail("an update of a file that holds no settings: " + std::to_string(update));
    const std::string after = fuzzing::readFile(name);
    if (after.size() != before.size()) fail("the update changed the file's size");
    SettingsRecord expected = record;
    if (update == ioOk) settingsToRecord(working, expected.data());
    if (after != programFile(expected, length)) fail("the update changed bytes that are no settings");
    for (const auto& entry : std::filesystem::directory_iterator(fuzzing::sandbox())) {
        if (entry.path() != name) fail("the update left " + entry.path().string() + " beside the file");
    }
    for (int offset = 0; offset < sectorSize; ++offset) {
        const auto at = static_cast<std::size_t>(offset);
        if (!isSettingOffset(offset) && expected[at] != record[at]) fail("a byte that is no setting was written");
    }
}

// An installed program's settings file: any length, any bytes; the
// start-up takes it only when it holds a whole record with the marker.
void checkUserFile(const std::string& bytes)
{
    fuzzing::freshSandbox();
    const std::string name = fuzzing::inSandbox("settings");
    fuzzing::writeFile(name, bytes);
    scripted::installProgram(name);
    SettingsRecord record{};
    const IoResult read = readInstalledRecord(record);
    SettingsRecord first{};
    std::memcpy(first.data(), bytes.data(), std::min(bytes.size(), first.size()));
    const bool holds = bytes.size() >= static_cast<std::size_t>(sectorSize) && markerStands(first);
    if (bytes.size() < static_cast<std::size_t>(sectorSize) ? read != ioShortRead : (read == ioOk) != holds)
        fail("the settings file misjudged: " + std::to_string(read));
    if (read == ioOk && record != first) fail("the settings file's record read wrongly");
    state = ProgramState{};
    loadStartupSettings();
    const StoredSettings used = settingsFromRecord(holds ? first.data() : builtInRecord().data());
    if (state.noConfirm != used.noConfirm || state.hexNumbers != used.hexNumbers || configBlock.colors != used.colors)
        fail("the start-up took other settings than the file's");
}

// The customization screen ("/I") over such a program file, with any keys:
// the run ends or its keys run out, and the file is unchanged unless P
// answered "Update?" over a record with its marker, and then only its
// setting bytes changed.
void checkCustomization(const SettingsRecord& record, std::size_t length, fuzzing::Reader& in)
{
    fuzzing::freshSandbox();
    const std::string name = fuzzing::inSandbox("bexlor");
    const std::string before = programFile(record, length);
    fuzzing::writeFile(name, before);
    scripted::setProgramFile(name);
    scripted::setCommandLine({"/I"});
    while (!in.done()) scripted::pushKey(fuzzing::keyWordOf(in.byte()), scripted::atNextRead);
    bool permanent = false;
    scripted::watchKeys([&permanent](uint16_t word) {
        if ((word >> 8) == 0x19 && scripted::screenRow(8).find("Update?") != std::string::npos) permanent = true;
    });
    const scripted::RunResult run = scripted::runProgram();
    if (!run.ended && !run.keysRanDry) fuzzing::fail("the run was stopped: " + run.failure);
    const std::string after = fuzzing::readFile(name);
    if (after == before) return;
    const bool whole = length >= static_cast<std::size_t>(settingsFileOffset + sectorSize);
    if (!permanent || !whole || !markerStands(record)) fail("the program file changed without an update it allows");
    if (after.size() != before.size()) fail("the update changed the program file's size");
    for (std::size_t i = 0; i < after.size(); ++i) {
        const int offset = static_cast<int>(i) - settingsFileOffset;
        if (after[i] != before[i] && !isSettingOffset(offset)) fail("the update changed byte " + std::to_string(i));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::Reader in{data, size};
    const uint8_t selector = in.byte();
    SettingsRecord record{};
    const std::string bytes = in.bytes(sectorSize);
    std::memcpy(record.data(), bytes.data(), bytes.size());
    // Most records found in the field hold the marker: put it there often.
    if (selector & 0x10) {
        record[stretchOffset] = static_cast<uint8_t>(marker.size());
        std::memcpy(record.data() + stretchOffset + 1, marker.data(), marker.size());
    }
    checkRecord(record);
    switch (selector % 4) {
    case 0:
        break;
    case 1:
        checkFile(record, settingsFileOffset + in.word() % 1024, in);
        break;
    case 2:
        checkCustomization(record, settingsFileOffset + in.word() % 1024, in);
        break;
    default:
        checkUserFile(
            std::string(reinterpret_cast<const char*>(record.data()), record.size()).substr(0, in.word() % 600));
        break;
    }
    return 0;
}
