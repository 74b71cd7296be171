// The seek commands and markFound.
//
// A number past the last sector takes F4 to the last sector and one below
// 0 to sector 0; Shift-F4 ignores an offset outside the source. Both leave
// inputText and searchText as the prompts that share them expect.
#include "search/seek.h"

#include "core/numbers.h"
#include "core/state.h"
#include "screen/input.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "view/display.h"
#include "view/mainscreen.h"

namespace {

constexpr int promptRow = 12;
constexpr int sectorFieldLength = 6;
constexpr int offsetFieldLength = 9;

void openSeekWindow(std::string_view title)
{
    openWindow(10, 20, 4, 40, state.colorScheme[colorDialog], frameDoubleHorizontal, title,
               state.colorScheme[colorDialog], true, true);
}

// The largest byte offset of the source: the last byte of its last sector.
int64_t largestOffset() { return state.lastSector * sectorSize + (sectorSize - 1); }

// The sector shown afresh, with the found bytes marked.
void showSectorMarked()
{
    showSector();
    markFound();
}

}  // namespace

int sectorFieldCapacity(int length) { return numberFieldCapacity(state.lastSector, state.hexNumbers, length); }

void seekSector()
{
    openSeekWindow("SEEK a sector");
    writeText(promptRow, 22, state.colorScheme[colorDialog], "Sector number to seek: ");
    KeyCode exitKey = 0;
    inputLine(promptRow, 45, sectorFieldLength, state.colorScheme[colorFileName], state.inputText, exitKey,
              sectorFieldCapacity(sectorFieldLength));
    closeWindow();
    if (state.inputText.empty() || exitKey == keyEsc) {
        return;
    }
    goToSector(parseLongNumber(state.inputText, state.hexNumbers));
}

void seekOffset()
{
    openSeekWindow("SEEK Offset");
    writeText(promptRow, 22, state.colorScheme[colorDialog], "Byte offset to seek: ");
    state.inputText.clear();
    KeyCode exitKey = 0;
    inputLine(promptRow, 43, offsetFieldLength, state.colorScheme[colorFileName], state.inputText, exitKey,
              numberFieldCapacity(largestOffset(), state.hexNumbers, offsetFieldLength));
    closeWindow();
    if (!state.inputText.empty() && exitKey != keyEsc) {
        goToOffset(parseLongNumber(state.inputText, state.hexNumbers));
    }
    state.searchText.clear();
    state.inputText.clear();
}

void goToSector(int64_t sector)
{
    if (sector > state.lastSector) {
        sector = state.lastSector;
    }
    if (sector < 0) {
        sector = 0;
    }
    state.currentSector = sector;
    readCurrentSector();
    showSector();
}

void goToOffset(int64_t offset)
{
    const int64_t sector = offset / sectorSize;
    if (offset >= 0 && sector <= state.lastSector) {
        state.currentSector = sector;
        readCurrentSector();
        state.foundOffset = static_cast<int16_t>(offset % sectorSize);
        state.searchText.assign(1, static_cast<char>(state.sectorBuffer[static_cast<std::size_t>(state.foundOffset)]));
        state.foundShown = true;
        showSectorMarked();
    }
    state.searchText.clear();
}

void goToStartPosition()
{
    const StartRequest request = startRequest();
    const auto position = static_cast<int64_t>(request.position);  // the host keeps it below 2^63
    if (request.at == StartAt::startSector) {
        goToSector(position);
    } else if (request.at == StartAt::startOffset) {
        goToOffset(position);
    }
}

void markFound()
{
    const Attribute found = state.colorScheme[colorFound];
    for (std::size_t i = 0; i < state.searchText.size(); ++i) {
        const int k = state.foundOffset + static_cast<int>(i);
        if (k >= sectorSize) {
            return;
        }
        const int row = byteRow(k);
        writeText(row, byteCharColumn(k), found, std::string_view(&state.searchText[i], 1));
        writeText(row, byteHexColumn(k), found, hexPair(state.sectorBuffer[static_cast<std::size_t>(k)]));
    }
}
