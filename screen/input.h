// The line input field: a fixed-length field with fill characters,
// replace-on-type, insert and overtype, and the "Editing Keys" window.
#pragma once

#include <string>

#include "screen/screen.h"

inline constexpr uint8_t fieldFillChar = 0xF9;

// text is passed in and out; exitKey receives the key that ended the field.
void editLine(uint8_t row, uint8_t column, uint8_t length, Attribute attribute, std::string& text, KeyCode& exitKey);
void inputLine(uint8_t row, uint8_t column, uint8_t length, Attribute attribute, std::string& text, KeyCode& exitKey);
