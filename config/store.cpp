// The stored settings in the program file: finding the file, reading its
// settings record, "Update?", writing the record back and applying. An
// installed program keeps them in the user's settings file instead.
//
// The record is read only when its marker stands at its place, and written
// only when the marker still stands there: a file that is not a program
// file (or a settings file) of ours is never taken for settings and never
// changed.
#include "config/store.h"

#include <array>

#include "core/keys.h"
#include "core/names.h"
#include "screen/input.h"
#include "screen/message.h"
#include "screen/screen.h"
#include "screen/window.h"

StoredSettings workingSettings;

namespace {

// The name offered when the program file is asked for: "BEXLOR", the
// version's digits and ".EXE" (6.5 gives BEXLOR65.EXE).
struct ProgramNameText {
    std::array<char, 32> chars{};
    std::size_t size = 0;
    constexpr explicit ProgramNameText(std::string_view version)
    {
        for (const char c : std::string_view("BEXLOR")) chars[size++] = c;
        for (const char c : version) {
            if (c != '.') chars[size++] = c;
        }
        for (const char c : std::string_view(".EXE")) chars[size++] = c;
    }
};
constexpr ProgramNameText programNameText{BEXLOR_VERSION};
constexpr std::string_view defaultProgramName{programNameText.chars.data(), programNameText.size};

constexpr int promptRow = 5;
constexpr int failureRow = 7;
constexpr int placeRow = 23;
constexpr std::size_t placeWidth = 75;  // to the frame's last inner column
constexpr int failureColumn = 5;
constexpr int failureWidth = 70;
constexpr Attribute blinkingLine = 240;
constexpr Attribute steadyLine = 112;
constexpr Attribute updateAttribute = 112;

// The line must stay within its 70 columns: a long name loses its front,
// marked with "~" as every shortened name is.
std::string failureLine(std::string_view before, std::string_view name, std::string_view after)
{
    const std::size_t room = failureWidth - before.size() - after.size();
    return std::string(before) + fitNameEnd(name, room) + std::string(after);
}

// Blinking, then steady, then gone; the search for the name starts again.
void showLocateFailure(const std::string& line)
{
    writeText(failureRow, failureColumn, blinkingLine, line);
    waitForKey(2);
    writeText(failureRow, failureColumn, steadyLine, line);
    waitForKey(2);
    paintBox(failureRow, failureColumn, 1, failureWidth, 0);
}

// False when the user left with Esc; F3, F4, Up and Down accept as Enter does.
bool askProgramName(std::string& name)
{
    writeText(promptRow, 5, 7, "Enter the filename you have chosen for Bexlor " BEXLOR_VERSION ": ");
    KeyCode exitKey = 0;
    editName(promptRow, 56, 22, 14, name, exitKey);
    return exitKey != keyEsc;
}

void reportUnknownVersion()
{
    consoleSetTextAttribute(0x0F);
    consoleClear();
    consoleWriteLine("Unknown DOS version.");
    waitForKey(3);
}

// Record 8 of the program file: ioNoSettingsMarker when the marker does not
// stand in it.
IoResult readSettingsRecord(const std::string& name, SettingsRecord& record)
{
    const IoResult read = programFileReadRecord(name, settingsRecordNumber, record.data());
    if (read != ioOk) {
        return read;
    }
    return recordHoldsMarker(record.data()) ? ioOk : ioNoSettingsMarker;
}

// The file opens, holds record 8, and the record holds the marker.
bool checkProgramFile(const std::string& name)
{
    SettingsRecord record{};
    const IoResult result = readSettingsRecord(name, record);
    if (result == ioOk) {
        return true;
    }
    if (result == ioNoSettingsMarker || result == ioShortRead) {
        showLocateFailure(failureLine(" ", name, " holds no settings - try again! "));
    } else {
        showLocateFailure(failureLine(" Cannot find or open ", name, " - try again! "));
    }
    return false;
}

// The record a Permanent update starts from, and whose marker it checks.
IoResult readStoredRecord(const std::string& programFileName, SettingsRecord& record)
{
    return programIsInstalled() ? readInstalledRecord(record) : readSettingsRecord(programFileName, record);
}

// The user's settings file: replaced the safe way when it is there, made
// (with its folders) when it is not.
IoResult writeInstalledRecord(const SettingsRecord& record)
{
    const std::string name = userSettingsFileName();
    if (name.empty()) {
        return ioNoHomeFolder;
    }
    SettingsRecord present{};
    const IoResult read = programFileReadRecord(name, 0, present.data());
    if (read == ioFileNotFound || read == ioPathNotFound) {
        return settingsFileCreate(name, record.data());
    }
    return read == ioOk ? programFileReplaceRecord(name, 0, record.data()) : read;
}

}  // namespace

void drawSettingsPlace(const std::string& programFileName)
{
    constexpr std::string_view label = "Permanent updates go to ";
    const std::string place = programIsInstalled() ? userSettingsFileName() : programFileName;
    const std::string line = place.empty() ? std::string("No home folder: updates apply for this run only.")
                                           : std::string(label) + fitNameEnd(place, placeWidth - label.size());
    writeText(placeRow, failureColumn, 7, line);
}

// Under version 3 the host's name would fail the same way on every pass, so
// after a failure the name is asked for, offering the one that failed. An
// installed program never writes its own file and takes its delivered
// record from its loaded image, so it need not find the file.
LocateResult locateProgramFile(std::string& programFileName)
{
    if (programIsInstalled()) {
        programFileName = dosProgramFileName();
        return LocateResult::found;
    }
    bool asking = false;
    std::string offered;
    for (;;) {
        const uint8_t version = dosMajorVersion();
        if (version != 2 && version != 3) {
            reportUnknownVersion();
            return LocateResult::unknownVersion;
        }
        std::string name;
        if (version == 2 || asking) {
            name = version == 2 ? std::string(defaultProgramName) : offered;
            if (!askProgramName(name)) {
                return LocateResult::left;
            }
        } else {
            name = dosProgramFileName();
        }
        if (checkProgramFile(name)) {
            programFileName = name;
            return LocateResult::found;
        }
        asking = true;
        offered = name;
    }
}

bool readStoredSettings(const std::string& programFileName, StoredSettings& working)
{
    SettingsRecord record{};
    if (readStoredRecord(programFileName, record) != ioOk) {
        return false;
    }
    working = settingsFromRecord(record.data());
    return true;
}

// The record is read again just before it is written, so the marker is
// checked on the file as it is now and its other bytes go back as they are.
IoResult writeStoredSettings(const std::string& programFileName, const StoredSettings& working)
{
    SettingsRecord record{};
    const IoResult read = readStoredRecord(programFileName, record);
    if (read != ioOk) {
        return read;
    }
    settingsToRecord(working, record.data());
    if (programIsInstalled()) {
        return writeInstalledRecord(record);
    }
    return programFileReplaceRecord(programFileName, settingsRecordNumber, record.data());
}

UpdateAnswer askUpdate(const std::string& programFileName, const StoredSettings& working)
{
    showCursor(true);
    openWindow(8, 10, 4, 60, updateAttribute, frameDoubleHorizontal, "Update?", updateAttribute, true, true);
    writeText(10, 12, updateAttribute, "Press:  <P>ermanent, <T>emporary, or <Esc> to go back:");
    RawKey key;
    do {
        moveCursor(10, 67);
        key = readRawKey();
    } while (key.scanCode != scanP && key.scanCode != scanT && key.scanCode != scanEsc);
    if (key.scanCode == scanP) {
        const IoResult written = writeStoredSettings(programFileName, working);
        if (written != ioOk) {
            showError("Not saved (" + std::string(resultWords(written, ResultVoice::settingsUpdate)) +
                      "):  the new values apply for this run only.");
        }
    }
    closeWindow();
    if (key.scanCode == scanP) {
        return UpdateAnswer::permanent;
    }
    return key.scanCode == scanT ? UpdateAnswer::temporary : UpdateAnswer::back;
}
