// Matching with a prefix table: a mismatch falls back within the pattern
// instead of re-reading the sector, so no sector costs more than a pass
// over its bytes. While no partial match is pending, memchr jumps to the
// next place where the pattern's first byte stands.
#include "search/match.h"

#include <algorithm>
#include <cstring>

#include "core/numbers.h"

namespace {

// A character that is no hex digit counts as 0.
int digitValue(char c) { return std::max(0, hexDigitValue(c)); }

}  // namespace

SearchPattern preparePattern(std::string_view bytes)
{
    SearchPattern pattern{std::string(bytes), std::vector<int>(bytes.size(), 0)};
    int border = 0;
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        while (border > 0 && bytes[i] != bytes[static_cast<std::size_t>(border)]) {
            border = pattern.fallback[static_cast<std::size_t>(border - 1)];
        }
        if (bytes[i] == bytes[static_cast<std::size_t>(border)]) {
            ++border;
        }
        pattern.fallback[i] = border;
    }
    return pattern;
}

int findMatches(const SearchPattern& pattern, std::span<const uint8_t> bytes, MatchStarts& starts)
{
    const std::size_t m = pattern.bytes.size();
    const std::size_t n = bytes.size();
    const auto* p = reinterpret_cast<const uint8_t*>(pattern.bytes.data());
    int count = 0;
    std::size_t matched = 0;
    std::size_t i = 0;
    while (m != 0 && i < n) {
        if (matched == 0) {
            const void* hit = std::memchr(bytes.data() + i, p[0], n - i);
            if (hit == nullptr) {
                break;
            }
            i = static_cast<std::size_t>(static_cast<const uint8_t*>(hit) - bytes.data());
            if (n - i < m) {
                break;
            }
        }
        while (matched > 0 && bytes[i] != p[matched]) {
            matched = static_cast<std::size_t>(pattern.fallback[matched - 1]);
        }
        if (bytes[i] == p[matched]) {
            ++matched;
        }
        ++i;
        if (matched == m) {
            starts[static_cast<std::size_t>(count++)] = static_cast<int16_t>(i - m);
            matched = static_cast<std::size_t>(pattern.fallback[m - 1]);
        }
    }
    return count;
}

std::string hexEntryBytes(std::string_view entry)
{
    std::string bytes;
    std::size_t i = 0;
    while (i < entry.size()) {
        if (entry[i] == ' ') {
            ++i;
            continue;
        }
        if (i + 1 == entry.size()) {
            bytes.push_back(static_cast<char>(digitValue(entry[i])));
            break;
        }
        bytes.push_back(static_cast<char>(digitValue(entry[i]) * 16 + digitValue(entry[i + 1])));
        i += 2;
    }
    return bytes;
}

std::string upperCased(std::string_view entry)
{
    std::string text(entry);
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}
