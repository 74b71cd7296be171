// Composing a PgDn frame, beside the least any frame for it must do.
//
// The pages are the sector view's: 22 rows of 24 random bytes as hex pairs
// and characters in the odd and even bytes' colours, one digit in sixteen
// left as it was, as on random data. The terminal is tmux-256color's, its
// strings written out here as terminfo gives them. The reference copies the
// glyph of every changed cell into a buffer and nothing else: no colour, no
// move. Both run on the same sixteen pages in turn.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/common/cp437.h"
#include "platform/terminal/frame.h"

namespace {

using termhost::FrameTerminal;
using termhost::Piece;

// The parameters are kept beside the full sequence: sgr("93") holds "\e[93m" and the bare "93".
Piece sgr(const std::string& parameters) { return Piece{"\033[" + parameters + "m", parameters, true}; }

// Built by hand, so the run does not depend on the TERM or the terminfo database of the machine it
// runs on.
FrameTerminal tmuxTerminal()
{
    FrameTerminal t;
    t.colors = termhost::ColorModel::sixteen;
    t.reset = Piece{"\033[m\017", "", false};
    t.bold = sgr("1");
    t.blink = sgr("5");
    t.reverse = sgr("7");
    // Foregrounds 8 to 15 are the bright set: index 11 is filled when colour is 3, as 90 + 3,
    // "\e[93m". Backgrounds have just the eight plain colours.
    for (int colour = 0; colour < 8; ++colour) {
        t.foregrounds[static_cast<std::size_t>(colour)] = sgr(std::to_string(30 + colour));
        t.foregrounds[static_cast<std::size_t>(colour + 8)] = sgr(std::to_string(90 + colour));
        t.backgrounds[static_cast<std::size_t>(colour)] = sgr(std::to_string(40 + colour));
    }
    // Entries are found by position, so these must be added in code order, 0 to 255:
    // referenceChangedGlyphsOnly looks a glyph up by the cell's character code.
    for (int code = 0; code < 256; ++code) termhost::addEntry(t.glyphs, utf8Encode(cp437ToUnicode(static_cast<uint8_t>(code))));
    // Row by row, so the move to a cell stands at row * screenColumns + column. The sequence
    // itself counts from 1: row 2, column 3 gives "\e[3;4H".
    for (int row = 0; row < screenRows; ++row) {
        for (int column = 0; column < screenColumns; ++column)
            termhost::addEntry(t.cup, "\033[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H");
    }
    for (int column = 0; column < screenColumns; ++column) termhost::addEntry(t.hpa, "\033[" + std::to_string(column + 1) + "G");
    // Distance 0 gets an empty entry to keep each later entry's position equal to its distance; a
    // move of 1 needs no number.
    for (int distance = 0; distance < screenColumns; ++distance)
        termhost::addEntry(t.cuf, distance == 0 ? "" : distance == 1 ? "\033[C" : "\033[" + std::to_string(distance) + "C");
    return t;
}

std::vector<VideoPage> sectorPages()
{
    // A fixed seed gives both benchmarks the same pages in every run, so their figures can be
    // compared.
    std::mt19937 random(2024);
    std::vector<VideoPage> pages(16);
    constexpr char digits[] = "0123456789ABCDEF";
    for (VideoPage& page : pages) {
        // Every cell outside the pane is the same on all pages and so never counts as changed.
        for (std::size_t cell = 0; cell < page.size() / 2; ++cell) {
            page[cell * 2] = 0xCD;
            page[cell * 2 + 1] = 0x1E;
        }
        auto put = [&](int row, int column, uint8_t code, uint8_t attribute) {
            page[static_cast<std::size_t>(row * screenColumns + column) * 2] = code;
            page[static_cast<std::size_t>(row * screenColumns + column) * 2 + 1] = attribute;
        };
        // Byte 0 has its digits in columns 3 and 4 and its character in 53; byte 23 has them in
        // 49, 50 and 76. A value of 0xA7 is put as 'A', '7' and the character 0xA7.
        for (int row = 2; row < 24; ++row) {
            for (int index = 0; index < 24; ++index) {
                const auto value = static_cast<uint8_t>(random());
                const uint8_t attribute = index % 2 == 0 ? 0x1E : 0x1F;
                put(row, 3 + 2 * index, static_cast<uint8_t>(digits[value >> 4]), attribute);
                put(row, 4 + 2 * index, static_cast<uint8_t>(digits[value & 15]), attribute);
                put(row, 53 + index, value, attribute);
            }
        }
    }
    // In page order, so the page before is already final when it is copied from. Code and
    // attribute are copied together, or a kept code in another colour would still be a change.
    for (std::size_t page = 1; page < pages.size(); ++page) {
        for (std::size_t cell = 0; cell < videoPageBytes / 2; ++cell) {
            if (random() % 16 != 0) continue;
            pages[page][cell * 2] = pages[page - 1][cell * 2];
            pages[page][cell * 2 + 1] = pages[page - 1][cell * 2 + 1];
        }
    }
    return pages;
}

void composePgDn(benchmark::State& state)
{
    // Must come before the first composeRows, which is not handed a terminal.
    termhost::setFrameTerminal(tmuxTerminal());
    const std::vector<VideoPage> pages = sectorPages();
    std::string frame;
    termhost::Tip tip;
    std::size_t page = 0, bytes = 0, frames = 0;
    for (auto _ : state) {
        frame.clear();
        // The pages form a ring: each call starts from the page the last one ended on, with the
        // same tip carried along.
        termhost::composeRows(frame, tip, pages[page], pages[(page + 1) % pages.size()], termhost::FrameRows{});
        benchmark::DoNotOptimize(frame.data());
        bytes += frame.size();
        ++frames;
        page = (page + 1) % pages.size();
    }
    state.counters["bytes"] = static_cast<double>(bytes) / static_cast<double>(frames);
}
BENCHMARK(composePgDn);

void referenceChangedGlyphsOnly(benchmark::State& state)
{
    const FrameTerminal terminal = tmuxTerminal();
    const std::vector<VideoPage> pages = sectorPages();
    // Eight bytes for each cell, where a UTF-8 character takes at most four, so the unchecked
    // memcpy below cannot run past the end.
    std::string frame(videoPageBytes * 4, '\0');
    std::size_t page = 0, bytes = 0, frames = 0;
    for (auto _ : state) {
        const VideoPage& shown = pages[page];
        const VideoPage& next = pages[(page + 1) % pages.size()];
        char* at = frame.data();
        for (std::size_t cell = 0; cell < videoPageBytes / 2; ++cell) {
            // A cell whose colour alone differs counts as changed too.
            if (shown[cell * 2] == next[cell * 2] && shown[cell * 2 + 1] == next[cell * 2 + 1]) continue;
            const std::string_view glyph = termhost::entryOf(terminal.glyphs, next[cell * 2]);
            std::memcpy(at, glyph.data(), glyph.size());
            at += glyph.size();
        }
        benchmark::DoNotOptimize(frame.data());
        bytes += static_cast<std::size_t>(at - frame.data());
        ++frames;
        page = (page + 1) % pages.size();
    }
    // The mean glyph bytes per frame, to set beside composePgDn's counter of the same name.
    state.counters["bytes"] = static_cast<double>(bytes) / static_cast<double>(frames);
}
BENCHMARK(referenceChangedGlyphsOnly);

}  // namespace

BENCHMARK_MAIN();
