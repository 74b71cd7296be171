// The line input field: a fixed-length field with fill characters,
// replace-on-type, insert and overtype, and the "Editing Keys" window.
#pragma once

#include <string>

#include "screen/screen.h"

// Fields that take a name hold a whole path.
inline constexpr int nameFieldCapacity = static_cast<int>(maxNameLength);

// text is passed in and out; exitKey receives the key that ended the field.
// The field shows `length` columns and holds up to `capacity` characters
// (never fewer than `length`), scrolling sideways to keep the cursor in
// view; with the capacity left out it holds what it shows.
void editLine(int row, int column, int length, Attribute attribute, std::string& text, KeyCode& exitKey,
              int capacity = 0);
void inputLine(int row, int column, int length, Attribute attribute, std::string& text, KeyCode& exitKey,
               int capacity = 0);
// The same for a name (see core/names.h): the field shows its characters
// in the code page, takes the code page's glyphs typed as well as ASCII,
// and gives back the real bytes of every character it shows. It holds a
// whole path of up to nameFieldCapacity bytes, refusing a character past
// them with the click of a full field.
void editName(int row, int column, int length, Attribute attribute, std::string& name, KeyCode& exitKey);
void inputName(int row, int column, int length, Attribute attribute, std::string& name, KeyCode& exitKey);
