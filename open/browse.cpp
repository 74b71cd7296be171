// The directory browser: the "Directory path?" window, the list of names
// and the paged window they are picked from.
//
// The names are held once, in state.dirList, in the byte order the
// directory search gives; a page draws its 60 names straight from there,
// so paging costs nothing however long the list is. The shown name is
// only ever the list's picture of a name (see core/names.h): the one given
// back is the real full name. A name the list cuts is shown whole, or as
// much of its end as fits, on the free row below the names while it is
// highlighted.
#include "open/browse.h"

#include <algorithm>

#include "core/names.h"
#include "core/state.h"
#include "screen/input.h"
#include "screen/message.h"
#include "screen/screen.h"
#include "screen/window.h"

namespace {

// Where the browser stands: counts and positions are 1-based entry
// numbers in full width, so any number of names can be listed.
struct DirPage {
    int64_t count = 0;          // names in the list
    int rowsPerColumn = 1;      // 1 to 15
    int64_t pageStart = 0;      // names before the page shown: 0, 60, 120 ...
    int64_t selected = 1;       // the highlighted entry
    int64_t columnFirst = 1;    // the entry at the top of its column
    int columnOffset = 2;       // 2, 17, 32 or 47: names start at column + 9
};

constexpr uint8_t ordinaryFiles = 0x20;
constexpr uint16_t refusalFrequency = 1000;
constexpr uint16_t refusalMilliseconds = 60;
constexpr int columnWidth = 15;
constexpr int firstNameRow = 7;
constexpr int firstNameColumn = 11;  // the first column's names start here
// The most columns a name takes in its column.
constexpr std::size_t dirNameColumns = 14;
// The last column a name of the fourth column reaches.
constexpr int lastNameColumn = firstNameColumn + 3 * columnWidth + static_cast<int>(dirNameColumns) - 1;
constexpr auto wholeNameColumns = static_cast<std::size_t>(lastNameColumn - firstNameColumn + 1);
constexpr std::size_t titlePatternLength = 45;  // "Directory of " and this fit the frame
constexpr std::string_view currentDirectory = "./";
constexpr std::string_view everyName = "*.*";
static_assert(maxNameLength == 4095, "the refusal names the limit");
constexpr std::string_view pathTooLong = "Path longer than 4095 bytes:  try again!";

void refuse() { tone(refusalFrequency, refusalMilliseconds); }

// The directory to offer, ending with "/". An empty one is the current
// directory. One that "/" and the search's "*.*" would carry past a
// name's 4095 bytes is offered as "./": cut, it would name another
// directory or none, and whole it could only be refused. A path that
// already ends with "/" was typed so and is offered again to be mended.
std::string offeredPath(const std::string& path)
{
    if (path.empty()) {
        return std::string(currentDirectory);
    }
    if (path.back() == '/') {
        return path.size() <= maxNameLength ? path : std::string(currentDirectory);
    }
    return path.size() + 1 + everyName.size() <= maxNameLength ? path + "/" : std::string(currentDirectory);
}

// Every name the search finds, in the order found; none for a pattern
// that matches nothing or a directory that cannot be read.
void listNames(const std::string& pattern)
{
    DosFindData found;
    if (dosFindFirst(pattern, ordinaryFiles, found) != ioOk) {
        return;
    }
    do {
        state.dirList.push_back(std::move(found.name));
    } while (dosFindNext(found) == ioOk);
    dosFindClose(found);
}

const std::string& nameAt(int64_t entry) { return state.dirList[static_cast<std::size_t>(entry - 1)]; }

int rowOf(const DirPage& page) { return static_cast<int>(page.selected - page.columnFirst) + firstNameRow; }

int columnOf(const DirPage& page) { return page.columnOffset + 9; }

void writeSelected(const DirPage& page, Attribute attribute)
{
    writeText(rowOf(page), columnOf(page), attribute, dirDisplayName(nameAt(page.selected)));
}

// The row below the names is left blank by the list, and cleared with it.
int wholeNameRow(const DirPage& page) { return page.rowsPerColumn + firstNameRow; }

// The highlighted name whole (its end where it is longer than the row)
// when the list shows it cut, in the title's colour; else the blank row.
void drawWholeName(const DirPage& page)
{
    const std::string& name = nameAt(page.selected);
    std::string line = nameAsShown(name).size() > dirNameColumns ? fitNameEnd(name, wholeNameColumns) : "";
    line.resize(wholeNameColumns, ' ');
    writeText(wholeNameRow(page), firstNameColumn, state.colorScheme[colorOddBytes], line);
}

// Every cell a name of the page may have used is cleared, to the last
// column of the fourth column's longest names. The cleared cells take the
// console's text attribute, as the title box behind the prompt left it.
void clearListArea(const DirPage& page)
{
    consoleSetWindow(9, firstNameRow, lastNameColumn, static_cast<uint8_t>(page.rowsPerColumn + firstNameRow));
    consoleClear();
    consoleSetWindow(1, 1, screenColumns, screenRows);
}

void drawHint(const DirPage& page)
{
    const auto& cs = state.colorSwitch;
    writeMarked(page.rowsPerColumn + 8, 29, state.colorScheme[colorEvenBytes],
                "[ " + cs[colorOddBytes] + "PgUp" + cs[colorEvenBytes] + "/" + cs[colorOddBytes] + "PgDn for More " +
                    cs[colorEvenBytes] + "]");
}

// The page's names column after column; the first of them is selected.
void drawDirPage(DirPage& page, int64_t start)
{
    const int64_t end = std::min(start + namesPerPage, page.count);
    page.columnOffset = 2;
    for (int64_t first = start + 1; first <= end; first += page.rowsPerColumn) {
        for (int64_t entry = first; entry <= std::min(end, first + page.rowsPerColumn - 1); ++entry) {
            writeText(static_cast<int>(entry - first) + firstNameRow, columnOf(page), state.colorScheme[colorEvenBytes],
                      dirDisplayName(nameAt(entry)));
        }
        page.columnOffset += columnWidth;
    }
    page.selected = start + 1;
    page.columnFirst = start + 1;
    page.columnOffset = 2;
}

void moveColumn(DirPage& page, int64_t direction)
{
    page.columnFirst += direction * page.rowsPerColumn;
    page.columnOffset += static_cast<int>(direction) * columnWidth;
}

// One key of the browser; false when the move is refused.
bool moveUp(DirPage& page)
{
    if (page.selected <= page.pageStart + 1) {
        return false;
    }
    --page.selected;
    if (page.selected < page.columnFirst) {
        moveColumn(page, -1);
    }
    return true;
}

bool moveDown(DirPage& page)
{
    if (page.selected >= page.count || page.selected >= page.pageStart + namesPerPage) {
        return false;
    }
    ++page.selected;
    if (page.selected >= page.columnFirst + page.rowsPerColumn) {
        moveColumn(page, 1);
    }
    return true;
}

bool moveLeft(DirPage& page)
{
    if (page.selected <= page.pageStart + page.rowsPerColumn) {
        return false;
    }
    page.selected -= page.rowsPerColumn;
    moveColumn(page, -1);
    return true;
}

bool moveRight(DirPage& page)
{
    const int64_t target = page.selected + page.rowsPerColumn;
    if (target > page.count || target > page.pageStart + namesPerPage) {
        return false;
    }
    page.selected = target;
    moveColumn(page, 1);
    return true;
}

bool pageUp(DirPage& page)
{
    if (page.pageStart == 0) {
        return false;
    }
    clearListArea(page);
    page.pageStart = std::max<int64_t>(0, page.pageStart - namesPerPage);
    drawDirPage(page, page.pageStart);
    return true;
}

bool pageDown(DirPage& page)
{
    if (page.count - namesPerPage <= page.pageStart) {
        return false;
    }
    clearListArea(page);
    page.pageStart += namesPerPage;
    drawDirPage(page, page.pageStart);
    return true;
}

struct BrowserKey {
    KeyCode key;
    bool (*run)(DirPage&);
};

constexpr BrowserKey browserKeys[] = {
    {keyUp, moveUp},       {keyDown, moveDown}, {keyLeft, moveLeft},
    {keyRight, moveRight}, {keyPgUp, pageUp},   {keyPgDn, pageDown},
};

// A refused move and any key not in the table sound the refusal tone.
void actOnKey(DirPage& page, KeyCode key)
{
    for (const BrowserKey& entry : browserKeys) {
        if (entry.key == key) {
            if (!entry.run(page)) {
                refuse();
            }
            return;
        }
    }
    refuse();
}

// The directory part of the path listed, and the name picked in it.
std::string chosenName(const DirPage& page)
{
    const std::size_t slash = state.directoryPath.rfind('/');
    state.directoryPath.erase(slash == std::string::npos ? 0 : slash + 1);
    return state.directoryPath + nameAt(page.selected);
}

}  // namespace

std::string dirDisplayName(std::string_view name)
{
    const std::string shown = nameAsShown(name);
    const std::size_t dot = shown.find('.');
    const bool shortShape =
        dot != std::string::npos && dot >= 1 && dot <= 8 && shown.rfind('.') == dot && shown.size() - dot - 1 <= 3;
    if (shortShape) {
        return shown.substr(0, dot) + std::string(8 - dot, ' ') + shown.substr(dot);
    }
    return fitShownStart(shown, dirNameColumns);
}

// A path that "*.*" would carry past 4095 bytes is refused with a message
// and lists nothing, so the prompt comes back.
void readDirectory()
{
    const auto& cs = state.colorScheme;
    openWindow(5, 5, 4, 70, cs[colorOddBytes], frameDouble, "Directory", cs[colorEvenBytes], true, true);
    writeText(7, 7, cs[colorEvenBytes], "Directory path?");
    state.directoryPath = offeredPath(state.directoryPath);
    state.dirPattern = state.directoryPath;
    KeyCode exitKey = 0;
    inputName(7, 23, 35, cs[colorOddBytes], state.dirPattern, exitKey);
    if (state.dirPattern.empty()) {
        state.dirPattern = state.directoryPath;
    }
    state.directoryPath = state.dirPattern;
    if (state.dirPattern.back() == '/') {
        state.dirPattern += everyName;
    }
    std::vector<std::string>().swap(state.dirList);
    if (state.dirPattern.size() > maxNameLength) {
        closeWindow();
        showError(pathTooLong);
        return;
    }
    writeText(8, 7, static_cast<Attribute>(cs[colorOddBytes] ^ 0x80), "Reading Directory...");
    showCursor(false);
    listNames(state.dirPattern);
    closeWindow();
}

void browseDirectory(std::string& chosen)
{
    const auto& cs = state.colorScheme;
    DirPage page;
    page.count = static_cast<int64_t>(state.dirList.size());
    page.rowsPerColumn = page.count > namesPerPage ? 15 : static_cast<int>((page.count + 3) / 4);
    openWindow(5, 8, page.rowsPerColumn + 3, 64, cs[colorEvenBytes], frameDouble,
               "Directory of " + fitNameEnd(state.dirPattern, titlePatternLength), cs[colorOddBytes], true, true);
    drawDirPage(page, 0);
    if (page.count > namesPerPage) {
        drawHint(page);
    }
    showCursor(false);
    for (;;) {
        writeSelected(page, cs[colorEditCursor]);
        drawWholeName(page);
        state.lastKey = readKey();
        writeSelected(page, cs[colorEvenBytes]);
        if (state.lastKey == keyEnter || state.lastKey == keyEsc) {
            break;
        }
        actOnKey(page, state.lastKey);
    }
    chosen = state.lastKey == keyEnter ? chosenName(page) : std::string();
    showCursor(true);
    closeWindow();
    std::vector<std::string>().swap(state.dirList);
}
