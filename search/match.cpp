// A block is searched by a quick filter: the places where both the
// pattern's first byte and its partner byte stand, 64 places a step where
// the processor has 32-byte compares, else one memchr jump at a time;
// only those places are compared whole. On random data one place in 65536
// passes. Inside one sector, and wherever the filter passes too many
// places that are no hit, matching goes by a prefix table: a mismatch
// falls back within the pattern instead of reading the bytes again, so no
// byte is looked at more than twice.
#include "search/match.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/numbers.h"
#include "platform/platform.h"

namespace {

// A character that is no hex digit counts as 0.
int digitValue(char c) { return std::max(0, hexDigitValue(c)); }

const uint8_t* patternBytes(const SearchPattern& pattern)
{
    return reinterpret_cast<const uint8_t*>(pattern.bytes.data());
}

// Places the filter may pass that are no hit before the prefix table takes
// over: a few, and one for every 16 bytes looked at.
bool tooManyMisses(std::size_t misses, std::size_t looked) { return misses > 64 + looked / 16; }

// The prefix-table matcher from `from` on, to the first occurrence.
std::size_t tableFirst(const SearchPattern& pattern, std::span<const uint8_t> bytes, std::size_t from)
{
    const std::size_t m = pattern.bytes.size();
    const uint8_t* p = patternBytes(pattern);
    std::size_t matched = 0;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        while (matched > 0 && bytes[i] != p[matched]) {
            matched = static_cast<std::size_t>(pattern.fallback[matched - 1]);
        }
        if (bytes[i] == p[matched] && ++matched == m) {
            return i + 1 - m;
        }
    }
    return noOccurrence;
}

bool wholeAt(const SearchPattern& pattern, const uint8_t* at)
{
    return std::memcmp(at, pattern.bytes.data(), pattern.bytes.size()) == 0;
}

// The filter one place at a time, memchr finding the first byte.
std::size_t narrowFirst(const SearchPattern& pattern, std::span<const uint8_t> bytes, std::size_t from)
{
    const std::size_t m = pattern.bytes.size();
    const uint8_t* p = patternBytes(pattern);
    const std::size_t last = bytes.size() - m;
    std::size_t misses = 0;
    for (std::size_t i = from; i <= last; ++i) {
        const void* hit = std::memchr(bytes.data() + i, p[0], last + 1 - i);
        if (hit == nullptr) {
            return noOccurrence;
        }
        i = static_cast<std::size_t>(static_cast<const uint8_t*>(hit) - bytes.data());
        if (bytes[i + pattern.partner] == p[pattern.partner] && wholeAt(pattern, bytes.data() + i)) {
            return i;
        }
        if (tooManyMisses(++misses, i - from)) {
            return tableFirst(pattern, bytes, i + 1);
        }
    }
    return noOccurrence;
}

#if defined(__x86_64__)
bool hasWideCompares()
{
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
}

// Which of the 32 places from at hold both bytes, one bit a place.
__attribute__((target("avx2"))) uint32_t placesHolding(const uint8_t* at, std::size_t partner, __m256i first,
                                                       __m256i second)
{
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + partner));
    return static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, second))));
}

// The filter 64 places a step, first for the first byte alone; the last
// places, too few for a step, one at a time.
__attribute__((target("avx2"))) std::size_t wideFirst(const SearchPattern& pattern, std::span<const uint8_t> bytes,
                                                      std::size_t from)
{
    const std::size_t partner = pattern.partner;
    const uint8_t* p = patternBytes(pattern);
    const __m256i first = _mm256_set1_epi8(static_cast<char>(p[0]));
    const __m256i second = _mm256_set1_epi8(static_cast<char>(p[partner]));
    const uint8_t* data = bytes.data();
    std::size_t misses = 0;
    std::size_t i = from;
    // Long stretches of a disk (free space, zeros) lack even the first
    // byte: one compare a place passes them over, for as long as most
    // steps find none (on random data or text, a guess at every step
    // that only costs).
    bool firstAlone = true;
    std::size_t withFirst = 0;
    for (; i + 64 + partner <= bytes.size(); i += 64) {
        if (firstAlone) {
            const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
            const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32));
            const __m256i any = _mm256_or_si256(_mm256_cmpeq_epi8(a0, first), _mm256_cmpeq_epi8(a1, first));
            if (_mm256_testz_si256(any, any)) continue;
            firstAlone = ++withFirst <= 8 + (i - from) / 512;
        }
        uint64_t places = placesHolding(data + i, partner, first, second) |
                          uint64_t{placesHolding(data + i + 32, partner, first, second)} << 32;
        for (; places != 0; places &= places - 1) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(places));
            if (at + pattern.bytes.size() <= bytes.size() && wholeAt(pattern, data + at)) {
                return at;
            }
            if (tooManyMisses(++misses, at - from)) {
                return tableFirst(pattern, bytes, at + 1);
            }
        }
    }
    return narrowFirst(pattern, bytes, i);
}
#endif

}  // namespace

SearchPattern preparePattern(std::string_view bytes)
{
    SearchPattern pattern{std::string(bytes), std::vector<int>(bytes.size(), 0), 0};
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
    pattern.partner = bytes.empty() ? 0 : bytes.size() - 1;
    for (std::size_t i = bytes.size(); i-- > 1;) {
        if (bytes[i] != bytes[0]) {
            pattern.partner = i;
            break;
        }
    }
    return pattern;
}

std::size_t findFirst(const SearchPattern& pattern, std::span<const uint8_t> bytes, std::size_t from)
{
    const std::size_t m = pattern.bytes.size();
    if (m == 0 || bytes.size() < m || from > bytes.size() - m) {
        return noOccurrence;
    }
#if defined(__x86_64__)
    if (hasWideCompares()) {
        return wideFirst(pattern, bytes, from);
    }
#endif
    return narrowFirst(pattern, bytes, from);
}

// A start whose occurrence does not fit its sector's matchable bytes rules
// out every later start in that sector too: the search goes on from the
// next sector.
int firstSectorHolding(const SearchPattern& pattern, std::span<const uint8_t> bytes, std::span<const int16_t> matchable)
{
    const std::size_t m = pattern.bytes.size();
    const std::size_t end = std::min(bytes.size(), matchable.size() * sectorSize);
    std::size_t from = 0;
    while (true) {
        const std::size_t at = findFirst(pattern, bytes.first(end), from);
        if (at == noOccurrence) {
            return -1;
        }
        const std::size_t sector = at / sectorSize;
        if (at + m <= sector * sectorSize + static_cast<std::size_t>(std::max<int16_t>(matchable[sector], 0))) {
            return static_cast<int>(sector);
        }
        from = (sector + 1) * sectorSize;
    }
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
