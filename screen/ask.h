// The small Yes/No window: one key, read by its scan code.
#pragma once

#include <string_view>

// A question longer than this would carry the window past the screen's
// edges; callers shorten what they put in it.
inline constexpr std::size_t maxQuestionLength = 70;

// True for the Y key, whatever the case or the Shift, Ctrl and Alt state;
// every other key, N and Esc included, is No.
[[nodiscard]] bool askYesNo(std::string_view question);
