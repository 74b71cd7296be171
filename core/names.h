// Names kept to a width for a window, a field or a message, with "~" where
// they are cut. Pure text: the width is in bytes, one cell each.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A name kept to `width` columns for a window or a message: whole when it
// fits, else "~" and its end, where names tell files apart.
[[nodiscard]] std::string fitNameEnd(std::string_view name, std::size_t width);
// The name whole where it fits in width bytes, else its first width - 1
// bytes and "~".
[[nodiscard]] std::string fitNameStart(std::string_view name, std::size_t width);
