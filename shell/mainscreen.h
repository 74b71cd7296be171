// The main screen of Read mode: colour scheme, frame, key bar, status line.
#pragma once

#include <string>

#include "shell/state.h"

inline constexpr ColorScheme monochromeScheme = {15, 7, 7, 15, 7, 112, 0, 143, 7, 15, 112};

void buildColorScheme(bool useColor);
void drawMainFrame();
void drawReadKeyBar();
void drawEndMarks();
void drawStatusLine();
[[nodiscard]] std::string displayName(std::string_view sourceName);
