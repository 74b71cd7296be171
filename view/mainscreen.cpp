// The main screen of Read mode: the colour scheme every part draws with,
// the frame, row 2 (name, status text, marks), the position bar, the
// Read-mode key bar, and reading the current sector: the source gives back
// its failure, which shows here.
#include "view/mainscreen.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/names.h"
#include "core/numbers.h"
#include "screen/message.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "source/sector.h"

namespace {

constexpr int statusColumn = 27;
constexpr int endMarkColumn = 70;
constexpr std::size_t shortNameLength = 20;
constexpr int statusBlanks = 10;  // between the second number and "Mode:"
constexpr int positionBarRows = 22;
constexpr std::string_view spaces = "                                                                                ";

// The Read-mode key bar: each key name, then its description.
struct KeyLabel {
    std::string_view key;
    std::string_view description;
};
constexpr KeyLabel readKeyLabels[] = {
    {" F1", ":Save "},    {"F2", ":Write "}, {"F3", ":Edit "},     {"F4", ":Seek "},  {"F5", ":New"},
    {" F6", ":\x10Hex "}, {"F7", ":ASCII "}, {"F8", ":\x10Text "}, {"F10", ":Help "},
};

// " name " as drawn before a status text that starts at statusStart: the
// name shortened to its first characters and "~" when numbers widened by a
// large source push the status text left, so the blank, the name and the
// blank after it end before it.
std::string shownName(int statusStart = statusColumn)
{
    const auto room = static_cast<std::size_t>(std::max(0, statusStart - 6));
    return " " + fitShownStart(displayName(state.sourceName), room) + " ";
}

// " name " at column 4 in the name colour.
void drawSourceName(const std::string& shown) { writeText(statusRow, 4, state.colorScheme[colorFileName], shown); }

}  // namespace

// Setting the text mode clears the screen, so every caller redraws.
void buildColorScheme(bool useColor)
{
    state.colorScheme = useColor ? configBlock.colors : monochromeScheme;
    biosSetVideoMode(useColor ? 3 : 2);
    for (int i = 0; i < colorCount; ++i) {
        state.colorSwitch[i] = std::string{static_cast<char>(switchByte), static_cast<char>(state.colorScheme[i])};
    }
    writeColorSelect(state.colorScheme[colorBorder]);
}

void drawMainFrame()
{
    drawFrame(1, 1, 24, 79, state.colorScheme[colorEvenBytes], frameDouble, false);
    writeText(1, 33, state.colorScheme[colorOddBytes], "[ Bexlor " BEXLOR_VERSION " ]");
    writeText(statusRow, 2, state.colorScheme[colorDialog], std::string(78, ' '));
    drawSourceName(shownName());
    showCursor(false);
    drawRecoveryMark();
}

void drawRecoveryMark()
{
    if (state.recoveryOpen) {
        writeMarked(statusRow, recoveryMarkColumn, state.colorScheme[colorDialog],
                    "[" + state.colorSwitch[colorFileName] + "S" + state.colorSwitch[colorDialog] + "]");
    } else {
        writeText(statusRow, recoveryMarkColumn, state.colorScheme[colorFileName], "   ");
    }
}

void drawReadKeyBar()
{
    std::string bar;
    for (const KeyLabel& label : readKeyLabels) {
        if (!bar.empty()) {
            bar += state.colorSwitch[colorFileName];
        }
        bar += label.key;
        bar += state.colorSwitch[colorDialog];
        bar += label.description;
    }
    writeMarked(25, 3, state.colorScheme[colorFileName], bar);
}

namespace {

enum class EndMark { none, endOfFile, topOfFile };

// TOF wins over EOF, so a one-sector source shows TOF.
EndMark endMarkFor(int64_t current, int64_t last)
{
    if (current == 0) {
        return EndMark::topOfFile;
    }
    return current == last ? EndMark::endOfFile : EndMark::none;
}

}  // namespace

void drawEndMarks()
{
    const EndMark mark = endMarkFor(state.currentSector, state.lastSector);
    if (mark == EndMark::none) {
        writeText(statusRow, endMarkColumn, state.colorScheme[colorDialog], "     ");
        return;
    }
    writeMarked(statusRow, endMarkColumn, state.colorScheme[colorDialog],
                "(" + state.colorSwitch[colorFileName] + (mark == EndMark::topOfFile ? "TOF" : "EOF") +
                    state.colorSwitch[colorDialog] + ")");
}

// Over both marks, while the sector shown could not be read, its failure,
// steady, so that its zeros never pass for data.
void drawReadMarks()
{
    if (state.sectorUnread) {
        writeText(statusRow, modeMarkColumn, state.colorScheme[colorFileName], state.unreadMark);
        return;
    }
    writeText(statusRow, modeMarkColumn, state.colorScheme[colorFileName], " Read ");
    drawEndMarks();
}

// The dark rows of the position bar below row 2, 0 to 22, for sector
// current of a source whose last sector is last.
static int positionBarLength(int64_t current, int64_t last)
{
    if (last < 0 || current >= last) {
        return positionBarRows;
    }
    if (current < 0) {
        return 0;
    }
    // Sector numbers stay below 2^55 (a 64-bit byte size), so the product fits.
    return static_cast<int>(positionBarRows * (current + 1) / (last + 1));
}

namespace {

constexpr int barCells = positionBarRows + 1;  // column 1, rows 2 to 24
constexpr int cellBytes = 2;
constexpr int rowBytes = screenColumns * cellBytes;

// Rows 2 to 2 + dark dark, the rest to row 24 light.
void drawPositionBar(int dark)
{
    fillBox(2, 1, dark + 1, 1, state.colorScheme[colorOddBytes], 0xB2);
    if (dark < positionBarRows) {
        fillBox(3 + dark, 1, positionBarRows - dark, 1, state.colorScheme[colorEvenBytes], 0xB0);
    }
}

// Numbers wider than their 5 places take the blanks before "Mode:" (down to
// one); only wider still does the text start left of column 27, and the
// name gives way. Row 2 up to the status text is drawn again first, so a
// status text that shrinks leaves no stale cells. Gives the column of the
// current sector's number.
int drawStatusWhole(const std::string& current, const std::string& last)
{
    const int extra = static_cast<int>(current.size() + last.size()) - 10;
    const int blanks = std::max(1, statusBlanks - std::max(0, extra));
    const int column = statusColumn - std::max(0, extra - (statusBlanks - 1));
    const std::string name = shownName(column);
    const int nameEnd = 4 + static_cast<int>(name.size());
    if (nameEnd < column) {
        writeText(statusRow, nameEnd, state.colorScheme[colorDialog],
                  std::string_view(spaces.data(), static_cast<std::size_t>(column - nameEnd)));
    }
    drawSourceName(name);
    const Attribute label = state.colorScheme[colorDialog];
    const Attribute number = state.colorScheme[colorFileName];
    int at = column;
    const auto put = [&at](Attribute attribute, std::string_view text) {
        writeText(statusRow, at, attribute, text);
        at += static_cast<int>(text.size());
    };
    put(label, "Sector: ");
    const int numberColumn = at;
    put(number, current);
    put(label, " of ");
    put(number, last);
    put(label, std::string_view(spaces.data(), static_cast<std::size_t>(blanks)));
    put(label, "Mode:");
    drawReadMarks();
    drawPositionBar(positionBarLength(state.currentSector, state.lastSector));
    return numberColumn;
}

// What a drawing of the status line is made from besides the current
// sector: the name aside, a few plain values compared at once.
struct StatusInputs {
    int64_t lastSector = 0;
    std::array<Attribute, 6> colors{};  // dialog, file name, odd, even, and the two switches
    uint8_t mode = 0;
    bool hex = false;
    uint8_t currentWidth = 0;
    bool unread = false;
    std::string_view unreadMark;
    bool operator==(const StatusInputs&) const = default;
};

Attribute switchAttribute(int color)
{
    const std::string& marker = state.colorSwitch[static_cast<std::size_t>(color)];
    return marker.size() == 2 ? static_cast<Attribute>(marker[1]) : Attribute{0};
}

StatusInputs statusInputs(const std::string& current)
{
    return {.lastSector = state.lastSector,
            .colors = {state.colorScheme[colorDialog], state.colorScheme[colorFileName],
                       state.colorScheme[colorOddBytes], state.colorScheme[colorEvenBytes],
                       switchAttribute(colorDialog), switchAttribute(colorFileName)},
            .mode = videoMode(),
            .hex = state.hexNumbers,
            .currentWidth = static_cast<uint8_t>(current.size()),
            .unread = state.sectorUnread,
            .unreadMark = state.unreadMark};
}

// What the last drawing of the status line was made from and what it left
// on the page. While all of that still holds, a new drawing differs from it
// only in the current sector's digits, the end mark and the bar, so only
// those cells are stored: paging and a scan (once a block) draw the
// status line over and over with little else changed.
// Anything else that wrote to row 2 or the bar meanwhile (a read error, a
// window) makes the page differ, and the line is drawn whole.
struct StatusDrawn {
    bool valid = false;
    StatusInputs inputs;
    std::string sourceName;
    int numberColumn = 0;
    EndMark mark = EndMark::none;
    int dark = 0;
    std::array<uint8_t, rowBytes> row{};
    std::array<uint16_t, barCells> bar{};
};

StatusDrawn drawn;

const uint8_t* barCell(const uint8_t* page, int r) { return page + (statusRow - 1 + r) * rowBytes; }

bool pageAsDrawn(const uint8_t* page)
{
    if (std::memcmp(page + (statusRow - 1) * rowBytes, drawn.row.data(), rowBytes) != 0) {
        return false;
    }
    for (int r = 0; r < barCells; ++r) {
        if (std::memcmp(barCell(page, r), &drawn.bar[static_cast<std::size_t>(r)], cellBytes) != 0) {
            return false;
        }
    }
    return true;
}

void recordDrawn(const uint8_t* page, const StatusInputs& inputs, int numberColumn)
{
    drawn.valid = true;
    drawn.inputs = inputs;
    drawn.sourceName = state.sourceName;
    drawn.numberColumn = numberColumn;
    drawn.mark = endMarkFor(state.currentSector, state.lastSector);
    drawn.dark = positionBarLength(state.currentSector, state.lastSector);
    std::memcpy(drawn.row.data(), page + (statusRow - 1) * rowBytes, rowBytes);
    for (int r = 0; r < barCells; ++r) {
        std::memcpy(&drawn.bar[static_cast<std::size_t>(r)], barCell(page, r), cellBytes);
    }
}

}  // namespace

void drawStatusLine()
{
    const std::string current = sectorText();
    const StatusInputs inputs = statusInputs(current);
    const uint8_t* page = shownCells();
    if (!drawn.valid || !(inputs == drawn.inputs) || drawn.sourceName != state.sourceName || !pageAsDrawn(page)) {
        recordDrawn(page, inputs, drawStatusWhole(current, formatSectorNumber(state.lastSector, state.hexNumbers)));
        return;
    }
    writeText(statusRow, drawn.numberColumn, state.colorScheme[colorFileName], current);
    if (!state.sectorUnread && endMarkFor(state.currentSector, state.lastSector) != drawn.mark) {
        drawEndMarks();
    }
    const int dark = positionBarLength(state.currentSector, state.lastSector);
    if (dark != drawn.dark) {
        drawPositionBar(dark);
    }
    recordDrawn(page, inputs, drawn.numberColumn);
}

// A "/" shown stands only for a "/" in the name: no other character or
// stray byte shows as one.
std::string displayName(std::string_view sourceName)
{
    const std::string shown = nameAsShown(sourceName);
    if (shown.size() <= shortNameLength) {
        return shown;
    }
    const std::size_t slash = shown.rfind('/');
    const std::string_view tail = std::string_view(shown).substr(slash == std::string::npos ? 0 : slash + 1);
    return fitShownStart(tail, shortNameLength);
}

std::string sectorText() { return formatSectorNumber(state.currentSector, state.hexNumbers); }

namespace {

constexpr int16_t readFailureWaitSeconds = 3;
constexpr Attribute blinkBit = 0x80;

void writeReadFailure(std::string_view failure)
{
    writeText(statusRow, modeMarkColumn, static_cast<Attribute>(state.colorScheme[colorFileName] ^ blinkBit), failure);
}

std::string_view readSourceSector() { return state.diskMode ? readDriveSector() : readFileSector(); }

}  // namespace

// A failure stands on row 2 where the mode mark stands, blinking, until a
// key or 3 seconds, beside the number of the sector that failed.
std::string_view readAndReportSector()
{
    const std::string_view failure = readSourceSector();
    if (!failure.empty()) {
        drawStatusLine();
        writeReadFailure(failure);
        waitForKey(readFailureWaitSeconds);
    }
    return failure;
}

// The status line drawn after the wait keeps the failure there, steady, as
// the sector's unread mark. Without the wait (a scan) the failure stands
// blinking until the next sector's status line, and a waiting key stays
// for the scan to see.
bool readCurrentSector(bool waitOnError)
{
    const std::string_view failure = waitOnError ? readAndReportSector() : readSourceSector();
    drawScanStatus(waitOnError ? std::string_view() : failure);
    return failure.empty();
}

void drawScanStatus(std::string_view failure)
{
    drawStatusLine();
    if (!failure.empty()) {
        writeReadFailure(failure);
    }
}
