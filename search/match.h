// Pattern matching inside one sector, and the hex entry of F6.
//
// Pure work: the caller passes the bytes and gets values back. A pattern
// is prepared once for a scan; every sector is then matched in time linear
// in its bytes, whatever the pattern and the data.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct SearchPattern {
    std::string bytes;
    // fallback[i]: the length of the longest proper prefix of bytes[0..i]
    // that is also its suffix, where a partial match resumes.
    std::vector<int> fallback;
};

// Starts of the occurrences in one sector, in increasing order.
using MatchStarts = std::array<int16_t, 512>;

[[nodiscard]] SearchPattern preparePattern(std::string_view bytes);
// Every occurrence of the pattern wholly inside bytes, overlapping ones
// included; gives their number and their starts in `starts`.
[[nodiscard]] int findMatches(const SearchPattern& pattern, std::span<const uint8_t> bytes, MatchStarts& starts);
// The bytes of an F6 entry: blanks before a pair are skipped, and each
// pair gives high digit x 16 + low digit. A character of a pair that is
// no hex digit counts as 0; a last digit without a partner is a byte of
// its own value.
[[nodiscard]] std::string hexEntryBytes(std::string_view entry);
// The entry with a to z upper-cased, as F6 keeps and shows it.
[[nodiscard]] std::string upperCased(std::string_view entry);
