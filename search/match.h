// Pattern matching over a scan's block of sectors and inside one sector,
// and the hex entry of F6.
//
// Pure work: the caller passes the bytes and gets values back. A pattern
// is prepared once for a scan; a block is then searched whole, and each
// hit mapped to its sector. The search stays linear in the bytes whatever
// the pattern and the data: where the quick filter passes too many places
// that are no hit, the prefix-table matcher takes over.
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
    // The byte the quick filter tests beside the first: the last one that
    // differs from it (the last when none does), so that a run of equal
    // bytes in the data seldom passes both.
    std::size_t partner = 0;
};

// Starts of the occurrences in one sector, in increasing order.
using MatchStarts = std::array<int16_t, 512>;

[[nodiscard]] SearchPattern preparePattern(std::string_view bytes);
// Every occurrence of the pattern wholly inside bytes, overlapping ones
// included; gives their number and their starts in `starts`.
// The first occurrence starting at `from` or after it, wholly inside
// bytes: its start, or noOccurrence.
inline constexpr std::size_t noOccurrence = static_cast<std::size_t>(-1);
[[nodiscard]] std::size_t findFirst(const SearchPattern& pattern, std::span<const uint8_t> bytes, std::size_t from);
// The first sector of a block that holds the pattern wholly inside its
// matchable bytes: sector i is bytes[512 i, 512 i + 511], of which the
// first matchable[i] count (0 for a sector that could not be read). An
// occurrence that crosses into the next sector, or reaches the zeros past
// a short sector's bytes, is none. Its index, or -1.
[[nodiscard]] int firstSectorHolding(const SearchPattern& pattern, std::span<const uint8_t> bytes,
                                     std::span<const int16_t> matchable);
[[nodiscard]] int findMatches(const SearchPattern& pattern, std::span<const uint8_t> bytes, MatchStarts& starts);
// The bytes of an F6 entry: blanks before a pair are skipped, and each
// pair gives high digit x 16 + low digit. A character of a pair that is
// no hex digit counts as 0; a last digit without a partner is a byte of
// its own value.
[[nodiscard]] std::string hexEntryBytes(std::string_view entry);
// The entry with a to z upper-cased, as F6 keeps and shows it.
[[nodiscard]] std::string upperCased(std::string_view entry);
