// The terminal host's key decoder on raw bytes: what a terminal sends, byte
// for byte, and the BIOS words the program reads, under each terminal type.
//
// The decoder runs as it does in the program, ncurses with the host's key
// table bound to the type, on a pseudo-terminal this test writes to. A case
// is a list of chunks: each reaches the terminal whole and is decoded
// before the next is sent, so a second chunk comes after the escape delay.
#include <gtest/gtest.h>

#include <curses.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/terminal/terminal.h"

namespace {

constexpr uint16_t esc = 0x011B;
constexpr uint16_t enter = 0x1C0D;
constexpr uint16_t f3 = 0x3D00;
constexpr uint16_t f5 = 0x3F00;
constexpr uint16_t shiftF1 = 0x5400;
constexpr uint16_t shiftF3 = 0x5600;
constexpr uint16_t shiftF4 = 0x5700;
constexpr uint16_t shiftF6 = 0x5900;
constexpr uint16_t shiftF7 = 0x5A00;
constexpr uint16_t shiftF8 = 0x5B00;
constexpr uint16_t shiftF10 = 0x5D00;
constexpr uint16_t home = 0x4700;
constexpr uint16_t up = 0x4800;

struct DecodeCase {
    const char* what;
    std::vector<std::string> chunks;
    std::vector<uint16_t> words;
};

// Bytes every terminal type here sends alike.
const DecodeCase commonCases[] = {
    {"Esc alone", {"\033"}, {esc}},
    {"Esc, then a letter after the delay", {"\033", "q"}, {esc, 0x1071}},
    {"Esc and a letter no chord uses", {"\033q"}, {esc, 0x1071}},
    {"Esc and x", {"\033x"}, {esc, 0x2D78}},
    {"Alt-Y", {"\033y"}, {0x1500}},
    {"Alt-Shift-Y", {"\033Y"}, {0x1500}},
    {"Alt-A", {"\033a"}, {0x1E00}},
    {"Alt-O, the start of a sequence that never comes", {"\033O"}, {0x1800}},
    {"Alt-1 is F1", {"\0331"}, {0x3B00}},
    {"Alt-4 is F4", {"\0334"}, {0x3E00}},
    {"Alt-9 is F9", {"\0339"}, {0x4300}},
    {"Alt-0 is F10", {"\0330"}, {0x4400}},
    {"Alt-$ is Shift-F4", {"\033$"}, {0x5700}},
    {"Alt-& is Shift-F7", {"\033&"}, {0x5A00}},
    {"Alt-* is Shift-F8", {"\033*"}, {0x5B00}},
    {"Esc, then a digit after the delay", {"\033", "1"}, {esc, 0x0231}},
    {"Esc and a shifted digit no chord uses", {"\033!"}, {esc, 0x0221}},
    {"Esc and Esc", {"\033\033"}, {esc, esc}},
    {"Esc and Enter", {"\033\r"}, {esc, enter}},
    {"Esc and Ctrl-C", {"\033\x03"}, {esc, 0x2E03}},
    {"Esc and Backspace", {"\033\x7f"}, {esc, 0x0E08}},
    {"Esc and a character of the code page", {"\033\xc3\xa9"}, {esc, 0x0082}},
    {"Esc and [, a sequence cut short", {"\033["}, {esc, 0x1A5B}},
    {"Esc and Up", {"\033\033[A"}, {esc, up}},
    {"Esc and F5", {"\033\033[15~"}, {esc, f5}},
    {"a letter, then Esc", {"q\033"}, {0x1071, esc}},
    {"a letter, then Esc and [ cut short", {"q\033["}, {0x1071, esc, 0x1A5B}},
    {"Up as tmux sends it", {"\033[A"}, {up}},
    {"keys and text in one read", {"\033[Aq\033[A\xc3\xa9\033[15~"}, {up, 0x1071, up, 0x0082, f5}},
    {"LF is Enter", {"\n"}, {enter}},
    {"a character of the code page", {"\xc3\xa9"}, {0x0082}},
    {"a character the code page lacks", {"\xe2\x82\xac"}, {}},
    {"a character split across two reads, and a letter", {"\xc3", "\xa9\x38"}, {0x0082, 0x0938}},
    {"a character in three reads", {"\xe2", "\x94", "\x80"}, {0x00C4}},
    {"a character cut short by a letter", {"\xc3\x38"}, {0x0938}},
    {"a character cut short by Esc", {"\xc3\033"}, {esc}},
    {"a stray continuation byte, and a letter", {"\xa9\x38"}, {0x0938}},
    {"an overlong form of a letter", {"\xc1\xb8\x38"}, {0x0938}},
};

struct TypeCase {
    const char* type;
    DecodeCase decode;
};

// Bytes as one terminal type sends them.
const TypeCase typeCases[] = {
    {"tmux-256color", {"Esc and F3", {"\033\033OR"}, {esc, f3}}},
    {"tmux-256color", {"Shift-F1", {"\033[1;2P"}, {shiftF1}}},
    {"tmux-256color", {"Ctrl-Up and Shift-Delete, named by extended names", {"\033[1;5A\033[3;2~q"}, {0x1071}}},
    {"xterm-256color", {"Ctrl-Up, named by an extended name", {"\033[1;5A"}, {}}},
    {"xterm-256color", {"F11, a key the program does not read, taken whole", {"\033[23~q"}, {0x1071}}},
    {"screen", {"Esc and F3", {"\033\033OR"}, {esc, f3}}},
    {"screen", {"Shift-F1, which terminfo lacks", {"\033[1;2P"}, {shiftF1}}},
    {"xterm-256color", {"Home", {"\033OH"}, {home}}},
    {"linux", {"Esc and F3", {"\033\033[[C"}, {esc, f3}}},
    {"linux", {"Ctrl-Z, which terminfo calls suspend", {"\x1a"}, {0x2C1A}}},
    {"vt220", {"Home, which terminfo calls Find", {"\033[1~"}, {home}}},
    // Shift-Fn: F(n+12) in xterm's numbering, F(n+10) on the Linux console,
    // rxvt and PuTTY, whose F13 is Esc [25~.
    {"xterm", {"Shift-F1 as F13", {"\033[1;2P"}, {shiftF1}}},
    {"xterm", {"Shift-F4 as F16", {"\033[1;2S"}, {shiftF4}}},
    {"xterm", {"Shift-F7 as F19", {"\033[18;2~"}, {shiftF7}}},
    {"xterm", {"Shift-F8 as F20", {"\033[19;2~"}, {shiftF8}}},
    {"xterm", {"Shift-F10 as F22", {"\033[21;2~"}, {shiftF10}}},
    {"linux", {"Shift-F1 as F11", {"\033[23~"}, {shiftF1}}},
    {"linux", {"Shift-F3 as F13", {"\033[25~"}, {shiftF3}}},
    {"linux", {"Shift-F4 as F14", {"\033[26~"}, {shiftF4}}},
    {"linux", {"Shift-F6 as F16, not F4", {"\033[29~"}, {shiftF6}}},
    {"linux", {"Shift-F7 as F17", {"\033[31~"}, {shiftF7}}},
    {"linux", {"Shift-F8 as F18", {"\033[32~"}, {shiftF8}}},
    {"linux", {"Shift-F10 as F20", {"\033[34~"}, {shiftF10}}},
    {"rxvt-unicode-256color", {"Shift-F1 as F11", {"\033[23~"}, {shiftF1}}},
    {"rxvt-unicode-256color", {"Shift-F4 as F14", {"\033[26~"}, {shiftF4}}},
    {"rxvt-unicode-256color", {"Shift-F7 as F17", {"\033[31~"}, {shiftF7}}},
    {"rxvt-unicode-256color", {"Shift-F8 as F18", {"\033[32~"}, {shiftF8}}},
    {"putty", {"Shift-F1 as F11", {"\033[23~"}, {shiftF1}}},
    {"putty", {"Shift-F4 as F14", {"\033[26~"}, {shiftF4}}},
    {"putty", {"Shift-F7 as F17", {"\033[31~"}, {shiftF7}}},
    {"putty", {"Shift-F8 as F18", {"\033[32~"}, {shiftF8}}},
};

// The pseudo-terminal and ncurses on it, as the host sets ncurses up (in a
// UTF-8 locale, which the host chooses where the user's is not).
class KeyDecoder : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
        int slave = -1;
        ASSERT_EQ(openpty(&master_, &slave, nullptr, nullptr, nullptr), 0);
        input_ = fdopen(slave, "r");
        output_ = fdopen(dup(slave), "w");
        ASSERT_TRUE(input_ != nullptr && output_ != nullptr);
        screen_ = newterm(GetParam(), output_, input_);
        if (screen_ == nullptr) GTEST_SKIP() << "terminfo does not know " << GetParam();
        set_term(screen_);
        raw();
        noecho();
        nonl();
        termhost::setupKeys(fileno(input_));
    }

    void TearDown() override
    {
        if (screen_ != nullptr) {
            endwin();
            delscreen(screen_);
        }
        for (FILE* file : {input_, output_}) {
            if (file != nullptr) std::fclose(file);
        }
        if (master_ >= 0) close(master_);
    }

    std::vector<uint16_t> decode(const std::vector<std::string>& chunks)
    {
        for (const std::string& chunk : chunks) {
            EXPECT_EQ(write(master_, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
            pollfd arrived{fileno(input_), POLLIN, 0};
            EXPECT_EQ(poll(&arrived, 1, 5000), 1) << "the bytes never reached the terminal";
            termhost::decodeWaitingInput();
        }
        std::vector<uint16_t> words;
        uint16_t word = 0;
        while (termhost::takeDecodedKey(word)) words.push_back(word);
        return words;
    }

    void check(const DecodeCase& c) { EXPECT_EQ(decode(c.chunks), c.words) << c.what << " under " << GetParam(); }

    // The terminal's other side goes, as when its window is closed.
    void hangUp()
    {
        close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    FILE* input_ = nullptr;
    FILE* output_ = nullptr;
    SCREEN* screen_ = nullptr;
};

TEST_P(KeyDecoder, DecodesTheBytesEveryTypeSendsAlike)
{
    for (const DecodeCase& c : commonCases) check(c);
}

TEST_P(KeyDecoder, DecodesTheBytesOfItsOwnType)
{
    for (const TypeCase& c : typeCases) {
        if (std::string(c.type) == GetParam()) check(c.decode);
    }
}

// A terminal whose other side has gone still polls as having input, and
// its reads give nothing: the decoder says it hung up, so the program ends
// instead of waking for it without end. A live terminal with nothing typed
// has not, and what came before the hang-up is still decoded.
TEST_P(KeyDecoder, FindsTheTerminalHungUpOnlyWhenItHas)
{
    termhost::decodeWaitingInput();
    EXPECT_FALSE(termhost::terminalHungUp()) << "nothing typed, under " << GetParam();
    EXPECT_EQ(decode({"q"}), std::vector<uint16_t>{0x1071}) << "under " << GetParam();
    EXPECT_FALSE(termhost::terminalHungUp()) << "after a key, under " << GetParam();
    hangUp();
    termhost::decodeWaitingInput();
    EXPECT_TRUE(termhost::terminalHungUp()) << "under " << GetParam();
    uint16_t word = 0;
    EXPECT_FALSE(termhost::takeDecodedKey(word)) << "a key from the hang-up under " << GetParam();
}

// Input the decoder cannot open a descriptor of its own on (a socket here)
// is read on the descriptor given, after a poll: the same keys come out.
TEST_P(KeyDecoder, ReadsTheGivenDescriptorWhereItCannotOpenItsOwn)
{
    int pair[2] = {-1, -1};
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    termhost::setupKeys(pair[0]);
    const std::string sent = "\033[Aq\033";
    ASSERT_EQ(write(pair[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    termhost::decodeWaitingInput();
    std::vector<uint16_t> words;
    uint16_t word = 0;
    while (termhost::takeDecodedKey(word)) words.push_back(word);
    EXPECT_EQ(words, (std::vector<uint16_t>{up, 0x1071, esc})) << "under " << GetParam();
    termhost::decodeWaitingInput();
    EXPECT_FALSE(termhost::takeDecodedKey(word)) << "a key from nothing under " << GetParam();
    EXPECT_FALSE(termhost::terminalHungUp()) << "under " << GetParam();
    close(pair[1]);
    pair[1] = -1;
    termhost::decodeWaitingInput();
    EXPECT_TRUE(termhost::terminalHungUp()) << "the other end closed, under " << GetParam();
    close(pair[0]);
}

INSTANTIATE_TEST_SUITE_P(TerminalTypes, KeyDecoder,
                         ::testing::Values("tmux-256color", "screen", "xterm-256color", "xterm", "linux",
                                           "rxvt-unicode-256color", "putty", "vt220"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

}  // namespace
