// Fuzz target: the terminal host's key decoder on any bytes a terminal
// could send, in chunks that each reach the terminal whole and are decoded
// before the next is sent (so a sequence may be split, and a chord cut
// after its Esc), under each terminal type the host's tests know.
//
// Input: a byte choosing the terminal type, then chunks, each a length
// byte (1 to 32 bytes follow) and its bytes.
//
// Invariants: decoding always returns; every word given is a key word the
// program reads (a character of the US keyboard, a code page character
// with scan code 0, an extended key, an Alt chord, Ctrl-Break), never more
// words than bytes; every byte is taken from the terminal; and a stream
// without Esc that is valid UTF-8 gives exactly its characters' words,
// however it was split.
#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/common/cp437.h"
#include "platform/common/keyboard.h"
#include "platform/terminal/terminal.h"
#include "tests/fuzz/fuzzing.h"

namespace {

constexpr const char* terminalTypes[] = {"tmux-256color",         "screen", "xterm-256color", "xterm", "linux",
                                         "rxvt-unicode-256color", "putty",  "vt220"};

// One pseudo-terminal with ncurses on it for each type terminfo knows.
struct Terminal {
    const char* type = nullptr;
    int master = -1;
    FILE* input = nullptr;
    SCREEN* screen = nullptr;
};
std::vector<Terminal> terminals;
const Terminal* keysBoundTo = nullptr;

void openTerminals()
{
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) fuzzing::fail("no C.UTF-8 locale");
    for (const char* type : terminalTypes) {
        Terminal t{.type = type};
        int slave = -1;
        if (openpty(&t.master, &slave, nullptr, nullptr, nullptr) != 0) fuzzing::fail("openpty failed");
        fcntl(t.master, F_SETFL, fcntl(t.master, F_GETFL) | O_NONBLOCK);
        t.input = fdopen(slave, "r");
        FILE* output = fdopen(dup(slave), "w");
        t.screen = newterm(type, output, t.input);
        if (t.screen == nullptr) {
            close(t.master);
            continue;
        }
        set_term(t.screen);
        raw();
        noecho();
        nonl();
        terminals.push_back(t);
    }
    if (terminals.empty()) fuzzing::fail("terminfo knows none of the terminal types");
}

// Every word the decoder may give: the US keyboard's characters with the
// terminal's overrides (LF is Enter, DEL Backspace, NUL Ctrl-2), the code
// page's characters above 7Fh, the extended keys, the Alt chords and
// Ctrl-Break.
std::set<uint16_t> validWords()
{
    std::set<uint16_t> words{0x1C0D, 0x0E08, 0x0300, 0x0000, 0x0F00, 0x1500, 0x1E00, 0x1800, 0x1900, 0x1400};
    for (int c = 1; c < 0x80; ++c) {
        if (c != 0x0A && c != 0x7F) words.insert(usKeyWords[c]);
    }
    for (uint16_t code = 0x80; code <= 0xFF; ++code) words.insert(code);
    for (uint16_t scan = 0x3B; scan <= 0x44; ++scan) words.insert(static_cast<uint16_t>(scan << 8));
    for (uint16_t scan = 0x54; scan <= 0x5D; ++scan) words.insert(static_cast<uint16_t>(scan << 8));
    for (uint16_t scan : {0x47, 0x48, 0x49, 0x4B, 0x4D, 0x4F, 0x50, 0x51, 0x52, 0x53})
        words.insert(static_cast<uint16_t>(scan << 8));
    return words;
}

// The words a stream without Esc gives, when it is valid UTF-8: each ASCII
// character its key, each other character its code page code where the
// code page has one and nothing otherwise; false for a stream that is not
// valid UTF-8.
bool plainWords(const std::string& stream, std::vector<uint16_t>& words)
{
    for (std::size_t i = 0; i < stream.size();) {
        const auto lead = static_cast<uint8_t>(stream[i]);
        if (lead == 0x1B) return false;
        if (lead < 0x80) {
            words.push_back(lead == 0x0A ? 0x1C0D : lead == 0x7F ? 0x0E08 : lead == 0 ? 0x0300 : usKeyWords[lead]);
            ++i;
            continue;
        }
        const int length = lead >= 0xF0 && lead <= 0xF4 ? 4
                           : lead >= 0xE0               ? (lead <= 0xEF ? 3 : 0)
                           : lead >= 0xC2               ? 2
                                                        : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > stream.size()) return false;
        char32_t point = lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<uint8_t>(stream[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) return false;
            point = point << 6 | (next & 0x3F);
        }
        const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        const int code = unicodeToCp437(point);
        if (code >= 0x80) words.push_back(static_cast<uint16_t>(code));
        i += static_cast<std::size_t>(length);
    }
    return true;
}

int waitingBytes(const Terminal& t)
{
    int count = 0;
    return ioctl(fileno(t.input), FIONREAD, &count) == 0 ? count : -1;
}

// What ncurses wrote to the terminal is read and dropped, so that its
// writes never fill the pseudo-terminal and block.
void drainOutput(const Terminal& t)
{
    char scratch[4096];
    while (read(t.master, scratch, sizeof scratch) > 0) {}
}

// Sends a chunk and waits until all of it stands at the terminal's input.
void send(const Terminal& t, const std::string& chunk)
{
    const int before = waitingBytes(t);
    if (write(t.master, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) {
        fuzzing::fail("the pseudo-terminal took only part of a chunk");
    }
    for (int tries = 0; waitingBytes(t) < before + static_cast<int>(chunk.size()); ++tries) {
        if (tries == 5000) fuzzing::fail("a chunk never reached the terminal");
        poll(nullptr, 0, 1);
    }
}

// Decodes until the terminal has nothing left and a decode gives nothing.
void decodeAll(const Terminal& t, std::vector<uint16_t>& words)
{
    for (int rounds = 0;; ++rounds) {
        if (rounds == 1000) fuzzing::fail("the decoder never took all the bytes");
        drainOutput(t);
        termhost::decodeWaitingInput();
        uint16_t word = 0;
        bool took = false;
        while (termhost::takeDecodedKey(word)) {
            words.push_back(word);
            took = true;
        }
        if (!took && waitingBytes(t) == 0) return;
    }
}

std::string hexOf(const std::string& bytes)
{
    std::string text;
    char pair[4];
    for (char c : bytes) {
        std::snprintf(pair, sizeof pair, "%02X ", static_cast<uint8_t>(c));
        text += pair;
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    openTerminals();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::set<uint16_t> valid = validWords();
    fuzzing::Reader in{data, size};
    const Terminal& t = terminals[in.byte() % terminals.size()];
    set_term(t.screen);
    if (keysBoundTo != &t) {
        termhost::setupKeys(fileno(t.input));
        keysBoundTo = &t;
    }
    std::string stream;
    std::vector<uint16_t> words;
    while (!in.done()) {
        const std::string chunk = in.bytes(1 + in.byte() % 32);
        if (chunk.empty()) break;
        stream += chunk;
        send(t, chunk);
        decodeAll(t, words);
    }
    std::string given;
    for (uint16_t word : words) given += " " + std::to_string(word);
    const std::string what = std::string(" under ") + t.type + " from " + hexOf(stream) + "gave" + given;
    if (words.size() > stream.size()) fuzzing::fail("more words than bytes" + what);
    for (uint16_t word : words) {
        if (!valid.contains(word)) fuzzing::fail("the word " + std::to_string(word) + " is no key" + what);
    }
    std::vector<uint16_t> plain;
    if (plainWords(stream, plain) && plain != words) fuzzing::fail("plain characters decoded otherwise" + what);
    return 0;
}
