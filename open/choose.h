// Choosing and opening the source: the title box and the source prompt.
#pragma once

// Returns with a source open, or false when the user chose to leave.
[[nodiscard]] bool chooseSource();
