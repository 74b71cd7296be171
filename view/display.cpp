// The sector display: the 512 bytes of sectorBuffer as hex digits and as
// characters, the byte colours of both panes, and the colours of the
// record highlight (Ctrl-R), which colour the bytes record by record instead.
#include "view/display.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/numbers.h"
#include "core/state.h"
#include "screen/screen.h"
#include "view/mainscreen.h"

namespace {

constexpr int paneRows = 22;  // rows 3 to 24

// Even places of a row in the even colour, odd ones in the odd colour.
Attribute placeColor(int place)
{
    return place % 2 == 0 ? state.colorScheme[colorEvenBytes] : state.colorScheme[colorOddBytes];
}

// Writes the sector's rows as characters only; a row in one piece, the
// last (often partial) row as its hex part and its character part.
void writeSectorRows()
{
    static_assert(charPaneColumn == hexPaneColumn + 2 * bytesPerRow + 2, "a row is hex, a gap of two, characters");
    constexpr int gap = 2 * bytesPerRow;
    constexpr int characters = gap + 2;
    // A page is drawn at every key: a row goes into one array, a byte at a
    // time, with no string made on the way.
    std::array<char, characters + bytesPerRow> line;
    line[gap] = ' ';
    line[gap + 1] = ' ';
    int row = firstPaneRow;
    for (int first = 0; first < state.bytesInSector; first += bytesPerRow, ++row) {
        const int count = std::min(bytesPerRow, state.bytesInSector - first);
        for (int k = 0; k < count; ++k) {
            const uint8_t byte = state.sectorBuffer[static_cast<std::size_t>(first + k)];
            line[static_cast<std::size_t>(2 * k)] = hexDigits[byte >> 4];
            line[static_cast<std::size_t>(2 * k + 1)] = hexDigits[byte & 0x0F];
            line[static_cast<std::size_t>(characters + k)] = static_cast<char>(paneCharacter(byte, state.showNonAscii));
        }
        if (first + count < state.bytesInSector) {
            writeChars(row, hexPaneColumn, {line.data(), line.size()});
        } else {
            writeChars(row, hexPaneColumn, {line.data(), static_cast<std::size_t>(2 * count)});
            writeChars(row, charPaneColumn, {line.data() + characters, static_cast<std::size_t>(count)});
        }
    }
}

// Alternates the two byte colours at every record start. The flag carries
// over from one display to the next, as the record count does.
void colorRecords()
{
    const int start = recordStart(state.currentSector, state.recordLength);
    for (int i = 0; i < state.bytesInSector; ++i) {
        if ((i + start) % state.recordLength == 0) {
            state.recordColorFlag = !state.recordColorFlag;
        }
        paintByte(i, state.recordColorFlag ? state.colorScheme[colorOddBytes] : state.colorScheme[colorEvenBytes]);
    }
}

}  // namespace

void paintByte(int i, Attribute attribute)
{
    const int row = byteRow(i);
    paintBox(row, byteHexColumn(i), 1, 2, attribute);
    paintBox(row, byteCharColumn(i), 1, 1, attribute);
}

uint8_t paneCharacter(uint8_t byte, bool showNonAscii)
{
    if (showNonAscii || (byte >= 32 && byte <= 127)) {
        return byte;
    }
    return '.';
}

int recordStart(int64_t sector, int16_t recordLength)
{
    if (recordLength < 1 || sector < 0) {
        return 0;
    }
    // sector * 512 needs 64 bits; sector numbers stay below 2^55.
    return static_cast<int>((sector * sectorSize) % recordLength);
}

void showSector()
{
    writeText(statusRow, modeMarkColumn, state.colorScheme[colorWaitMark], " WAIT ");
    if (state.bytesInSector < sectorSize) {
        fillBox(firstPaneRow, 2, paneRows, 77, static_cast<Attribute>(state.colorScheme[colorOddBytes] & 0x7F), ' ');
        restorePaneColors();
    }
    writeSectorRows();
    drawReadMarks();
    if (state.recordHighlight && state.recordLength >= 1) {
        colorRecords();
    }
}

void restorePaneColors()
{
    for (int place = 0; place < bytesPerRow; ++place) {
        paintBox(firstPaneRow, hexPaneColumn + 2 * place, paneRows, 2, placeColor(place));
    }
    // Column 53 + k: the character of place k - 1 for k from 1, the gap at k = 0.
    for (int k = 0; k <= bytesPerRow; ++k) {
        paintBox(firstPaneRow, charPaneColumn - 1 + k, paneRows, 1,
                 k % 2 == 1 ? state.colorScheme[colorEvenBytes] : state.colorScheme[colorOddBytes]);
    }
}
