// The customization screen: the item loop over the two switches and the
// eleven colours, the defaults, the preview and the screen's whole course.
//
// Everything here draws with the working settings, except the key bar,
// which is drawn in the scheme in use. The screen's own frame and texts
// are yellow and white on black.
#include "config/customize.h"

#include <array>
#include <string>

#include "config/store.h"
#include "screen/message.h"
#include "screen/screen.h"
#include "screen/window.h"

namespace {

constexpr int lastItem = 13;
constexpr Attribute screenAttribute = 14;
constexpr Attribute textAttribute = 15;
constexpr int labelColumn = 5;
constexpr int valueColumn = 33;
constexpr std::string_view itemPointer = "\xCD\x10";

constexpr std::array<std::string_view, 2> switchLabels = {"Confirm Writes / Exit?", "Display Values in Hex?"};

int itemRow(int item) { return item + 3; }

Attribute workingColor(int item) { return workingSettings.colors[static_cast<std::size_t>(item - firstColorItem)]; }

// Item 1 answers "Confirm?", so its flag noConfirm shows the other way round.
bool switchAnswer(int item) { return item == 1 ? !workingSettings.noConfirm : workingSettings.hexNumbers; }

void setSwitchAnswer(int item, bool yes)
{
    if (item == 1) {
        workingSettings.noConfirm = !yes;
    } else {
        workingSettings.hexNumbers = yes;
    }
}

void drawSwitchValue(int item)
{
    writeText(itemRow(item), valueColumn, textAttribute, switchAnswer(item) ? "Yes" : "No ");
}

void drawKeyBar()
{
    const auto& cs = state.colorSwitch;
    writeMarked(25, 15, state.colorScheme[colorHelpNormal],
                "[ " + cs[colorHelpBright] + "Esc" + cs[colorHelpNormal] + ":When done  " + cs[colorHelpBright] + "F3" +
                    cs[colorHelpNormal] + ":Mono Defaults  " + cs[colorHelpBright] + "F4" + cs[colorHelpNormal] +
                    ":Color Defaults ]");
}

void drawColorLabels()
{
    for (int item = firstColorItem; item <= lastItem; ++item) {
        drawSettingLabel(item, workingColor(item));
    }
}

void setMonoDefaults() { workingSettings.colors = monochromeScheme; }
void setColorDefaults() { workingSettings.colors = deliveredColors; }

// F3 and F4 on any item: a default colour set, shown at once.
bool takeDefaults(KeyCode key)
{
    if (key == keyF3) {
        setMonoDefaults();
    } else if (key == keyF4) {
        setColorDefaults();
    } else {
        return false;
    }
    drawSample();
    drawColorLabels();
    return true;
}

// A switch item: keys until Up, Down or Esc, which is returned.
KeyCode editSwitch(int item)
{
    showCursor(true);
    moveCursor(itemRow(item), valueColumn);
    KeyCode key = 0;
    do {
        key = readKey();
        if (key == keyEnter) {
            setSwitchAnswer(item, !switchAnswer(item));
        } else if (key == 'N' || key == 'n') {
            setSwitchAnswer(item, false);
        } else if (key == 'Y' || key == 'y') {
            setSwitchAnswer(item, true);
        } else {
            takeDefaults(key);
        }
        drawSwitchValue(item);
        moveCursor(itemRow(item), valueColumn);
    } while (key != keyUp && key != keyDown && key != keyEsc);
    showCursor(false);
    return key;
}

// A colour item: one key.
KeyCode editColor(int item)
{
    drawSettingLabel(item, workingColor(item));
    const KeyCode key = readKey();
    if (key == keyEnter) {
        pickColor(item);
        drawSettingLabel(item, textAttribute);
        drawSample();
    } else {
        takeDefaults(key);
    }
    return key;
}

// Up from item 1 goes to the last item, Down from the last to item 1.
int nextItem(int item, KeyCode key)
{
    if (key == keyDown) {
        return item == lastItem ? 1 : item + 1;
    }
    if (key == keyUp) {
        return item == 1 ? lastItem : item - 1;
    }
    return item;
}

void movePointer(int from, int to)
{
    writeText(itemRow(from), 2, screenAttribute, "  ");
    writeText(itemRow(to), 2, textAttribute, itemPointer);
}

void closeAllWindows()
{
    while (state.slotDepth > 0) {
        closeWindow();
    }
}

void editSettingItems()
{
    int item = 1;
    int previous = 1;
    for (;;) {
        movePointer(previous, item);
        const bool isSwitch = item < firstColorItem;
        const KeyCode key = isSwitch ? editSwitch(item) : editColor(item);
        previous = item;
        item = nextItem(item, key);
        if (!isSwitch) {
            drawSettingLabel(item, textAttribute);
        }
        if (key == keyEsc) {
            writeText(itemRow(item), 2, screenAttribute, "  ");
            return;
        }
    }
}

// The settings are read again on every pass, so "back" at "Update?" drops
// the changes made since.
CustomizeResult runCustomization()
{
    openWindow(1, 1, 24, 79, screenAttribute, frameDoubleHorizontal, "Customization for Bexlor " BEXLOR_VERSION,
               textAttribute, false, false);
    std::string programFileName;
    const LocateResult located = locateProgramFile(programFileName);
    if (located != LocateResult::found) {
        if (located == LocateResult::left) {
            closeWindow();
        }
        return located == LocateResult::left ? CustomizeResult::left : CustomizeResult::unknownVersion;
    }
    fillBox(5, 5, 2, 70, 0, ' ');
    drawSettingLabel(1, textAttribute);
    drawSettingLabel(2, textAttribute);
    drawSettingsPlace(programFileName);
    drawKeyBar();
    UpdateAnswer answer = UpdateAnswer::back;
    do {
        if (!readStoredSettings(programFileName, workingSettings)) {
            showError(programIsInstalled() ? "The settings file's settings cannot be read."
                                           : "The program file's settings cannot be read.");
            closeAllWindows();
            showCursor(false);
            return CustomizeResult::left;
        }
        drawColorLabels();
        drawSwitchValue(1);
        drawSwitchValue(2);
        drawSample();
        editSettingItems();
        answer = askUpdate(programFileName, workingSettings);
    } while (answer == UpdateAnswer::back);
    closeAllWindows();
    showCursor(false);
    applySettings(workingSettings);
    return CustomizeResult::done;
}

}  // namespace

void drawSettingLabel(int item, Attribute attribute)
{
    const std::string_view label = item < firstColorItem
                                       ? switchLabels[static_cast<std::size_t>(item - 1)]
                                       : colorItems[static_cast<std::size_t>(item - firstColorItem)].label;
    writeText(itemRow(item), labelColumn, attribute, label);
}

// While the screen is up, F3 and F4 (the defaults) end a line edit as
// Enter does; the flag is set here and cleared here, whichever way out.
CustomizeResult customizeSettings()
{
    state.defaultKeysActive = true;
    const CustomizeResult result = runCustomization();
    state.defaultKeysActive = false;
    return result;
}
