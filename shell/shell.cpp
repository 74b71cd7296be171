// The program's entry and spine: start-up, the Read-mode command loop with
// its key table, the sector moves, the exit prompt and shut-down.
//
// Read mode reads one key at a time and runs the command the key table
// names for it to its end before the next key is read.
#include "shell/shell.h"

#include "config/customize.h"
#include "config/settings.h"
#include "edit/edit.h"
#include "open/choose.h"
#include "recovery/recovery.h"
#include "screen/message.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "search/find.h"
#include "search/seek.h"
#include "shell/highlight.h"
#include "view/display.h"
#include "view/help.h"
#include "view/mainscreen.h"
#include "where/where.h"

// The Read-mode commands, defined below the key table that names them.
static void confirmExit(std::string_view keyName);
static void goFirstSector();
static void goLastSector();
static void nextSector();
static void previousSector();
static void setColorMode(bool useColor);
static void toggleNonAscii();
static void toggleNumberBase();
static void selectNewSource();

namespace {

// A command-line switch, told apart from a name without regard to case.
bool isSwitch(std::string_view parameter, std::string_view name)
{
    if (parameter.size() != name.size()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = parameter[i];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (c != name[i]) {
            return false;
        }
    }
    return true;
}

// Reads and shows the sector a move has arrived at.
void showNewSector(int64_t sector)
{
    state.currentSector = sector;
    readCurrentSector();
    showSector();
}

void exitOnEsc() { confirmExit(" Esc "); }
void exitOnF9() { confirmExit(" F9 "); }
void exitOnCtrlBreak() { confirmExit(" Ctrl-Break "); }
void exitOnCtrlC() { confirmExit(" Ctrl-C "); }
void colorOn() { setColorMode(true); }
void colorOff() { setColorMode(false); }

// Ctrl-Z: after the customization screen the sector is read again, and
// Read mode always comes back in colour, with the settings now in use.
void customizeFromReadMode()
{
    if (customizeSettings() == CustomizeResult::unknownVersion) {
        shutDown();
    }
    readCurrentSector();
    setColorMode(true);
}

// A confirmed write may have changed a file system: its map is read again.
void editSector()
{
    enterEditMode();
    if (state.sectorWritten) {
        forgetWhereMap();
    }
}

// One Read-mode key: its command, and whether found bytes lose their
// colour before it runs (the moves, seeks and searches).
struct ReadCommand {
    KeyCode key;
    void (*run)();
    bool clearsFound;
};

// clang-format off
constexpr ReadCommand readCommands[] = {
    {keyF1, openRecoveryDialog, false},
    {keyF2, saveSectorToRecovery, false},
    {keyF3, editSector, false},
    {keyF4, seekSector, true},
    {keyShiftF4, seekOffset, true},
    {keyF5, selectNewSource, false},
    {keyF6, findHexSequence, true},
    {keyF7, toggleNonAscii, false},
    {keyShiftF7, toggleNumberBase, false},
    {keyF8, findTextString, true},
    {keyShiftF8, repeatSearch, true},
    {keyF9, exitOnF9, false},
    {keyF10, showReadHelp, false},
    {keyHome, goFirstSector, true},
    {keyEnd, goLastSector, true},
    {keyPgDn, nextSector, true},
    {keyDown, nextSector, true},
    {keyRight, nextSector, true},
    {keyTab, nextSector, true},
    {keyPgUp, previousSector, true},
    {keyUp, previousSector, true},
    {keyLeft, previousSector, true},
    {keyShiftTab, previousSector, true},
    {keyIns, colorOn, false},
    {keyDel, colorOff, false},
    {keyEsc, exitOnEsc, false},
    {keyCtrlBreak, exitOnCtrlBreak, false},
    {keyCtrlC, exitOnCtrlC, false},
    {keyCtrlR, highlightRecords, false},
    {keyCtrlZ, customizeFromReadMode, false},
    {keyCtrlW, showWhatIsHere, false},
    {keyCtrlF, goToFile, true},
};
// clang-format on

const ReadCommand* findCommand(KeyCode key)
{
    for (const ReadCommand& command : readCommands) {
        if (command.key == key) {
            return &command;
        }
    }
    return nullptr;
}

}  // namespace

// The state is reset whole here, before the settings are loaded into it,
// so every run (every test run included) starts from the same record.
void programMain()
{
    state = ProgramState{};
    initScreen();
    loadStartupSettings();
    state.savedPalette = static_cast<uint8_t>(readColorSelect() & 0xC0);
    state.savedCursorShape = getCursorShape();
    buildColorScheme(true);
    initProgramState();
    if (isSwitch(state.param1, "/I")) {
        static_cast<void>(customizeSettings());
        shutDown();
    }
    startUp();
    setCursorShape(cursorBlock);
    showCursor(false);
    commandLoop();
    shutDown();
}

// Parameters are kept as typed: Linux names are case-sensitive, and only
// the switches are compared without regard to case.
void initProgramState()
{
    state.currentSector = 0;
    state.recordLength = 0;
    state.showNonAscii = state.selectNew = state.nameOnCommandLine = false;
    state.recordHighlight = state.recoveryOpen = state.diskMode = state.quitRequested = false;
    state.recordColorFlag = state.defaultKeysActive = state.foundShown = false;
    state.sourceName.clear();
    state.searchText.clear();
    state.searchEntry.clear();
    state.inputText.clear();
    state.recoveryName.clear();
    state.recordLengthText.clear();
    state.lastSearchKind = searchKindNone;
    state.param1 = commandLineParameter(1);
    state.param2 = commandLineParameter(2);
    state.slotDepth = 0;
    state.directoryPath = dosCurrentDirectory();
    buildColorScheme(!isSwitch(state.param1, "/B") && !isSwitch(state.param2, "/B"));
}

// With exactly two parameters the first is the name even when it is "/B".
// A map read from another source (or another run) is never reused.
void startUp()
{
    forgetWhereMap();
    const int count = commandLineCount();
    if (count == 2 || (count == 1 && !isSwitch(state.param1, "/B"))) {
        state.nameOnCommandLine = true;
    }
    if (!chooseSource()) {
        shutDown();
    }
    drawMainFrame();
    readCurrentSector();
    restorePaneColors();
    showSector();
    if (state.nameOnCommandLine) {
        goToStartPosition();
    }
    drawReadKeyBar();
}

void commandLoop()
{
    do {
        state.lastKey = readKey();
        const ReadCommand* command = findCommand(state.lastKey);
        if (state.foundShown && command != nullptr && command->clearsFound) {
            restorePaneColors();
            state.foundShown = false;
        }
        if (command != nullptr) {
            command->run();
        } else {
            click();
        }
    } while (!state.quitRequested);
}

static void confirmExit(std::string_view keyName)
{
    if (state.noConfirm) {
        state.quitRequested = true;
        return;
    }
    openWindow(10, 20, 6, 40, state.colorScheme[colorDialog], frameDoubleHorizontal, "Interruption!",
               state.colorScheme[colorDialog], true, true);
    writeMarked(12, 22, state.colorScheme[colorFileName],
                std::string(keyName) + state.colorSwitch[colorDialog] + "has been struck. ");
    writeText(14, 23, state.colorScheme[colorDialog], "Exit to DOS? ");
    showCursor(true);
    moveCursor(14, 37);
    state.lastKey = readKey();
    showCursor(false);
    if (state.lastKey == 'Y' || state.lastKey == 'y') {
        state.quitRequested = true;
    }
    closeWindow();
}

// ------------------------------------------------------------ sector moves

static void goFirstSector()
{
    if (state.currentSector == 0) {
        click();
        return;
    }
    showNewSector(0);
}

static void goLastSector()
{
    if (state.currentSector == state.lastSector) {
        click();
        return;
    }
    showNewSector(state.lastSector);
}

static void nextSector()
{
    if (state.currentSector + 1 > state.lastSector) {
        click();
        return;
    }
    showNewSector(state.currentSector + 1);
}

static void previousSector()
{
    if (state.currentSector <= 0) {
        click();
        return;
    }
    showNewSector(state.currentSector - 1);
}

// ------------------------------------------------------- view and source

// The whole main screen again, without reading the sector again.
static void setColorMode(bool useColor)
{
    buildColorScheme(useColor);
    drawMainFrame();
    drawReadKeyBar();
    restorePaneColors();
    showSector();
    drawStatusLine();
}

static void toggleNonAscii()
{
    state.showNonAscii = !state.showNonAscii;
    showSector();
}

static void toggleNumberBase()
{
    state.hexNumbers = !state.hexNumbers;
    drawStatusLine();
}

// From now on the source is always asked for; chooseSource closes the old
// source, and Esc at its prompt ends the program. The Recovery File is
// closed first, so that a failed close is reported.
static void selectNewSource()
{
    closeRecoveryFile();
    state.selectNew = true;
    startUp();
    drawReadKeyBar();
    readCurrentSector();
    showSector();
}

void shutDown()
{
    if (!state.diskMode && state.sourceFile.handle >= 0) {
        dosClose(state.sourceFile);
    }
    closeRecoveryFile();
    forgetWhereMap();
    writeColorSelect(state.savedPalette);
    setCursorShape(state.savedCursorShape);
    consoleSetWindow(1, 1, screenColumns, screenRows);
    consoleSetTextAttribute(static_cast<uint8_t>(consoleTextAttribute() & 0x0F));
    consoleClear();
    endProgram(0);
}
