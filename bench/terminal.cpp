// What the terminal host costs, measured on a pseudo-terminal.
//
// Presenting: what a PgDn on random data costs the terminal, beside the
// least it could. The shipped program runs at 80 x 25 as it would under
// tmux (TERM=tmux-256color, TMUX set), on a file of random sectors; after
// each PgDn its write() calls and bytes are read from /proc/PID/io. The same
// file and keys run on the scripted host give the page before and after
// each PgDn, and from them the least bytes any frame for that change can
// send (leastBytes says how it is counted); the synchronized update's two
// sequences are not in it.
//
// Polling: the key poll of a scan and of a timed wait (poll.cpp), run on
// the terminal host, where Google Benchmark is installed.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "platform/common/cp437.h"
#include "platform/platform.h"
#include "platform/scripted/scripted.h"

namespace {

constexpr int pages = 40;
constexpr int sectors = pages + 8;
constexpr uint64_t firstKeyMs = 10'000;  // past the start-up's waits
constexpr uint16_t pgDnWord = 0x5100;
constexpr uint16_t idleWord = 0x2C7A;  // z: only a click

using Page = std::array<uint8_t, videoPageBytes>;

std::string makeRandomFile(const std::string& folder)
{
    const std::string path = folder + "/random.bin";
    std::mt19937 random(6502);
    std::string bytes(static_cast<std::size_t>(sectors) * 512, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) return {};
    std::fclose(file);
    return path;
}

// ------------------------------------------------------------- the least

Page snapshotPage(int index)
{
    Page page{};
    if (!scripted::viewSnapshot(index)) return page;
    for (int row = 1; row <= screenRows; ++row) {
        for (int column = 1; column <= screenColumns; ++column) {
            const std::size_t offset = static_cast<std::size_t>((row - 1) * screenColumns + column - 1) * 2;
            page[offset] = scripted::cellChar(row, column);
            page[offset + 1] = scripted::cellAttr(row, column);
        }
    }
    (void)scripted::viewSnapshot(-1);
    return page;
}

// The shortest pen change tmux-256color takes from one attribute to another:
// one SGR sequence of the parts that changed, "\e[93m" for a foreground, a
// background "\e[44m", both "\e[93;44m"; blink going off needs sgr0
// ("\e[m\017") and the whole pen again.
std::size_t penChangeBytes(uint8_t from, uint8_t to)
{
    if (from == to) return 0;
    const bool reset = (from & 0x80) != 0 && (to & 0x80) == 0;
    std::size_t parameters = 0, count = 0;
    if (reset || (from & 0x0F) != (to & 0x0F)) parameters += 2, ++count;
    if (reset || (from & 0x70) != (to & 0x70)) parameters += 2, ++count;
    if ((to & 0x80) != 0 && (reset || (from & 0x80) == 0)) parameters += 1, ++count;
    return (reset ? 4 : 0) + 3 + parameters + count - 1;
}

std::size_t glyphBytes(const Page& page, std::size_t cell) { return cp437ToUtf8(page[cell * 2]).size(); }

std::size_t digits(std::size_t number) { return std::to_string(number).size(); }

// tmux-256color's moves: "\e[C", "\e[NC", "\e[NG"; a row is reached at the
// least by a line feed and "\e[NG".
std::size_t forwardBytes(std::size_t cells) { return cells == 1 ? 3 : 3 + digits(cells); }
std::size_t columnBytes(std::size_t column) { return 3 + digits(column + 1); }
std::size_t rowBytes(std::size_t row, std::size_t column)
{
    const std::size_t cup = 4 + digits(row + 1) + digits(column + 1);
    return std::min(cup, column == 0 ? std::size_t{1} : 1 + columnBytes(column));
}

// The least any frame can send for a change of page, whatever order it
// draws the cells in, each changed cell sent once and no other cell drawn
// over (a cell sent twice, first in the wrong colour, is not counted as a
// way): every changed cell's glyph; the first changed cell of
// each row reached; and before every other changed cell, the least of the
// ways its glyph can follow what went before: right after the cell to its
// left (that cell's glyph, when it is not a changed one, and the pen
// change between the two), a move to its column, or a move right from
// any cell before it in the row, with the pen change from that cell. On a
// sector page the hex digits and characters alternate between the odd and
// even bytes' colours, so nearly every byte pays for one of these.
std::size_t leastBytes(const Page& before, const Page& after)
{
    const auto changed = [&](std::size_t cell) {
        return before[cell * 2] != after[cell * 2] || before[cell * 2 + 1] != after[cell * 2 + 1];
    };
    const auto attribute = [&](std::size_t cell) { return after[cell * 2 + 1]; };
    std::size_t bytes = 0;
    for (std::size_t row = 0; row < static_cast<std::size_t>(screenRows); ++row) {
        bool first = true;
        for (std::size_t column = 0; column < static_cast<std::size_t>(screenColumns); ++column) {
            const std::size_t cell = row * screenColumns + column;
            if (!changed(cell)) continue;
            bytes += glyphBytes(after, cell);
            if (first) {
                bytes += rowBytes(row, column);
                first = false;
                continue;
            }
            const std::size_t left = cell - 1;
            std::size_t least = penChangeBytes(attribute(left), attribute(cell)) +
                                (changed(left) ? 0 : glyphBytes(after, left));
            least = std::min(least, columnBytes(column));
            for (std::size_t from = row * screenColumns; from + 1 < left; ++from)
                least = std::min(least, forwardBytes(cell - from - 1) + penChangeBytes(attribute(from), attribute(cell)));
            bytes += least;
        }
    }
    return bytes;
}

std::vector<std::size_t> leastPerPgDn(const std::string& path)
{
    scripted::reset();
    scripted::setCommandLine({path});
    for (int i = 0; i <= pages; ++i) {
        const uint64_t at = firstKeyMs + static_cast<uint64_t>(i) * 1000;
        scripted::pushKey(i < pages ? pgDnWord : idleWord, at);
        scripted::snapshotAt(at);
    }
    const scripted::RunResult result = scripted::runProgram();
    std::vector<std::size_t> least;
    if (!result.keysRanDry) return least;
    for (int i = 0; i < pages; ++i) least.push_back(leastBytes(snapshotPage(i), snapshotPage(i + 1)));
    return least;
}

// ------------------------------------------------------- the real program

struct WriteCount {
    uint64_t calls = 0;
    uint64_t bytes = 0;
};

WriteCount readWriteCount(pid_t pid)
{
    WriteCount count;
    const std::string name = "/proc/" + std::to_string(pid) + "/io";
    FILE* file = std::fopen(name.c_str(), "r");
    if (file == nullptr) return count;
    char key[32];
    unsigned long long value = 0;
    while (std::fscanf(file, "%31s %llu", key, &value) == 2) {
        if (std::string(key) == "syscw:") count.calls = value;
        if (std::string(key) == "wchar:") count.bytes = value;
    }
    std::fclose(file);
    return count;
}

// Reads the terminal's side until it has been quiet for quietMs after at
// least one byte came (or timeoutMs passed); returns the bytes read.
std::size_t drainUntilQuiet(int master, int quietMs, int timeoutMs)
{
    std::size_t total = 0;
    char buffer[65536];
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        pollfd input{master, POLLIN, 0};
        const int ready = poll(&input, 1, total == 0 ? timeoutMs : quietMs);
        if (ready <= 0) return total;
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) return total;
        total += static_cast<std::size_t>(got);
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 > timeoutMs) return total;
    }
}

struct Measured {
    std::vector<WriteCount> perPgDn;
    std::size_t seenBytes = 0;  // what reached the terminal's side, as a check
};

// Starts a program on a terminal of 80 x 25 of its own, as under tmux.
pid_t startOnTerminal(const char* program, const std::vector<std::string>& parameters, int& master)
{
    winsize size{};
    size.ws_row = screenRows;
    size.ws_col = screenColumns;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid != 0) return pid;
    setenv("TERM", "tmux-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("TMUX", "/tmp/bench,0,0", 1);
    std::vector<char*> arguments{const_cast<char*>(program)};
    for (const std::string& parameter : parameters) arguments.push_back(const_cast<char*>(parameter.c_str()));
    arguments.push_back(nullptr);
    execv(program, arguments.data());
    _exit(127);
}

Measured measureProgram(const std::string& path)
{
    Measured measured;
    int master = -1;
    const pid_t pid = startOnTerminal(BEXLOR_PROGRAM, {path}, master);
    if (pid < 0) return measured;
    drainUntilQuiet(master, 1500, 10000);
    for (int i = 0; i < pages; ++i) {
        const WriteCount before = readWriteCount(pid);
        if (write(master, "\033[6~", 4) != 4) break;
        measured.seenBytes += drainUntilQuiet(master, 150, 5000);
        const WriteCount after = readWriteCount(pid);
        measured.perPgDn.push_back(WriteCount{after.calls - before.calls, after.bytes - before.bytes});
    }
    kill(pid, SIGTERM);
    drainUntilQuiet(master, 200, 2000);
    waitpid(pid, nullptr, 0);
    close(master);
    return measured;
}

// ------------------------------------------------------------- polling

// The poll benchmarks on a terminal of their own; their results, or empty.
std::string runPollBench(const std::string& folder, const std::string& path)
{
#ifdef BEXLOR_POLL_BENCH
    const std::string resultsPath = folder + "/poll.txt";
    int master = -1;
    setenv("BEXLOR_POLL_RESULTS", resultsPath.c_str(), 1);
    const pid_t pid = startOnTerminal(BEXLOR_POLL_BENCH, {path}, master);
    unsetenv("BEXLOR_POLL_RESULTS");
    if (pid < 0) return {};
    // The screen's side is read until the program ends, so it never blocks
    // on a full terminal.
    char buffer[65536];
    while (read(master, buffer, sizeof buffer) > 0) {}
    waitpid(pid, nullptr, 0);
    close(master);
    std::string results;
    if (FILE* file = std::fopen(resultsPath.c_str(), "r"); file != nullptr) {
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) results.append(buffer, got);
        std::fclose(file);
    }
    std::remove(resultsPath.c_str());
    return results;
#else
    (void)folder;
    (void)path;
    return {};
#endif
}

}  // namespace

int main()
{
    char folder[] = "/tmp/bexlor-present-XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    const std::string path = makeRandomFile(folder);
    const std::vector<std::size_t> least = path.empty() ? std::vector<std::size_t>{} : leastPerPgDn(path);
    const Measured measured = path.empty() ? Measured{} : measureProgram(path);
    const std::string polls = path.empty() ? std::string() : runPollBench(folder, path);
    std::remove(path.c_str());
    rmdir(folder);
    if (least.size() != static_cast<std::size_t>(pages) || measured.perPgDn.size() != least.size()) {
        std::fprintf(stderr, "terminal bench: the runs did not complete (%zu scripted, %zu measured frames)\n",
                     least.size(), measured.perPgDn.size());
        return 1;
    }
    uint64_t calls = 0, bytes = 0, leastTotal = 0, mostCalls = 0;
    for (std::size_t i = 0; i < least.size(); ++i) {
        calls += measured.perPgDn[i].calls;
        bytes += measured.perPgDn[i].bytes;
        leastTotal += least[i];
        if (measured.perPgDn[i].calls > mostCalls) mostCalls = measured.perPgDn[i].calls;
    }
    const double n = static_cast<double>(least.size());
    std::printf("PgDn on random data, 80 x 25, TERM=tmux-256color, %d frames\n", pages);
    std::printf("  write() calls per PgDn  %6.2f (most in one frame: %llu)\n", static_cast<double>(calls) / n,
                static_cast<unsigned long long>(mostCalls));
    std::printf("  bytes per PgDn          %6.0f\n", static_cast<double>(bytes) / n);
    std::printf("  least bytes per PgDn    %6.0f (the page in its odd and even bytes' colours, each cell sent once:\n"
                "                                 glyphs, each row reached, the least way to each cell)\n",
                static_cast<double>(leastTotal) / n);
    std::printf("  bytes / least           %6.2f\n", static_cast<double>(bytes) / static_cast<double>(leastTotal));
    std::printf("  bytes seen on the terminal side: %zu of %llu written\n", measured.seenBytes,
                static_cast<unsigned long long>(bytes));
#ifdef BEXLOR_POLL_BENCH
    std::printf("\nKey polls on the terminal host: a scan's, per sector, beside only reading it;\n"
                "a timed wait's, which pauses\n%s",
                polls.empty() ? "  the poll run did not complete\n" : polls.c_str());
    if (polls.empty()) return 1;
#endif
    return 0;
}
