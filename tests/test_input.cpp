// The line input field on the scripted host.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/scripted/scripted.h"
#include "screen/input.h"
#include "screen/message.h"
#include "screen/window.h"
#include "tests/support.h"

namespace {

// Drives the line editor through queued key presses and checks the text, exit key, cursor, screen
// cells and clicks it leaves. A test queues its keys, runs one field to its end or until the keys
// run dry, and reads the outcome from an EditRun and from the scripted screen. Field, screen and
// program state are shared globals, so a test that runs several cases calls freshField between
// them, and anything it draws or sets must come after that call. Most expected columns count from
// this row and column.
constexpr int fieldRow = 5;
constexpr int fieldColumn = 10;
constexpr Attribute fieldAttr = 0x70;
const std::string fill = "∙";  // fieldFillChar as the screen shows it

// SetUp runs once per TEST_F, not once per table row, which is why the loops below call freshField
// themselves. Without it a row would start with the screen, tones and state of the row before.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override { freshField(); }

    // A fresh machine and state for each test, and for each case of a table.
    static void freshField()
    {
        // The machine is reset first, so that initScreen at the end works on the new machine and
        // the new state.
        scripted::reset();
        // Assigning a new ProgramState also drops what an unfinished run left behind: a field
        // whose keys ran dry with its window open leaves slotDepth at 1.
        state = ProgramState{};
        // The window test relies on the first two entries: 0x30 is expected on the highlighted
        // letters and 0x1F on the rest of the window's text.
        state.colorScheme = {0x30, 0x1F, 0x4E, 0x2F, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07};
        for (int i = 0; i < colorCount; ++i) {
            // Each entry is a two-byte string, 0xFF and then the scheme's attribute, so this loop
            // must follow the assignment of colorScheme. Entry 0 becomes FF 30.
            state.colorSwitch[i] = std::string{static_cast<char>(0xFF), static_cast<char>(state.colorScheme[i])};
        }
        initScreen();
    }
};

// The keys typed into the field, each at the field's next key read.
void typeIntoField(const std::vector<KeyCode>& keys)
{
    for (KeyCode key : keys) {
        press({key});
    }
}

// What one run of a field leaves behind. When the keys run dry the field has not ended, so the
// cursor and clicks are meaningful, but a test should not take text or exitKey for a final result.
struct EditRun {
    std::string text;
    // Keeps this starting value if the field never writes an exit key.
    KeyCode exitKey = 0xFFFF;
    int cursorColumn = 0;  // field position of the cursor, 1-based
    int clicks = 0;
    scripted::RunResult run;
};

// Runs a field at (5, 10) over the keys: `field` edits the run's text.
EditRun runField(const std::string& text, const std::vector<KeyCode>& keys, const std::function<void(EditRun&)>& field)
{
    EditRun result;
    result.text = text;
    // The keys have to be queued before the run, because the field reads them while runCode is
    // executing.
    typeIntoField(keys);
    // The lambda edits result in place, so text and exitKey are filled by the field itself; run
    // tells whether it returned, failed or ran out of keys.
    result.run = scripted::runCode([&] { field(result); });
    int row = 0;
    scripted::cursorPosition(row, result.cursorColumn);
    // Turns the screen column into a field position: column 10 gives 10 - 9 = 1, column 14 gives
    // 5. In a scrolled field this is the column within the visible part, not the position in the
    // text.
    result.cursorColumn -= fieldColumn - 1;
    uint64_t clickTime = 0;
    for (const scripted::Tone& tone : scripted::tones()) {
        // Clicks are measured by the total length of the tones at the click's frequency, not by
        // the number of tones. Three clicks recorded as one tone of 3 * clickMilliseconds still
        // count as 3.
        if (tone.frequency == clickFrequency) {
            clickTime += tone.stopMs - tone.startMs;
        }
    }
    result.clicks = static_cast<int>(clickTime / clickMilliseconds);
    return result;
}

// Runs editLine (or inputLine) at (5, 10) over the keys.
EditRun edit(const std::string& text, uint8_t length, const std::vector<KeyCode>& keys, bool withWindow = false,
             int capacity = 0)
{
    // The lambda captures by reference, which is sound because runField calls it before edit
    // returns.
    return runField(text, keys, [&](EditRun& run) {
        // Both branches take the same arguments; inputLine adds the Editing Keys window and puts
        // back what was under the field, while editLine leaves its blanks on the screen. The
        // default capacity of 0 goes with fields that hold no more than their length.
        if (withWindow) {
            inputLine(fieldRow, fieldColumn, length, fieldAttr, run.text, run.exitKey, capacity);
        } else {
            editLine(fieldRow, fieldColumn, length, fieldAttr, run.text, run.exitKey, capacity);
        }
    });
}

// Runs editName at (5, 10), 12 columns wide, over the keys.
EditRun editNameField(const std::string& name, const std::vector<KeyCode>& keys)
{
    return runField(name, keys,
                    [](EditRun& run) { editName(fieldRow, fieldColumn, 12, fieldAttr, run.text, run.exitKey); });
}

// Covers fields whose capacity equals their width. The first typed character replaces the whole
// offered text unless a key such as Right or Left came before it; Home does not end that state. At
// the last position a character is still stored, with a click: in four columns, a to f puts abc in
// place, then d, e and f each overwrite position 4, giving "abcf" and 3 clicks. After End on a
// full field the cursor is at 5, past the last position, and a character is refused with a click.
TEST_F(InputTest, EditingKeys)
{
    struct Case {
        const char* name;
        std::string text;
        uint8_t length;
        std::vector<KeyCode> keys;
        // Insert in a full field pushes the last character out without a click: ABCD with x
        // inserted at position 1 becomes xABC.
        std::string result;
        int cursor;  // position when the last key came
        int clicks;
    };
    // clang-format off
    const Case cases[] = {
        {"first key replaces", "ABC", 8, {'x', keyEnter}, "x", 2, 0},
        {"overtype after Right", "ABC", 8, {keyRight, 'x', keyEnter}, "AxC", 3, 0},
        {"insert after Right", "ABC", 8, {keyIns, keyRight, 'x', keyEnter}, "AxBC", 3, 0},
        {"End then Right", "ABC", 8, {keyEnd, keyRight, keyEnter}, "ABC", 4, 0},
        {"End on a full field", "ABCD", 4, {keyEnd, 'q', keyEnter}, "ABCD", 5, 1},
        {"Backspace past a full field", "ABCD", 4, {keyEnd, 'q', keyBackspace, keyEnter}, "ABC", 4, 1},
        {"typing at the last position", "", 4, {'a', 'b', 'c', 'd', 'e', 'f', keyEnter}, "abcf", 4, 3},
        {"insert in a full field", "ABCD", 4, {keyIns, keyLeft, 'x', keyEnter}, "xABC", 2, 0},
        {"Del at position 2", "ABCD", 6, {keyRight, keyDel, keyEnter}, "ACD", 2, 0},
        {"Del past a full field", "ABCD", 4, {keyEnd, keyDel, keyEnter}, "ABCD", 5, 0},
        {"Backspace at position 1", "ABCD", 6, {keyBackspace, keyEnter}, "ABCD", 1, 0},
        {"Backspace in the middle", "ABCD", 8, {keyRight, keyRight, keyBackspace, keyEnter}, "ACD", 2, 0},
        {"Home keeps replace-on-type", "ABC", 8, {keyHome, 'x', keyEnter}, "x", 2, 0},
        {"Left ends replace-on-type", "ABC", 8, {keyLeft, 'x', keyEnter}, "xBC", 2, 0},
        {"Ctrl-E clears", "ABC", 8, {keyRight, keyCtrlE, keyEnter}, "", 1, 0},
        {"Ctrl-E then a key", "ABC", 8, {keyRight, keyCtrlE, 'x', 'y', keyEnter}, "xy", 3, 0},
        {"trailing blanks go, inner stay", "", 10, {'A', 'B', ' ', ' ', 'C', ' ', ' ', keyEnter}, "AB  C", 8, 0},
        {"Right stops one past the text", "AB", 8, {keyRight, keyRight, keyRight, keyRight, keyEnter}, "AB", 3, 0},
        {"Right stops at the last position", "ABCD", 4, {keyRight, keyRight, keyRight, keyRight, keyEnter}, "ABCD",
         4, 0},
        {"other keys are ignored", "AB", 8, {keyF1, keyPgDn, keyTab, 200, keyEnter}, "AB", 1, 0},
        {"Enter on a long text keeps what is shown", "ABCDEFGHI", 6, {keyEnter}, "ABCDEF", 1, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        freshField();
        EditRun run = edit(c.text, c.length, c.keys);
        // The case name goes into each message because the loop runs all rows in one test, and the
        // line number alone would not tell which row failed.
        EXPECT_TRUE(run.run.failure.empty()) << c.name << ": " << run.run.failure;
        EXPECT_EQ(run.text, c.result) << c.name;
        EXPECT_EQ(run.exitKey, keyEnter) << c.name;
        EXPECT_EQ(run.cursorColumn, c.cursor) << c.name;
        EXPECT_EQ(run.clicks, c.clicks) << c.name;
    }
}

// A field that holds more than it shows scrolls so that the cursor always
// stands on one of its columns, and gives back its whole text. Where the
// text goes on past an edge, the edge column shows a mark instead, and
// the cursor is kept off it.
TEST_F(InputTest, AFieldHoldingMoreThanItShowsScrolls)
{
    // With six columns, a text cut on both sides leaves four for characters. After five Rights in
    // abcdefghij the cursor is on f, position 6, and the view starts at position 2: the left mark
    // covers b, c to f are visible, the right mark covers g, and the cursor is in column 5. A
    // sixth Right moves the view on by one.
    struct Case {
        const char* name;
        std::string text;
        int capacity;
        std::vector<KeyCode> keys;  // Enter follows
        std::string result;
        // Read while the field is open, so the place after the last character shows the fill
        // character instead of a blank.
        std::string shown;  // the field's 6 columns when the last key came
        int cursor;         // the cursor's column in the field
        // Counted in the second run, the one that ends with Enter.
        int clicks;
    };
    const std::string path = "/home/user/data/image.bin";
    const std::string before = "◄";
    const std::string after = "►";
    // clang-format off
    const Case cases[] = {
        {"offered whole", path, 30, {}, path, "/home" + after, 1, 0},
        {"End shows the end", path, 30, {keyEnd}, path, before + ".bin" + fill, 6, 0},
        {"Home after End", path, 30, {keyEnd, keyHome}, path, "/home" + after, 1, 0},
        {"typed past the width", "", 30, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}, "abcdefgh", before + "efgh" + fill,
         6, 0},
        {"Home and Right scroll back", "", 30, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', keyHome, keyRight},
         "abcdefgh", "abcde" + after, 2, 0},
        {"typing at the last of the capacity clicks", "", 10, {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 'x'},
         "123456789x", before + "6789x", 6, 2},
        {"End on a full capacity", "1234567890", 10, {keyEnd}, "1234567890", before + "7890" + fill, 6, 0},
        {"a text that ends at the edge has no mark", "abcdef", 30, {}, "abcdef", "abcdef", 1, 0},
        {"Right stops short of the mark", "abcdefghij", 30, {keyRight, keyRight, keyRight, keyRight, keyRight},
         "abcdefghij", before + "cdef" + after, 5, 0},
        {"Right scrolls past the mark", "abcdefghij", 30, {keyRight, keyRight, keyRight, keyRight, keyRight, keyRight},
         "abcdefghij", before + "defg" + after, 5, 0},
        {"Left stops short of the mark", "abcdefghij", 30, {keyEnd, keyLeft, keyLeft, keyLeft, keyLeft}, "abcdefghij",
         before + "ghij" + fill, 2, 0},
        {"Left scrolls past the mark", "abcdefghij", 30, {keyEnd, keyLeft, keyLeft, keyLeft, keyLeft, keyLeft},
         "abcdefghij", before + "fghij", 2, 0},
        {"Home shows the first column", "abcdefghij", 30, {keyEnd, keyHome}, "abcdefghij", "abcde" + after, 1, 0},
        {"a mark never takes a character", "abcdefghij", 30, {keyRight, keyRight, keyRight, keyRight, keyRight,
         keyDel, keyEnd, keyBackspace}, "abcdeghi", before + "ghi" + fill + fill, 5, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        freshField();
        EditRun open = edit(c.text, 6, c.keys, false, c.capacity);  // the script runs dry: the field is still open
        EXPECT_TRUE(open.run.keysRanDry) << c.name;
        EXPECT_EQ(open.cursorColumn, c.cursor) << c.name;
        EXPECT_EQ(scripted::screenText(fieldRow, fieldColumn, 6), c.shown) << c.name;

        // The second run replays the same keys from the start on a new machine, since the first
        // was stopped with its field open and has no final text to compare.
        freshField();
        std::vector<KeyCode> keys = c.keys;
        keys.push_back(keyEnter);
        EditRun run = edit(c.text, 6, keys, false, c.capacity);
        EXPECT_TRUE(run.run.failure.empty()) << c.name << ": " << run.run.failure;
        EXPECT_EQ(run.text, c.result) << c.name;
        EXPECT_EQ(run.clicks, c.clicks) << c.name;
        // The field left behind shows its first columns, marked when the text goes on.
        const std::string ended = c.result.size() > 6 ? c.result.substr(0, 5) + after : c.result.substr(0, 6);
        // The seventh column lies outside the field and must still be blank. The comparison needs
        // seven characters, so a new row whose result is shorter than six would have to be padded
        // here.
        EXPECT_EQ(scripted::screenText(fieldRow, fieldColumn, 7), ended + " ") << c.name;
    }
}

// A name field shows each character of a name as one code and gives back
// the real bytes of every character it holds: a typed glyph as its UTF-8,
// an offered character the code page lacks, or a stray byte, as it was.
TEST_F(InputTest, ANameFieldKeepsTheRealBytesOfWhatItShows)
{
    // The field counts characters for cursor and deletion but bytes for its limit. One Backspace
    // therefore removes both bytes of é, while a name of 4094 bytes refuses é (4096) and accepts b
    // (4095).
    struct Case {
        const char* what;
        std::string name;
        std::vector<KeyCode> keys;  // Enter follows
        // Where a hex escape is followed by a letter that is itself a hex digit, the literal is
        // split in two: "\x80" "b" keeps b from being read as part of the escape.
        std::string result;
        std::string shown;  // the ended field's first columns, as glyphs
        // The 4094-byte row expects 2: one for the refused é and one for b, which takes the last
        // free place. An insert that would pass the limit is refused with a click, and pushes
        // nothing out as it would in a plain field.
        int clicks;
    };
    const std::string a4094(4094, 'a');
    // clang-format off
    const Case cases[] = {
        {"a typed 82h is é", "", {'c', 'a', 'f', 0x82, '.', 'b', 'i', 'n'}, "caf\xC3\xA9.bin", "café.bin", 0},
        {"a glyph of three bytes", "", {'a', 0xC4, 'b'}, "a\xE2\x94\x80" "b", "a─b", 0},
        {"codes no name takes", "", {'a', 0x01, 0xFF, 'b'}, "ab", "ab", 0},
        {"offered whole", "\xE6\x97\xA5-caf\xE9", {}, "\xE6\x97\xA5-caf\xE9", "?-cafΘ", 0},
        {"Del takes a character whole", "caf\xC3\xA9s", {keyRight, keyRight, keyRight, keyDel}, "cafs", "cafs", 0},
        {"Backspace takes a character whole", "\xE2\x82\xAC\xC3\xA9", {keyEnd, keyBackspace}, "\xE2\x82\xAC", "?", 0},
        {"insert before a character", "caf\xC3\xA9", {keyIns, keyRight, keyRight, keyRight, 'x'}, "cafx\xC3\xA9",
         "cafxé", 0},
        {"a glyph typed over a stray byte", "caf\xE9", {keyRight, keyRight, keyRight, 0x82}, "caf\xC3\xA9", "café", 0},
        {"the fill's code is a character", "o\xF9.txt", {keyEnd}, "o\xF9.txt", "o∙.txt", 0},
        {"past 4095 bytes a character is refused", a4094, {keyEnd, 0x82, 'b'}, a4094 + "b",
         std::string(11, 'a') + "►", 2},
        {"insert refuses past 4095 bytes", std::string(4093, 'a') + "\xC3\xA9", {keyIns, keyLeft, 'x'},
         std::string(4093, 'a') + "\xC3\xA9", std::string(11, 'a') + "►", 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        freshField();
        std::vector<KeyCode> keys = c.keys;
        keys.push_back(keyEnter);
        EditRun run = editNameField(c.name, keys);
        EXPECT_TRUE(run.run.failure.empty()) << c.what << ": " << run.run.failure;
        EXPECT_EQ(run.text, c.result) << c.what;
        // Trimming lets the table give just the visible glyphs of the 12 columns. A longer name
        // fills all of them, as 11 characters and the mark.
        EXPECT_EQ(trimRight(scripted::screenText(fieldRow, fieldColumn, 12)), c.shown) << c.what;
        EXPECT_EQ(run.clicks, c.clicks) << c.what;
    }

    // Esc gives the name back as it came, stray bytes and all.
    freshField();
    // The typed x replaces the offered name first, so Esc has something to undo.
    EditRun run = editNameField("o\xF9.txt", {'x', keyEsc});
    EXPECT_EQ(run.text, "o\xF9.txt");
}

// A plain field (a number, a search text) takes 32-127 only.
TEST_F(InputTest, APlainFieldTakesNoOtherGlyph)
{
    EditRun run = edit("", 8, {'a', 0x82, 0xC4, 'b', keyEnter});
    EXPECT_EQ(run.text, "ab");
}

// The mark stands in the field's own colour, and inputLine leaves it too.
TEST_F(InputTest, TheMarkIsInTheFieldsColourAndStaysAfterTheField)
{
    // The row of # in another colour shows which cells the field wrote: it may change its 6
    // columns, and the seventh must stay #.
    writeText(fieldRow, fieldColumn, 0x4E, std::string(12, '#'));
    // Width 6 and capacity 9 with an 8-digit text, so the field opens with its text cut: five
    // digits, then the mark in the sixth column.
    EditRun open = edit("33554420", 6, {}, true, 9);
    EXPECT_TRUE(open.run.keysRanDry);
    EXPECT_EQ(scripted::screenText(fieldRow, fieldColumn, 7), "33554►#");
    EXPECT_EQ(scripted::cellAttr(fieldRow, fieldColumn + 5), fieldAttr);

    // Accepting and leaving by Esc must end in the same picture, since nothing was typed in
    // between.
    for (const KeyCode key : {keyEnter, keyEsc}) {
        freshField();
        writeText(fieldRow, fieldColumn, 0x4E, std::string(12, '#'));
        EditRun run = edit("33554420", 6, {key}, true, 9);
        EXPECT_EQ(run.text, "33554420");
        EXPECT_EQ(scripted::screenText(fieldRow, fieldColumn, 7), "33554►#") << key;
        EXPECT_EQ(scripted::cellAttr(fieldRow, fieldColumn + 5), fieldAttr);
    }
}

TEST_F(InputTest, ExitKeys)
{
    struct Case {
        std::vector<KeyCode> keys;
        bool defaultKeys;
        KeyCode exitKey;
    };
    // F3 and F4 end the field only while defaultKeysActive is set. The last row presses both with
    // the flag off, and the field goes on until Esc.
    const Case cases[] = {
        {{keyUp}, false, keyUp},
        {{keyDown}, false, keyDown},
        {{keyF3}, true, keyF3},
        {{keyF4}, true, keyF4},
        {{keyF3, keyF4, keyEsc}, false, keyEsc},
    };
    for (const Case& c : cases) {
        freshField();
        // Has to follow freshField, which replaces the whole state and would clear the flag.
        state.defaultKeysActive = c.defaultKeys;
        EditRun run = edit("AB", 8, c.keys);
        EXPECT_TRUE(run.run.failure.empty()) << run.run.failure;
        EXPECT_EQ(run.exitKey, c.exitKey);
        // An empty queue proves that the ignored keys were read by this field and not left for a
        // later reader.
        EXPECT_EQ(scripted::keysLeft(), 0u);
    }
}

TEST_F(InputTest, FieldShowsFillCharactersWhileEditing)
{
    // Stands in the first column after the 8-column field, so a fill that runs one too far would
    // overwrite it.
    writeText(fieldRow, fieldColumn + 8, 0x4E, "#");
    // No keys at all: the run stops at the first key read, with the field drawn and the offered
    // text untouched.
    EditRun run = edit("ABC", 8, {});
    EXPECT_TRUE(run.run.keysRanDry);
    EXPECT_EQ(scripted::screenText(fieldRow, fieldColumn, 9), "ABC" + fill + fill + fill + fill + fill + "#")
        << scripted::dumpScreen();
    EXPECT_EQ(scripted::cellAttr(fieldRow, fieldColumn + 7), fieldAttr);
    EXPECT_EQ(run.cursorColumn, 1);
    EXPECT_EQ(scripted::cursorShape(), cursorUnderlineColor);

    freshField();
    run = edit("ABC", 8, {'x'});
    EXPECT_EQ(scripted::screenText(fieldRow, fieldColumn, 8), "x" + fill + fill + fill + fill + fill + fill + fill);
    EXPECT_EQ(run.cursorColumn, 2);

    freshField();
    run = edit("ABCD", 4, {keyEnd, keyBackspace});
    EXPECT_EQ(scripted::screenText(fieldRow, fieldColumn, 4), "ABC" + fill);
}

TEST_F(InputTest, EndRedrawsTheFieldWithBlanks)
{
    // Twelve # under an 8-column field: after Enter, ABC and five blanks replace the first eight,
    // and the ninth keeps its character and its colour.
    writeText(fieldRow, fieldColumn, 0x4E, std::string(12, '#'));
    EditRun run = edit("ABC", 8, {keyEnter});
    EXPECT_EQ(scripted::screenText(fieldRow, fieldColumn, 9), "ABC     #");
    EXPECT_EQ(scripted::cellAttr(fieldRow, fieldColumn + 7), fieldAttr);
    EXPECT_EQ(scripted::cellAttr(fieldRow, fieldColumn + 8), 0x4E);
    EXPECT_EQ(scripted::cursorShape() & 0x2000, 0x2000);  // hidden at the end
}

TEST_F(InputTest, EscReturnsTheTextPassedIn)
{
    // Esc drops what was typed, but trailing blanks of the text passed in are still cut.
    EditRun run = edit("XY  ", 8, {'a', 'b', keyEsc});
    EXPECT_EQ(run.text, "XY");
    EXPECT_EQ(run.exitKey, keyEsc);

    freshField();
    writeText(fieldRow, fieldColumn, 0x4E, std::string(12, '#'));
    // Esc hands back all nine characters although the field has six columns, and the text is drawn
    // in full over the three columns beyond it. Enter on the same text would keep only ABCDEF.
    run = edit("ABCDEFGHI", 6, {'z', keyEsc});
    EXPECT_EQ(run.text, "ABCDEFGHI");
    EXPECT_EQ(scripted::screenText(fieldRow, fieldColumn, 10), "ABCDEFGHI#");
}

TEST_F(InputTest, InsCursorShapes)
{
    edit("AB", 8, {keyIns});
    EXPECT_EQ(scripted::cursorShape(), cursorBlock);

    freshField();
    // Two presses of Ins return to overtype, so the shape is the underline again.
    edit("AB", 8, {keyIns, keyIns, keyEnter});
    // The ended field has set the hidden bit, which is masked out to compare the shape alone.
    EXPECT_EQ(scripted::cursorShape() & ~0x2000, cursorUnderlineColor);

    freshField();
    scripted::setVideoMode(7);
    // freshField already called initScreen in the former video mode, so it is called again once
    // mode 7 is set.
    initScreen();
    edit("AB", 8, {});
    EXPECT_EQ(scripted::cursorShape(), cursorUnderlineMono);
    edit("AB", 8, {keyIns});
    EXPECT_EQ(scripted::cursorShape(), cursorBlock);
}

TEST_F(InputTest, EditingKeysWindowWhileEditing)
{
    // The keys run dry on purpose: the window is there only while the field is open, so it must be
    // examined before the field ends.
    EditRun run = edit("AB", 8, {}, true);
    EXPECT_TRUE(run.run.keysRanDry);
    EXPECT_EQ(state.slotDepth, 1);
    // The four corner cells fix the window's frame at rows 22 to 25 and columns 2 to 79.
    EXPECT_EQ(scripted::cellChar(22, 2), 0xD5);
    EXPECT_EQ(scripted::cellChar(22, 79), 0xB8);
    EXPECT_EQ(scripted::cellChar(25, 2), 0xD4);
    EXPECT_EQ(scripted::cellChar(25, 79), 0xBE);
    EXPECT_EQ(scripted::screenText(22, 3, 16), "[ Editing Keys ]") << scripted::dumpScreen();
    EXPECT_EQ(scripted::cellAttr(22, 3), 0x1F);
    // Column 3 holds the bracket and column 5 the E of Editing, so the title's letters and its
    // brackets are checked for different colours.
    EXPECT_EQ(scripted::cellAttr(22, 5), 0x30);
    EXPECT_EQ(scripted::screenText(23, 7, 67), "CR: Accept  Home: Beginning of line  Esc: Exit  Ctrl-E: Clear entry");
    EXPECT_EQ(scripted::screenText(24, 4, 74),
              "End: End of line     Bksp/Delete: Delete characters  Insert: Ins./Overtype");
    EXPECT_EQ(scripted::cellAttr(23, 7), 0x30);   // C of CR
    EXPECT_EQ(scripted::cellAttr(23, 9), 0x1F);   // the colon
    EXPECT_EQ(scripted::cellAttr(23, 19), 0x30);  // H of Home
    EXPECT_EQ(scripted::cellAttr(24, 25), 0x30);  // B of Bksp
    EXPECT_EQ(scripted::cellAttr(24, 29), 0x1F);  // the slash
    EXPECT_EQ(scripted::cellAttr(24, 30), 0x30);  // D of Delete
    EXPECT_EQ(scripted::cellAttr(24, 36), 0x1F);
}

TEST_F(InputTest, InputLineRestoresTheBottomRows)
{
    // Each row gets its own letter and attribute, from b and 1 in row 1 to z and 25 in row 25, so
    // a row restored to the wrong place or in the wrong colour is noticed.
    for (int row = 1; row <= 25; ++row) {
        writeText(row, 1, static_cast<Attribute>(row), std::string(80, static_cast<char>('a' + row)));
    }
    writeText(fieldRow, fieldColumn, 0x4E, std::string(12, '#'));
    // Copies the page's bytes, characters and attributes alike, so drawing done later does not
    // change the picture to compare with.
    const std::string before(reinterpret_cast<const char*>(videoPage(colorSegment)), videoPageBytes);

    EditRun run = edit("ABCDEFGHI", 6, {'z', keyEsc}, true);
    EXPECT_EQ(run.text, "ABCDEFGHI");
    EXPECT_EQ(state.slotDepth, 0);
    const std::string after(reinterpret_cast<const char*>(videoPage(colorSegment)), videoPageBytes);
    // A row is 80 cells of 2 bytes, 160 in all, so 21 * 160 = 3360 is where row 22 begins. Rows
    // above are left out because the field in row 5 does change.
    EXPECT_EQ(after.substr(21 * 160), before.substr(21 * 160)) << scripted::dumpScreen();
    EXPECT_EQ(scripted::screenText(fieldRow, fieldColumn, 10), "ABCDEFGHI#");
    // The ninth column carries the last letter, I, in the field's colour; the tenth was never
    // written and keeps its own.
    EXPECT_EQ(scripted::cellAttr(fieldRow, fieldColumn + 8), fieldAttr);
    EXPECT_EQ(scripted::cellAttr(fieldRow, fieldColumn + 9), 0x4E);

    freshField();
    writeText(fieldRow, fieldColumn, 0x4E, std::string(12, '#'));
    run = edit("ABC", 8, {'x', 'y', keyEnter}, true);
    EXPECT_EQ(run.text, "xy");
    // Only the two typed characters remain. The other six field columns get back the # that stood
    // there, where editLine alone would leave blanks.
    EXPECT_EQ(scripted::screenText(fieldRow, fieldColumn, 12), "xy##########");
}

}  // namespace
