// What the fuzz targets share: reading an input as fields, and a broken
// invariant.
//
// An input is read front to back by a Reader; past its end every field is
// 0, so any input, the empty one included, is a complete case.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzing {

struct Reader {
    const uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;

    [[nodiscard]] bool done() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint16_t word() { return static_cast<uint16_t>(byte() | byte() << 8); }
    uint64_t quad()
    {
        uint64_t value = 0;
        for (int i = 0; i < 8; ++i) value |= uint64_t{byte()} << (8 * i);
        return value;
    }
    // Up to count bytes, fewer where the input ends.
    std::string bytes(std::size_t count)
    {
        const std::size_t taken = at < size ? std::min(count, size - at) : 0;
        std::string text(reinterpret_cast<const char*>(data + at), taken);
        at += taken;
        return text;
    }
    std::string rest() { return bytes(size); }
};

// A broken invariant: says which (with what shows it, such as the screen)
// and aborts, which the fuzzer reports as a crash and the driver as a
// failed test.
[[noreturn]] inline void fail(const std::string& what, const std::string& shown = {})
{
    std::fprintf(stderr, "invariant broken: %s\n%s\n", what.c_str(), shown.c_str());
    std::abort();
}

}  // namespace fuzzing
