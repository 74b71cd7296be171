// Terminal input as the keyboard BIOS would report it: one word per key,
// the US keyboard's scan code in the high byte and the character code in
// the low byte (0 for the extended keys).
//
// ncurses builds the key table: the terminal type's own key names are
// looked up in terminfo at run time and bound to BIOS words, and the
// sequences a terminal sends without its terminfo naming them are taught to
// ncurses with define_key. The table is then copied here, and the
// terminal's bytes are read and matched here, as many as have come in one
// read (ncurses would read them a byte at a time, with a poll before
// each): a sequence is whole, cut short (the escape delay waits for the
// rest) or none, and then its first byte stands alone. The bytes of a
// character are gathered across reads, as a terminal may split them.
// Decoded keys wait in a small buffer, like the BIOS type-ahead buffer,
// until the program reads them.
//
// This file owns the terminal's input and every wait on it: a key read, a
// poll, a delay and an idle pause. Signals are served only here, between
// keys: as a key, a stop, a redraw or the program's end.
#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <curses.h>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/common/cp437.h"
#include "platform/common/keyboard.h"
#include "platform/common/readahead.h"
#include "platform/platform.h"
#include "platform/terminal/terminal.h"

namespace termhost {
namespace {

// ------------------------------------------------------------ key tables

// The shared US keyboard, with what a terminal sends otherwise: LF is
// Enter, DEL is Backspace, NUL is Ctrl-2 (never 0000, Ctrl-Break).
struct Override {
    uint8_t character;
    uint16_t word;
};
constexpr Override overrides[] = {{0x0A, 0x1C0D}, {0x7F, 0x0E08}, {0x00, 0x0300}};

constexpr std::array<uint16_t, 128> makeAsciiWords()
{
    std::array<uint16_t, 128> words = usKeyWords;
    for (const Override& o : overrides) words[o.character] = o.word;
    return words;
}

constexpr std::array<uint16_t, 128> asciiWords = makeAsciiWords();
static_assert(asciiWords['y'] == 0x1579 && asciiWords['A'] == 0x1E41 && asciiWords[0x03] == 0x2E03);
static_assert(asciiWords[0x1A] == 0x2C1A && asciiWords[0x1B] == 0x011B && asciiWords['\n'] == 0x1C0D);
static_assert(asciiWords['\r'] == 0x1C0D && asciiWords[0x08] == 0x0E08 && asciiWords[0x09] == 0x0F09);

// The extended keys by terminfo name, with the sequences terminals send for
// them when their terminfo entry lacks the name (tmux sends the xterm forms
// whatever the terminal type inside it).
struct ExtendedKey {
    const char* capName;
    uint16_t word;
    std::array<const char*, 3> sequences;
};
// clang-format off
constexpr ExtendedKey extendedKeys[] = {
    {"kf1", 0x3B00, {"\033OP", "\033[11~"}},     {"kf2", 0x3C00, {"\033OQ", "\033[12~"}},
    {"kf3", 0x3D00, {"\033OR", "\033[13~"}},     {"kf4", 0x3E00, {"\033OS", "\033[14~"}},
    {"kf5", 0x3F00, {"\033[15~"}},               {"kf6", 0x4000, {"\033[17~"}},
    {"kf7", 0x4100, {"\033[18~"}},               {"kf8", 0x4200, {"\033[19~"}},
    {"kf9", 0x4300, {"\033[20~"}},               {"kf10", 0x4400, {"\033[21~"}},
    {"khome", 0x4700, {"\033[1~", "\033[H", "\033OH"}},
    {"kcuu1", 0x4800, {"\033OA", "\033[A"}},     {"kpp", 0x4900, {"\033[5~"}},
    {"kcub1", 0x4B00, {"\033OD", "\033[D"}},     {"kcuf1", 0x4D00, {"\033OC", "\033[C"}},
    {"kend", 0x4F00, {"\033[4~", "\033[F", "\033OF"}},
    {"kcud1", 0x5000, {"\033OB", "\033[B"}},     {"knp", 0x5100, {"\033[6~"}},
    {"kich1", 0x5200, {"\033[2~"}},              {"kdch1", 0x5300, {"\033[3~"}},
    {"kcbt", 0x0F00, {"\033[Z"}},                {"kent", 0x1C0D, {"\033OM"}},
    {"kbs", 0x0E08, {}},
};
// clang-format on

// Shift-F1 to Shift-F10, whose terminfo names depend on the terminal's
// numbering (below), with the sequences xterm and tmux send for them.
// clang-format off
constexpr ExtendedKey shiftedKeys[] = {
    {nullptr, 0x5400, {"\033[1;2P", "\033O2P"}}, {nullptr, 0x5500, {"\033[1;2Q", "\033O2Q"}},
    {nullptr, 0x5600, {"\033[1;2R", "\033O2R"}}, {nullptr, 0x5700, {"\033[1;2S", "\033O2S"}},
    {nullptr, 0x5800, {"\033[15;2~"}},           {nullptr, 0x5900, {"\033[17;2~"}},
    {nullptr, 0x5A00, {"\033[18;2~"}},           {nullptr, 0x5B00, {"\033[19;2~"}},
    {nullptr, 0x5C00, {"\033[20;2~"}},           {nullptr, 0x5D00, {"\033[21;2~"}},
};
// clang-format on

// xterm numbers Shift-Fn as F(n+12); the Linux console, rxvt and PuTTY as
// F(n+10), and their F13 is the sequence below.
constexpr int xtermShiftOffset = 12;
constexpr int consoleShiftOffset = 10;
constexpr const char* consoleF13 = "\033[25~";

// Esc and a key at once that make one key of their own: Alt and the
// letters the program's questions answer to by scan code (Y, A, O, P, T);
// Alt and a digit as the F-key of that number (0 is F10), and Alt and the
// shifted 4, 7 and 8 as Shift-F4, Shift-F7 and Shift-F8, for terminals that
// keep their F-keys for themselves. Every other key after Esc is no key the
// program reads as a chord, so it stays Esc and then that key, and neither
// is lost.
struct AltChord {
    int character;
    uint16_t word;
};
// clang-format off
constexpr AltChord altChords[] = {
    {'y', 0x1500}, {'Y', 0x1500}, {'a', 0x1E00}, {'A', 0x1E00}, {'o', 0x1800}, {'O', 0x1800},
    {'p', 0x1900}, {'P', 0x1900}, {'t', 0x1400}, {'T', 0x1400},
    {'1', 0x3B00}, {'2', 0x3C00}, {'3', 0x3D00}, {'4', 0x3E00}, {'5', 0x3F00},
    {'6', 0x4000}, {'7', 0x4100}, {'8', 0x4200}, {'9', 0x4300}, {'0', 0x4400},
    {'$', 0x5700}, {'&', 0x5A00}, {'*', 0x5B00},
};
// clang-format on

// An Alt-letter chord is the letter's scan code with character code 0.
constexpr bool chordsAreAltLetters()
{
    for (const AltChord& chord : altChords) {
        const bool letter = (chord.character | 0x20) >= 'a' && (chord.character | 0x20) <= 'z';
        if (letter && chord.word != (asciiWords[chord.character] & 0xFF00)) return false;
    }
    return true;
}
static_assert(chordsAreAltLetters());

constexpr uint16_t ctrlBreak = 0x0000;
constexpr uint16_t escapeKey = 0x011B;
constexpr uint16_t ctrlC = 0x2E03;
// Ctrl-C at the too-small notice ends the program as a shell reports an
// interrupted one.
constexpr int ctrlCExitCode = 128 + SIGINT;
// What tells Esc alone from Esc starting a sequence: each next byte of a
// sequence cut short is waited for this long.
constexpr int escapeDelayMs = 25;

// ------------------------------------------------------ the key buffer

struct KeyBuffer {
    std::array<uint16_t, 64> words{};
    std::size_t head = 0;
    std::size_t count = 0;
};
KeyBuffer buffer;

bool bufferFull() { return buffer.count == buffer.words.size(); }

void pushWord(uint16_t word)
{
    if (bufferFull()) return;
    buffer.words[(buffer.head + buffer.count) % buffer.words.size()] = word;
    ++buffer.count;
}

uint16_t popWord()
{
    const uint16_t word = buffer.words[buffer.head];
    buffer.head = (buffer.head + 1) % buffer.words.size();
    --buffer.count;
    return word;
}

// A key typed while the terminal is too small to show the page would act
// on a screen the user cannot see: it is dropped, with the bell. Ctrl-C is
// the way out there (the notice says so), at once; every write is complete
// before a key is read, so nothing is left half-written.
void takeTypedWord(uint16_t word)
{
    if (screenFits()) {
        pushWord(word);
        return;
    }
    if (word == ctrlC) endProgram(ctrlCExitCode);
    ringBell();
}

// Keys are taken from the terminal while the buffer has room, and always
// while the terminal is too small, as those are dropped.
bool readingTerminal() { return !bufferFull() || !screenFits(); }

// A key the program may read: none while the terminal is too small.
bool keyGiven() { return buffer.count > 0 && screenFits(); }

// ------------------------------------------------------ the clocks

// The coarse clock: a few milliseconds of resolution pace a 30 ms present
// well, and it costs a fraction of the fine clock in a poll per sector.
int64_t monotonicMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// The fine clock, for a delay: its length is kept to the millisecond.
int64_t fineMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// ------------------------------------------------- the terminal's bytes

// The bytes read from the terminal and not yet decoded. The descriptor is
// one of our own on the same terminal, opened not to block, so a look at
// the terminal is one read, and the flag is on no descriptor the shell
// shares. Where the terminal cannot be opened again, the given descriptor
// is read after a poll says it has bytes.
struct TerminalInput {
    int fd = STDIN_FILENO;
    bool own = false;  // fd was opened here, and is closed here
    std::array<uint8_t, 256> bytes{};
    std::size_t start = 0;
    std::size_t end = 0;
    bool hungUp = false;  // nothing more can come: the terminal is gone
};
TerminalInput input;

std::size_t inputWaiting() { return input.end - input.start; }

void openInput(int fd)
{
    if (input.own) close(input.fd);
    input = TerminalInput{};
    input.fd = fd;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const int own = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own < 0) return;
    input.fd = own;
    input.own = true;
}

// A read that gave nothing because the terminal is gone: end of file with
// the hang-up shown (on a live terminal in raw mode a read waits, or says
// EAGAIN), or EIO, its other side closed. Its poll still says there is
// input, so the program would wake for it without end.
bool readFoundHangUp(ssize_t got)
{
    if (got < 0) return errno == EIO;
    pollfd terminal{input.fd, POLLIN, 0};
    return poll(&terminal, 1, 0) > 0 && (terminal.revents & (POLLHUP | POLLERR | POLLNVAL));
}

// Reads what the terminal has, waiting up to timeoutMs for the first byte;
// the count read (0: none came, or the terminal has hung up, which the
// next look at the signals serves as SIGHUP).
std::size_t readInput(int timeoutMs)
{
    if (input.start > 0) {
        std::memmove(input.bytes.data(), input.bytes.data() + input.start, inputWaiting());
        input.end -= input.start;
        input.start = 0;
    }
    const std::size_t room = input.bytes.size() - input.end;
    if (room == 0) return 0;
    if (timeoutMs > 0 || !input.own) {
        pollfd ready{input.fd, POLLIN, 0};
        if (poll(&ready, 1, timeoutMs) <= 0 || !(ready.revents & POLLIN)) return 0;
    }
    const ssize_t got = read(input.fd, input.bytes.data() + input.end, room);
    if (got <= 0) {
        if (readFoundHangUp(got)) input.hungUp = true;
        return 0;
    }
    input.end += static_cast<std::size_t>(got);
    return static_cast<std::size_t>(got);
}

// More bytes of a sequence cut short, within the escape delay; a signal
// meanwhile does not shorten the wait.
bool awaitInput()
{
    const int64_t deadline = fineMilliseconds() + escapeDelayMs;
    for (;;) {
        const int64_t left = deadline - fineMilliseconds();
        if (left <= 0) return false;
        errno = 0;
        if (readInput(static_cast<int>(left)) > 0) return true;
        if (errno != EINTR) return false;
    }
}

// ---------------------------------------------------------- the key table

// Every sequence ncurses knows for this terminal type, with its key code:
// the keys the program reads, and the others (F11, Ctrl and an arrow),
// which are taken whole and give nothing, rather than Esc and text.
struct KeySequence {
    std::string bytes;
    int code;
};
std::vector<KeySequence> keySequences;
std::array<bool, 256> startsSequence{};

// ncurses numbers a terminal type's extended keys from KEY_MAX + 1 by their
// place among its extended strings, keys or not (so there are gaps, but
// short ones: the strings are in order of their names, and the keys' names
// start with k); the table ends where this many codes in a row have none.
constexpr int keylessCodesAtTheEnd = 1024;

void copyKeyTable(int lastOwnCode)
{
    keySequences.clear();
    startsSequence.fill(false);
    int lastBound = std::max(lastOwnCode, KEY_MAX);
    for (int code = KEY_MIN; code <= lastBound + keylessCodesAtTheEnd; ++code) {
        for (int count = 0;; ++count) {
            char* bound = keybound(code, count);
            if (bound == nullptr) break;
            if (bound[0] != 0) {
                keySequences.push_back({bound, code});
                startsSequence[static_cast<uint8_t>(bound[0])] = true;
            }
            std::free(bound);
            lastBound = std::max(lastBound, code);
        }
    }
}

enum class Match { none, partial, whole };
struct Matched {
    Match match = Match::none;
    std::size_t length = 0;
    int code = 0;
};

// The bytes against the table: the shortest sequence they begin with
// (whole), else whether they are the start of one (partial).
Matched matchSequence(const uint8_t* bytes, std::size_t count)
{
    Matched found;
    for (const KeySequence& sequence : keySequences) {
        const std::size_t length = sequence.bytes.size();
        if (length <= count) {
            const bool shorter = found.match != Match::whole || length < found.length;
            if (shorter && std::memcmp(sequence.bytes.data(), bytes, length) == 0)
                found = {Match::whole, length, sequence.code};
        } else if (found.match == Match::none && std::memcmp(sequence.bytes.data(), bytes, count) == 0) {
            found.match = Match::partial;
        }
    }
    return found;
}

// The next key from the bytes read: a sequence's key code, or else the
// first byte alone; false when no byte waits. A sequence cut short waits
// the escape delay for each further read, and is no sequence without it.
bool nextKey(int& key)
{
    for (;;) {
        if (inputWaiting() == 0) return false;
        const uint8_t* front = input.bytes.data() + input.start;
        const Matched found = startsSequence[*front] ? matchSequence(front, inputWaiting()) : Matched{};
        if (found.match == Match::whole) {
            input.start += found.length;
            key = found.code;
            return true;
        }
        // Taken before the wait: a read moves the bytes to the buffer's start.
        const uint8_t first = *front;
        if (found.match == Match::none || !awaitInput()) {
            ++input.start;
            key = first;
            return true;
        }
    }
}

// ------------------------------------------------------------- decoding

// ncurses key codes bound to BIOS words for this terminal type.
std::vector<std::pair<int, uint16_t>> boundKeys;

void bindKey(int code, uint16_t word)
{
    for (const auto& bound : boundKeys) {
        if (bound.first == code) return;
    }
    boundKeys.emplace_back(code, word);
}

void takeFunctionKey(int code)
{
    for (const auto& bound : boundKeys) {
        if (bound.first == code) {
            takeTypedWord(bound.second);
            return;
        }
    }
}

// A character the US keyboard cannot type comes in as its code page 437
// code with scan code 0, as the PC's Alt-keypad entry gives it. Only the
// codes from 80h up qualify: a typed smiley must not become Ctrl-A.
void takeCharacter(char32_t character)
{
    if (character < 0x80) {
        takeTypedWord(asciiWords[character]);
        return;
    }
    const int code = unicodeToCp437(character);
    if (code >= 0x80) takeTypedWord(static_cast<uint16_t>(code));
}

// A character's UTF-8 bytes, gathered here across reads: a terminal may
// send them in two writes, and ncurses' own gathering (wget_wch) drops a
// character cut so, and the key after it.
struct Utf8Gathering {
    char32_t point = 0;
    int missing = 0;     // continuation bytes still to come
    char32_t least = 0;  // the smallest character of its length: anything less is overlong
};
Utf8Gathering gathering;

// The bytes a character starting with this byte has; 0 for a byte no
// character starts with (a stray continuation byte, C0h, C1h, F5h-FFh).
int utf8Length(int byte)
{
    if (byte < 0x80) return 1;
    if (byte >= 0xC2 && byte <= 0xDF) return 2;
    if (byte >= 0xE0 && byte <= 0xEF) return 3;
    if (byte >= 0xF0 && byte <= 0xF4) return 4;
    return 0;
}

// One byte of text. A character cut short by a byte that cannot go on
// with it is dropped, and that byte counts on its own.
void takeByte(int byte)
{
    if (gathering.missing > 0 && (byte & 0xC0) == 0x80) {
        gathering.point = gathering.point << 6 | static_cast<char32_t>(byte & 0x3F);
        if (--gathering.missing > 0) return;
        const char32_t point = gathering.point;
        const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
        if (point >= gathering.least && point <= 0x10FFFF && !surrogate) takeCharacter(point);
        return;
    }
    gathering.missing = 0;
    const int length = utf8Length(byte);
    if (length == 1) {
        takeCharacter(static_cast<char32_t>(byte));
    } else if (length > 1) {
        constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        gathering = {static_cast<char32_t>(byte & (0x7F >> length)), length - 1, least[length]};
    }
}

// A lone Esc has had its escape delay: whatever follows it at once came
// with it. An Alt chord is one key; anything else is Esc followed by its
// own key.
void takeEscape()
{
    if (inputWaiting() == 0) readInput(0);
    int next = -1;  // no key, and no chord's character
    const bool any = nextKey(next);
    for (const AltChord& chord : altChords) {
        if (chord.character == next) {
            takeTypedWord(chord.word);
            return;
        }
    }
    takeTypedWord(escapeKey);
    if (!any) return;
    if (next >= KEY_MIN)
        takeFunctionKey(next);
    else
        takeByte(next);
}

// One key, or one byte of a character, from the bytes read into the
// buffer; false when none was there.
bool takeOneKey()
{
    int key = 0;
    if (!nextKey(key)) return false;
    if (key < KEY_MIN && key != 0x1B) {
        takeByte(key);
        return true;
    }
    gathering.missing = 0;
    if (key == 0x1B)
        takeEscape();
    else
        takeFunctionKey(key);
    return true;
}

// Whether setupKeys has bound the key table to this terminal: the first
// look at the terminal does, once full-screen mode has started ncurses.
bool keysSetUp = false;

void ensureKeys()
{
    if (!keysSetUp) setupKeys(STDIN_FILENO);
}

void decodeInput()
{
    while (readingTerminal() && takeOneKey()) {}
}

// Everything the terminal has sent, into the buffer while it has room. A
// read that leaves room took all there was.
void drainInput()
{
    ensureKeys();
    decodeInput();
    while (readingTerminal()) {
        const std::size_t room = input.bytes.size() - inputWaiting();
        const std::size_t got = readInput(0);
        if (got == 0) return;
        decodeInput();
        if (got < room) return;
    }
}

// Signals are turned into keys or an exit only here, between keys. Keys
// typed before a resize are taken first: each is judged by the size it was
// typed at.
void serviceSignals()
{
    if (const int signalNumber = terminationSignal(); signalNumber != 0) dieOfSignal(signalNumber);
    if (input.hungUp) dieOfSignal(SIGHUP);
    if (takeSignal(SIGTSTP)) {
        suspendFullScreen();
        stopUntilContinued();
    }
    if (takeSignal(SIGCONT) && inFullScreen()) {
        resumeFullScreen();
        // The stop took the terminal out of keypad mode, and ncurses puts it
        // back only for a read of its own.
        if (keysSetUp) keypad(stdscr, TRUE);
        present();
    }
    if (takeSignal(SIGWINCH)) {
        if (inFullScreen()) drainInput();
        noteResize();
        present();
    }
    if (takeSignal(SIGINT)) pushWord(ctrlBreak);
}

// Sleeps until input (when the terminal is watched), a signal or the
// timeout (negative: none). Every signal whose handler sets a flag
// (SIGQUIT and the others that end the program too) stays blocked from the
// last look at the flags until ppoll waits, so none slips between. A
// terminal that wakes it hung up, with nothing to read, is noted as a read
// would note it.
void sleepForInput(int64_t timeoutUs, bool watchTerminal)
{
    sigset_t blocked;
    sigset_t previous;
    sigemptyset(&blocked);
    addFlaggedSignals(blocked);
    sigprocmask(SIG_BLOCK, &blocked, &previous);
    if (!signalPending()) {
        pollfd terminal{input.fd, POLLIN, 0};
        const bool watch = watchTerminal && readingTerminal();
        timespec timeout{static_cast<time_t>(timeoutUs / 1000000), static_cast<long>(timeoutUs % 1000000) * 1000L};
        const int ready =
            ppoll(watch ? &terminal : nullptr, watch ? 1 : 0, timeoutUs < 0 ? nullptr : &timeout, &previous);
        if (ready > 0 && (terminal.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(terminal.revents & POLLIN)) {
            input.hungUp = true;
        }
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// Without full-screen mode (a console line is queued) the terminal is not
// read, but a timed wait still lasts its time and signals are still served.
// A Ctrl-Break that came while the program was busy is a key of this wait:
// counted from before the signals are served, it ends the wait at once.
// A wait that sleeps reads the terminal only once it wakes: what has come
// already wakes it at once.
void waitMicroseconds(int64_t timeoutUs)
{
    if (timeoutUs != 0) noteWait();
    const std::size_t before = buffer.count;
    serviceSignals();
    if (!ensureFullScreen()) {
        if (timeoutUs != 0) sleepForInput(timeoutUs, false);
        serviceSignals();
        return;
    }
    if (timeoutUs == 0) {
        drainInput();
        return;
    }
    ensureKeys();
    decodeInput();
    if (buffer.count != before) return;
    sleepForInput(timeoutUs, true);
    serviceSignals();
    drainInput();
}

// Takes terminal input into the key buffer, waiting at most timeoutMs
// (negative: until a key arrives) and serving pending signals meanwhile.
void waitForInput(int timeoutMs) { waitMicroseconds(timeoutMs < 0 ? -1 : timeoutMs * 1000LL); }

// A key a terminal type sends as one byte (Ctrl-Z as the suspend key under
// TERM=linux) stays that byte's own key: ncurses is told to forget it.
void forgetSingleByteKeys()
{
    for (int byte = 1; byte < 0x80; ++byte) {
        const char sequence[2] = {static_cast<char>(byte), 0};
        if (key_defined(sequence) > 0) define_key(sequence, 0);
    }
}

// ncurses numbers a terminal type's extended keys from KEY_MAX + 1 itself,
// so a code of ours is one that no sequence is bound to yet.
int unusedKeyCode(int& next)
{
    for (;; ++next) {
        char* bound = keybound(next, 0);
        if (bound == nullptr) return next++;
        std::free(bound);
    }
}

const char* terminfoString(const char* name)
{
    const char* sequence = tigetstr(name);
    if (sequence == nullptr || sequence == reinterpret_cast<char*>(-1)) return nullptr;
    return sequence;
}

// The terminal type's own sequence for a terminfo key name.
void bindNamedKey(const char* capName, uint16_t word)
{
    const char* sequence = terminfoString(capName);
    if (sequence == nullptr) return;
    const int code = key_defined(sequence);
    if (code > 0) bindKey(code, word);
}

// How far Shift-F1 stands from F1 in this terminal's key names.
int shiftNumbering()
{
    const char* f13 = terminfoString("kf13");
    return f13 != nullptr && std::strcmp(f13, consoleF13) == 0 ? consoleShiftOffset : xtermShiftOffset;
}

void bindSentSequences(const ExtendedKey& key, int& nextOwnCode)
{
    int ownCode = 0;
    for (const char* extra : key.sequences) {
        if (extra == nullptr) continue;
        const int code = key_defined(extra);
        if (code > 0) {
            bindKey(code, key.word);
            continue;
        }
        if (code < 0) continue;  // a prefix of a longer sequence
        if (ownCode == 0) ownCode = unusedKeyCode(nextOwnCode);
        if (define_key(extra, ownCode) == OK) bindKey(ownCode, key.word);
    }
}

}  // namespace

void setupKeys(int inputFd)
{
    keysSetUp = true;
    openInput(inputFd);
    keypad(stdscr, TRUE);
    boundKeys.clear();
    forgetSingleByteKeys();
    for (const ExtendedKey& key : extendedKeys) bindNamedKey(key.capName, key.word);
    const int offset = shiftNumbering();
    for (std::size_t n = 0; n < std::size(shiftedKeys); ++n) {
        const std::string name = "kf" + std::to_string(static_cast<int>(n) + 1 + offset);
        bindNamedKey(name.c_str(), shiftedKeys[n].word);
    }
    // The terminal's own names come first; what is left of the sequences
    // tmux and xterm send is either named by terminfo as another key (vt220
    // calls Home and End Find and Select) or taught under a code of ours.
    int nextOwnCode = KEY_MAX + 1;
    for (const ExtendedKey& key : extendedKeys) bindSentSequences(key, nextOwnCode);
    for (const ExtendedKey& key : shiftedKeys) bindSentSequences(key, nextOwnCode);
    copyKeyTable(nextOwnCode);
}

void decodeWaitingInput() { drainInput(); }

bool terminalHungUp() { return input.hungUp; }

bool takeDecodedKey(uint16_t& word)
{
    if (buffer.count == 0) return false;
    word = popWord();
    return true;
}

}  // namespace termhost

// ------------------------------------------------------------- keyboard

// While the terminal is too small to show the page, the keys typed before
// wait in the buffer until it fits again, and keys typed meanwhile are
// dropped: none acts unseen.
uint16_t biosReadKey()
{
    readAheadDrop();
    for (;;) {
        if (termhost::keyGiven()) return termhost::popWord();
        termhost::present();
        termhost::waitForInput(-1);
    }
}

// Cheap: between looks at the terminal (at most one every 30 ms, which also
// shows the program's progress) it only reads the buffer and the signal
// flags. It never pauses: a scan polls once a sector.
bool biosKeyWaiting()
{
    static int64_t lastLook = 0;
    termhost::serviceSignals();
    if (termhost::keyGiven()) return true;
    const int64_t now = termhost::monotonicMilliseconds();
    if (now - lastLook >= 30) {
        lastLook = now;
        termhost::present();
        termhost::waitForInput(0);
    }
    return termhost::keyGiven();
}

// Half a millisecond, so that a timed wait does not take a whole
// processor; a key typed meanwhile ends the pause at once.
void releaseTimeSlice()
{
    if (!termhost::keyGiven()) termhost::waitMicroseconds(500);
}

// The program's screen is shown before the pause, and keys typed during it
// are kept for later.
void delayMilliseconds(uint16_t milliseconds)
{
    termhost::present();
    const int64_t deadline = termhost::fineMilliseconds() + milliseconds;
    for (;;) {
        const int64_t left = deadline - termhost::fineMilliseconds();
        if (left <= 0) return;
        termhost::waitForInput(static_cast<int>(left));
    }
}
