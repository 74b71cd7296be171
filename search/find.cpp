// The search commands and the scan.
//
// During a scan a sector that cannot be read is shown on row 2 without the
// 3-second wait that stands elsewhere, so a failing disk is scanned at its
// own pace and a key still stops the scan; the end message counts them.
#include "search/find.h"

#include <algorithm>
#include <span>

#include "core/numbers.h"
#include "core/state.h"
#include "screen/input.h"
#include "screen/message.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "search/match.h"
#include "search/seek.h"
#include "source/sector.h"
#include "view/display.h"
#include "view/mainscreen.h"

// The scan's steps, used before they are defined below.
[[nodiscard]] static bool scanBlock(const SearchPattern& pattern);
static void reportSearchEnd();

namespace {

constexpr int startFieldLength = 5;
constexpr int16_t endMessageSeconds = 20;

// The sector typed at "Start at sector:", kept inside the source.
int64_t startSector()
{
    if (state.inputText.empty()) {
        return 0;
    }
    int64_t sector = parseLongNumber(state.inputText, state.hexNumbers);
    if (sector < 1) {
        sector = 0;
    }
    return sector > state.lastSector ? state.lastSector : sector;
}

// The "Start at sector:" prompt; false when it ended with Esc.
bool askStartSector(int row)
{
    writeText(row, 12, state.colorScheme[colorDialog], "Start at sector:");
    KeyCode exitKey = 0;
    inputLine(row, 32, startFieldLength, state.colorScheme[colorFileName], state.inputText, exitKey,
              sectorFieldCapacity(startFieldLength));
    return exitKey != keyEsc;
}

void openSearchWindow(int row, int height, std::string_view title)
{
    openWindow(row, 10, height, 60, state.colorScheme[colorDialog], frameDoubleHorizontal, title,
               state.colorScheme[colorDialog], true, true);
}

void runScan(uint8_t kind)
{
    state.currentSector = startSector();
    state.lastSearchKind = kind;
    closeWindow();
    scanSectors();
    reportSearchEnd();
}

}  // namespace

void findHexSequence()
{
    state.searchOrigin = state.currentSector;
    openSearchWindow(9, 9, "Find Hex Sequence");
    writeText(11, 12, state.colorScheme[colorDialog], "Enter the sequence of hexadecimal values you wish to");
    writeText(12, 12, state.colorScheme[colorDialog], "find.  Each must be 2 characters long (0A 1F 3B, etc.):");
    if (state.lastSearchKind != searchKindHex) {
        state.searchEntry.clear();
    }
    KeyCode exitKey = 0;
    inputLine(14, 12, 50, state.colorScheme[colorFileName], state.searchEntry, exitKey);
    if (state.searchEntry.empty() || exitKey == keyEsc) {
        state.foundShown = false;
        closeWindow();
        return;
    }
    state.searchEntry = upperCased(state.searchEntry);
    state.searchText = hexEntryBytes(state.searchEntry);
    if (!askStartSector(16)) {
        closeWindow();
        return;
    }
    runScan(searchKindHex);
}

void findTextString()
{
    state.searchOrigin = state.currentSector;
    openSearchWindow(10, 6, "Find Text String");
    writeText(12, 12, state.colorScheme[colorDialog], "Enter text to find: ");
    if (state.lastSearchKind != searchKindText) {
        state.searchText.clear();
    }
    KeyCode exitKey = 0;
    inputLine(12, 32, 25, state.colorScheme[colorFileName], state.searchText, exitKey);
    state.searchEntry = state.searchText;
    if (state.searchText.empty() || exitKey == keyEsc) {
        state.foundShown = false;
        closeWindow();
        return;
    }
    if (!askStartSector(14)) {
        closeWindow();
        return;
    }
    runScan(searchKindText);
}

void repeatSearch()
{
    if (state.currentSector >= state.lastSector || state.searchText.empty()) {
        click();
        return;
    }
    state.searchOrigin = state.currentSector;
    state.currentSector += 1;
    scanSectors();
    reportSearchEnd();
}

// The keyboard is polled once a block without taking the key. Once a key
// waits, the block is the one sector a scan polled per sector would still
// search, so a key stops it where it always did.
void scanSectors()
{
    state.searchAborted = false;
    state.unreadSectors = 0;
    const SearchPattern pattern = preparePattern(state.searchText);
    const int n = static_cast<int>(state.searchEntry.size());
    openWindow(9, 39 - (n + 16) / 2, 2, n + 18, state.colorScheme[colorDialog], frameSingle, "Scanning...",
               state.colorScheme[colorDialog], true, true);
    writeText(10, 40 - (n + 13) / 2, state.colorScheme[colorFileName], "Searching for " + state.searchEntry);
    bool found = false;
    do {
        if (biosKeyWaiting()) {
            state.searchAborted = true;
        }
        found = scanBlock(pattern);
    } while (!found && !state.searchAborted && state.currentSector <= state.lastSector);
    if (!found) {
        closeWindow();
    }
    if (state.currentSector > state.lastSector) {
        state.currentSector = state.lastSector;
    }
    drawStatusLine();
}

namespace {

// A scan's block, kept for the whole run: 128 KiB is too much for the stack.
SectorRun block;

// A block never passes the last sector, nor the last sector number a
// drive reaches.
int blockLength(int64_t first)
{
    int64_t length = std::min<int64_t>(sectorRunMax, state.lastSector - first + 1);
    if (state.diskMode) {
        length = std::min<int64_t>(length, 0x10000 - (first & 0xFFFF));
    }
    return static_cast<int>(std::max<int64_t>(length, 1));
}

// The page as it stood after sector `index` was read, when each read drew
// the status line: only what a present can show is drawn, not every sector.
void showSectorRead(int index)
{
    takeRunSector(block, index, false);
    state.currentSector = block.first + index;
    drawScanStatus(block.failure[static_cast<std::size_t>(index)]);
}

// The sector that holds the pattern, shown with every occurrence marked.
void showHit(const SearchPattern& pattern, int index)
{
    if (index > 0) {
        showSectorRead(index - 1);
    }
    takeRunSector(block, index, true);
    state.currentSector = block.first + index;
    drawScanStatus({});
    MatchStarts starts;  // only the first count entries are set and read
    const auto valid = static_cast<std::size_t>(state.bytesInSector);
    const int count = findMatches(pattern, std::span<const uint8_t>(state.sectorBuffer.data(), valid), starts);
    closeWindow();
    showSector();
    for (int i = 0; i < count; ++i) {
        state.foundOffset = starts[static_cast<std::size_t>(i)];
        state.foundShown = true;
        markFound();
    }
}

}  // namespace

// One block from the current sector on, searched whole: true when a sector
// holds the pattern, which is then shown. The sectors up to it that could
// not be read are counted, and never matched (their zeros are no bytes of
// theirs). Without a hit the status line is left as the block's last read
// left it, for the next present, and the next block follows.
static bool scanBlock(const SearchPattern& pattern)
{
    readSectorRun(state.currentSector, state.searchAborted ? 1 : blockLength(state.currentSector), block);
    const auto bytes = std::span<const uint8_t>(block.bytes.data(), static_cast<std::size_t>(block.count) * sectorSize);
    const int hit = firstSectorHolding(
        pattern, bytes, std::span<const int16_t>(block.matchable.data(), static_cast<std::size_t>(block.count)));
    const int searched = hit < 0 ? block.count : hit + 1;
    for (int i = 0; i < searched; ++i) {
        state.unreadSectors += block.failure[static_cast<std::size_t>(i)].empty() ? 0 : 1;
    }
    if (hit >= 0) {
        showHit(pattern, hit);
        return true;
    }
    showSectorRead(block.count - 1);
    state.currentSector = block.first + block.count;
    return false;
}

// The end message of a scan without a hit.
static std::string searchEndMessage(bool aborted, int64_t unreadSectors, bool hex)
{
    std::string message = aborted ? "Search ABORTED.  " : "Text NOT found.  ";
    if (unreadSectors > 0) {
        std::string count = formatSectorNumber(unreadSectors, hex);
        count.erase(0, count.find_first_not_of(' '));
        message += "Unreadable sectors: " + count + ".  ";
    }
    return message + "Press any key:";
}

// The key that stopped a scan is taken by the message before its wait,
// so only a further key dismisses it.
static void reportSearchEnd()
{
    if (state.foundShown) {
        return;
    }
    state.currentSector = state.searchOrigin;
    showMessage(searchEndMessage(state.searchAborted, state.unreadSectors, state.hexNumbers),
                state.colorScheme[colorDialog], state.colorScheme[colorFileName], endMessageSeconds, 1);
    showCursor(false);
    readCurrentSector();
    showSector();
}
