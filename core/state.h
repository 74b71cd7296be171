// The one program-wide record of shared state.
//
// Every subsystem reads and writes `state` directly; it is alive from
// start-up to the end and reset field by field by `initProgramState`.
// Texts are byte strings of the PC character set (code page 437) of at
// most `maxText` bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/colors.h"
#include "core/keys.h"
#include "platform/platform.h"

using CursorShape = uint16_t;

inline constexpr std::size_t maxText = 120;

// Kinds of the last search.
inline constexpr uint8_t searchKindText = 0;
inline constexpr uint8_t searchKindHex = 1;
inline constexpr uint8_t searchKindNone = 2;

struct ProgramState {
    // Source and position. Sector numbers are 64-bit so that every sector
    // of a source larger than 1 TiB has a number of its own.
    std::string sourceName;
    bool diskMode = false;
    int16_t driveNumber = 0;
    DosFile sourceFile;
    int64_t currentSector = 0;
    int64_t lastSector = 0;
    int16_t bytesInSector = 0;
    std::array<uint8_t, sectorSize> sectorBuffer{};
    uint16_t diskError = 0;
    // The source was opened for reading only: a write-back cannot succeed.
    bool sourceReadOnly = false;

    // Recovery File. Records are counted in 64 bits, so no record is
    // ever written over another however many are saved.
    DosFile recoveryFile;
    std::string recoveryName;
    bool recoveryOpen = false;
    int64_t recoveryRecord = -1;  // the record written last

    // View.
    ColorScheme colorScheme{};
    std::array<std::string, colorCount> colorSwitch{};
    bool hexNumbers = false;
    bool noConfirm = false;
    bool showNonAscii = false;
    bool recordHighlight = false;
    int16_t recordLength = 0;
    std::string recordLengthText;
    bool recordColorFlag = false;
    bool foundShown = false;

    // Search and positioning.
    std::string searchText;
    std::string searchEntry;
    std::string inputText;
    uint8_t lastSearchKind = searchKindNone;
    int16_t foundOffset = 0;     // first byte markFound paints, 0 to 511
    int64_t searchOrigin = 0;    // the sector shown when the search was asked for
    bool searchAborted = false;  // a key stopped the scan
    int64_t unreadSectors = 0;   // sectors the scan could not read

    // Control.
    KeyCode lastKey = 0;
    bool quitRequested = false;
    bool nameOnCommandLine = false;
    bool selectNew = false;
    bool sectorWritten = false;
    bool defaultKeysActive = false;
    int16_t slotDepth = 0;

    // Environment.
    std::string param1;
    std::string param2;
    std::string directoryPath;

    // Directory browser: the pattern last searched and the names it found,
    // in byte order; counted and indexed in full width.
    std::string dirPattern;
    std::vector<std::string> dirList;
    uint8_t savedPalette = 0;
    CursorShape savedCursorShape = 0;
};

extern ProgramState state;
