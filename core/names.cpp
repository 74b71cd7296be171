// Names kept to a width: cut at their end or at their start, the cut
// marked with "~".
#include "core/names.h"

std::string fitNameStart(std::string_view name, std::size_t width)
{
    if (name.size() <= width) {
        return std::string(name);
    }
    if (width == 0) {
        return "";
    }
    return std::string(name.substr(0, width - 1)) + "~";
}

std::string fitNameEnd(std::string_view name, std::size_t width)
{
    if (name.size() <= width) {
        return std::string(name);
    }
    if (width == 0) {
        return "";
    }
    return "~" + std::string(name.substr(name.size() - (width - 1)));
}
