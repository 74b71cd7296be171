// The line input field.
//
// The editor works on a copy of the text of C positions (the field's
// capacity) plus one spare position that always holds fill, so shifting
// left can always pull a fill character in. Each position holds the code
// it shows and the bytes it stands for in the text, which are one and the
// same in a plain field. In a name field a position is one character of
// the name (see core/names.h): the code shown for it, and its real bytes,
// which move with it and are what the field gives back; so the name given
// back is the one the user saw, however its characters were shown. A
// field holds at most C bytes of text. Positions are counted
// from 1 as the user sees them; work[0] is position 1. The field shows L
// of them from position `first` on, scrolling sideways so that the cursor
// is always in view; a field whose capacity is its length never scrolls.
// A field that scrolls shows where its text goes on past an edge: a mark
// in the edge column, which the cursor is kept off. The marks are only
// drawn; the text keeps every character. The first printable key clears
// the field (replaceOnType) so an old value is replaced by typing over it.
#include "screen/input.h"

#include <algorithm>
#include <vector>

#include "core/names.h"
#include "screen/message.h"
#include "screen/window.h"

namespace {

// The small dot of an empty position.
constexpr uint8_t fieldFillChar = 0xF9;
// Code page 437 triangles pointing to where the rest of the text lies.
constexpr char moreBeforeMark = '\x11';
constexpr char moreAfterMark = '\x10';
// A narrower field has no column to spare beside the cursor for a mark.
constexpr int narrowestMarkedField = 3;

enum class FieldKind : uint8_t { text, name };

// A fill position stands for no bytes.
struct Slot {
    char shown = static_cast<char>(fieldFillChar);
    std::string bytes;
};

struct Field {
    FieldKind kind = FieldKind::text;
    int length = 0;          // C, the positions that hold text, and the bytes it may hold
    int shown = 0;           // L, the columns on the screen
    int first = 1;           // the position shown in the field's first column
    std::vector<Slot> work;  // C + 1 positions
    int pos = 1;             // 1 to C + 1
    bool replaceOnType = true;
    bool insertOn = false;
};

Slot& at(Field& field, int position) { return field.work[static_cast<std::size_t>(position - 1)]; }

bool isFill(Field& field, int position) { return at(field, position).bytes.empty(); }

void clearPositions(Field& field) { field.work.assign(static_cast<std::size_t>(field.length + 1), Slot{}); }

// The position a text starts with: a byte, or in a name field a character.
Slot firstSlot(const Field& field, std::string_view text)
{
    if (field.kind == FieldKind::text) {
        return {.shown = text[0], .bytes = std::string(1, text[0])};
    }
    const NameCharacter character = firstNameCharacter(text);
    return {.shown = static_cast<char>(character.shown), .bytes = std::string(text.substr(0, character.length))};
}

// The text's positions, as many as the field holds whole.
void fillPositions(Field& field, std::string_view text)
{
    std::size_t used = 0;
    for (int p = 1; p <= field.length && !text.empty(); ++p) {
        Slot slot = firstSlot(field, text);
        used += slot.bytes.size();
        if (used > static_cast<std::size_t>(field.length)) {
            break;
        }
        text.remove_prefix(slot.bytes.size());
        at(field, p) = std::move(slot);
    }
}

// The position a typed key fills; a fill position for a key the field
// does not take. A plain field takes 32-127; a name field also takes the
// code page's other glyphs, standing for their UTF-8.
Slot typedSlot(const Field& field, KeyCode key)
{
    if (key > 0xFF || (field.kind == FieldKind::text && (key < 32 || key > 127))) {
        return {};
    }
    return {.shown = static_cast<char>(key), .bytes = typedNameBytes(static_cast<uint8_t>(key))};
}

// Whether the field's bytes stay within C with `typed` at the cursor: it
// replaces the position there, or in insert mode pushes the last one out.
bool roomFor(Field& field, const Slot& typed)
{
    std::size_t bytes = typed.bytes.size();
    for (int p = 1; p <= field.length; ++p) {
        bytes += at(field, p).bytes.size();
    }
    bytes -= at(field, field.insertOn ? field.length : field.pos).bytes.size();
    return bytes <= static_cast<std::size_t>(field.length);
}

void setUnderlineCursor() { setCursorShape(videoMode() == 7 ? cursorUnderlineMono : cursorUnderlineColor); }

// Positions pos + 1 to L + 1 move one place to the left.
void shiftLeftFrom(Field& field, int pos)
{
    for (int p = pos; p <= field.length; ++p) {
        at(field, p) = at(field, p + 1);
    }
}

// A character that would carry the text past C bytes is refused with the
// click of a full field.
void typeCharacter(Field& field, Slot typed)
{
    if (field.replaceOnType) {
        clearPositions(field);
        field.pos = 1;
        field.replaceOnType = false;
    }
    if (field.pos <= field.length && !roomFor(field, typed)) {
        click();
        return;
    }
    if (field.pos <= field.length) {
        if (field.insertOn) {
            for (int p = field.length; p > field.pos; --p) {
                at(field, p) = at(field, p - 1);
            }
        }
        at(field, field.pos) = std::move(typed);
    }
    ++field.pos;
    if (field.pos > field.length) {
        click();
        --field.pos;
    }
}

// The last position holding text, plus one; L + 1 for a full field.
int endPosition(Field& field)
{
    int last = 0;
    for (int p = 1; p <= field.length; ++p) {
        if (!isFill(field, p)) {
            last = p;
        }
    }
    return last + 1;
}

// Handles one key; true when it ends the field.
bool handleKey(Field& field, KeyCode key)
{
    if (Slot typed = typedSlot(field, key); !typed.bytes.empty()) {
        typeCharacter(field, std::move(typed));
        return false;
    }
    switch (key) {
    case keyCtrlE:
        clearPositions(field);
        field.pos = 1;
        return false;
    case keyEnter:
    case keyEsc:
    case keyUp:
    case keyDown:
        return true;
    case keyF3:
    case keyF4:
        return state.defaultKeysActive;
    case keyLeft:
        field.pos = std::max(field.pos - 1, 1);
        field.replaceOnType = false;
        return false;
    case keyRight:
        if (!isFill(field, field.pos)) {
            field.pos = std::min(field.pos + 1, field.length);
            field.replaceOnType = false;
        }
        return false;
    case keyBackspace:
        if (field.pos > 1) {
            --field.pos;
            shiftLeftFrom(field, field.pos);
        }
        return false;
    case keyDel:
        shiftLeftFrom(field, field.pos);
        field.replaceOnType = false;
        return false;
    case keyIns:
        field.insertOn = !field.insertOn;
        if (field.insertOn) {
            setCursorShape(cursorBlock);
        } else {
            setUnderlineCursor();
        }
        return false;
    case keyHome:
        field.pos = 1;
        return false;
    case keyEnd:
        field.pos = endPosition(field);
        field.replaceOnType = false;
        return false;
    default:
        return false;
    }
}

std::size_t textLength(std::string_view text)
{
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? 0 : end + 1;
}

// What a field writes at its end: the whole text where the field cannot
// scroll; a scrolling field keeps to its columns, with the mark in the
// last one when the text goes on past it.
std::string shownPart(std::string_view text, std::size_t length, std::size_t capacity)
{
    if (capacity <= length) {
        return std::string(text);
    }
    std::string shown(text.substr(0, length));
    if (length >= narrowestMarkedField && textLength(text) > length) {
        shown.back() = moreAfterMark;
    }
    return shown;
}

void removeTrailingBlanks(std::string& text) { text.erase(textLength(text)); }

bool marksEdges(const Field& field) { return field.length > field.shown && field.shown >= narrowestMarkedField; }

// Whether any position after `position` holds text.
bool textAfter(Field& field, int position)
{
    for (int p = position + 1; p <= field.length; ++p) {
        if (!isFill(field, p)) {
            return true;
        }
    }
    return false;
}

// Scrolls just far enough that the cursor stands on a shown column, and
// off the columns a mark takes: the first while text lies before it, the
// last while text lies after. In a field that cannot scroll, the cursor
// may stand one column past its end.
void keepCursorShown(Field& field)
{
    if (field.length == field.shown) {
        return;
    }
    const int margin = marksEdges(field) ? 1 : 0;
    if (field.pos < field.first + margin) {
        field.first = std::max(1, field.pos - margin);
    } else if (field.pos > field.first + field.shown - 1) {
        field.first = field.pos - field.shown + 1;
    }
    if (margin == 1 && field.pos == field.first + field.shown - 1 && textAfter(field, field.pos)) {
        ++field.first;
    }
}

// The field's columns while it is edited, marks included.
std::string shownColumns(Field& field)
{
    std::string shown;
    for (int p = field.first; p < field.first + field.shown; ++p) {
        shown += at(field, p).shown;
    }
    if (marksEdges(field)) {
        if (field.first > 1) {
            shown.front() = moreBeforeMark;
        }
        if (textAfter(field, field.first + field.shown - 1)) {
            shown.back() = moreAfterMark;
        }
    }
    return shown;
}

// The field's text: each position's bytes, a blank for a fill position.
std::string fieldText(Field& field)
{
    std::string text;
    for (int p = 1; p <= field.length; ++p) {
        text += isFill(field, p) ? std::string(" ") : at(field, p).bytes;
    }
    return text;
}

// What a field shows of a text: a name as its characters are shown.
std::string shownText(std::string_view text, FieldKind kind)
{
    return kind == FieldKind::name ? nameAsShown(text) : std::string(text);
}

int capacityOf(int length, int capacity) { return std::max(capacity, length); }

// The field as it stands once it ended.
void drawEnded(int row, int column, int length, Attribute attribute, std::string_view text, int capacity,
               FieldKind kind)
{
    writeText(row, column, attribute,
              shownPart(shownText(text, kind), static_cast<std::size_t>(length),
                        static_cast<std::size_t>(capacityOf(length, capacity))));
}

// Esc gives back the text exactly as passed in (not cut); every other exit
// key gives the field's contents. Either way trailing blanks go.
void runField(int row, int column, int length, Attribute attribute, std::string& text, KeyCode& exitKey,
              int capacity, FieldKind kind)
{
    showCursor(true);
    exitKey = 0;
    Field field;
    field.kind = kind;
    field.shown = length;
    field.length = capacityOf(length, capacity);
    clearPositions(field);
    fillPositions(field, text);
    setUnderlineCursor();

    for (;;) {
        keepCursorShown(field);
        writeText(row, column, attribute, shownColumns(field));
        moveCursor(row, column + field.pos - field.first);
        KeyCode key = readKey();
        if (handleKey(field, key)) {
            exitKey = key;
            break;
        }
    }

    std::string result = exitKey == keyEsc ? text : fieldText(field);
    drawEnded(row, column, length, attribute, result, capacity, kind);
    removeTrailingBlanks(result);
    text = result;
    showCursor(false);
}

// The two help lines: key names in entry 0, descriptions in entry 1.
void writeEditingKeys()
{
    const std::string& keyColor = state.colorSwitch[colorFileName];
    const std::string& textColor = state.colorSwitch[colorDialog];
    std::string first = "CR" + textColor + ": Accept  " + keyColor + "Home" + textColor + ": Beginning of line  " +
                        keyColor + "Esc" + textColor + ": Exit  " + keyColor + "Ctrl-E" + textColor + ": Clear entry";
    std::string second = "End" + textColor + ": End of line     " + keyColor + "Bksp" + textColor + "/" + keyColor +
                         "Delete" + textColor + ": Delete characters  " + keyColor + "Insert" + textColor +
                         ": Ins./Overtype";
    writeMarked(23, 7, state.colorScheme[colorFileName], first);
    writeMarked(24, 4, state.colorScheme[colorFileName], second);
}

void inputField(int row, int column, int length, Attribute attribute, std::string& text, KeyCode& exitKey,
                int capacity, FieldKind kind)
{
    openWindow(22, 2, 3, 77, state.colorScheme[colorDialog], frameDoubleHorizontal, "Editing Keys",
               state.colorScheme[colorFileName], false, false);
    writeEditingKeys();
    runField(row, column, length, attribute, text, exitKey, capacity, kind);
    closeWindow();
    drawEnded(row, column, length, attribute, text, capacity, kind);
}

}  // namespace

void editLine(int row, int column, int length, Attribute attribute, std::string& text, KeyCode& exitKey,
              int capacity)
{
    runField(row, column, length, attribute, text, exitKey, capacity, FieldKind::text);
}

void inputLine(int row, int column, int length, Attribute attribute, std::string& text, KeyCode& exitKey,
               int capacity)
{
    inputField(row, column, length, attribute, text, exitKey, capacity, FieldKind::text);
}

void editName(int row, int column, int length, Attribute attribute, std::string& name, KeyCode& exitKey)
{
    runField(row, column, length, attribute, name, exitKey, nameFieldCapacity, FieldKind::name);
}

void inputName(int row, int column, int length, Attribute attribute, std::string& name, KeyCode& exitKey)
{
    inputField(row, column, length, attribute, name, exitKey, nameFieldCapacity, FieldKind::name);
}
