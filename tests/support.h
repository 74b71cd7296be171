// Helpers that keep a test on the scripted host to a few lines.
//
// ScriptedTest gives every test a fresh machine and a private temporary
// directory for its fixture files; the screen helpers print the whole
// screen when a check fails.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/cp437.h"
#include "platform/scripted/scripted.h"

// The BIOS word of a program key code (see scripted::wordForKeyCode).
inline uint16_t keyWord(uint16_t keyCode) { return scripted::wordForKeyCode(keyCode); }

// ---- the keys a test types.
//
// press and type queue keys as a user strikes them when the program asks:
// each is offered at the program's next blocking key read, and the polls
// of a timed wait before it never see it (so a message's wait runs its
// full length and the title box's glance at the keyboard takes nothing).
// pressAt strikes a key at a time on the scripted clock, where polls see
// it: a key that cuts a wait short or aborts a scan.
inline void press(std::initializer_list<uint16_t> keyCodes)
{
    for (uint16_t code : keyCodes) scripted::pushKey(scripted::wordForKeyCode(code), scripted::atNextRead);
}
inline void type(std::string_view characters)
{
    for (char c : characters)
        scripted::pushKey(scripted::wordForKeyCode(static_cast<uint8_t>(c)), scripted::atNextRead);
}
inline void pressAt(uint64_t millisecond, uint16_t keyCode)
{
    scripted::pushKey(scripted::wordForKeyCode(keyCode), millisecond);
}

// Runs the whole program with these command-line parameters and the keys
// queued so far, until it ends or its keys run dry.
inline scripted::RunResult runProgramWith(const std::vector<std::string>& parameters)
{
    scripted::setCommandLine(parameters);
    return scripted::runProgram();
}

// The program started on a source named on the command line, run until the
// queued keys are used up: the screen is as the last command left it.
#define START_ON(...)                                                                                                  \
    do {                                                                                                               \
        const scripted::RunResult started_ = runProgramWith({__VA_ARGS__});                                            \
        ASSERT_TRUE(started_.keysRanDry) << started_.failure << scripted::dumpScreen();                                \
    } while (false)

inline std::string row(int r) { return scripted::screenRow(r); }
inline uint8_t attr(int r, int c) { return scripted::cellAttr(r, c); }

// Text written in code page 437 bytes, as the screen helpers show it.
inline std::string glyphs(std::string_view codes) { return cp437ToUtf8(codes); }

// The number of screen cells a UTF-8 glyph string covers.
inline int glyphCount(std::string_view utf8)
{
    int count = 0;
    for (char c : utf8) count += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
    return count;
}

inline std::string trimRight(std::string text)
{
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Row r equals text, both without trailing blanks.
inline ::testing::AssertionResult rowIs(int r, std::string_view text)
{
    const std::string shown = trimRight(scripted::screenRow(r));
    if (shown == trimRight(std::string(text))) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "row " << r << " is\n  \"" << shown << "\"\nwanted\n  \"" << text
                                         << "\"\nscreen:\n"
                                         << scripted::dumpScreen();
}

// The cells from (r, c) on show text (UTF-8 glyphs).
inline ::testing::AssertionResult textAt(int r, int c, std::string_view text)
{
    const std::string shown = scripted::screenText(r, c, glyphCount(text));
    if (shown == text) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at (" << r << "," << c << ") \"" << shown << "\", wanted \"" << text
                                         << "\"\nscreen:\n"
                                         << scripted::dumpScreen();
}

#define EXPECT_ROW(r, text) EXPECT_TRUE(rowIs((r), (text)))
#define EXPECT_TEXT_AT(r, c, text) EXPECT_TRUE(textAt((r), (c), (text)))

// A run that must end the program with this exit code.
#define EXPECT_ENDED(result, code)                                                                                     \
    do {                                                                                                               \
        const scripted::RunResult& run_ = (result);                                                                    \
        EXPECT_TRUE(run_.ended) << run_.failure;                                                                       \
        EXPECT_EQ(run_.exitCode, (code)) << scripted::dumpScreen();                                                    \
    } while (false)

// ---- fault sweeps.
//
// A sweep fails call 1 of a scenario, then call 2, and so on: the step
// given each run arms its faults at call nth, runs the scenario, asks
// faultsFired, and checks what the run left. The first run whose faults did not all
// fire got past every call the scenario makes, and ends the sweep; a sweep
// whose first run fires nothing ends there, which is normal. One that is
// still firing faults after sweepBound runs never ends, and fails loudly.
inline constexpr int sweepBound = 1000;

struct FaultRun {
    int nth = 1;
    bool fired = true;  // until the run says otherwise, the sweep goes on
};

// Whether every fault the run armed fired. Drops those that did not, so
// that what the run checks next meets no fault.
inline bool faultsFired(FaultRun& run)
{
    run.fired = scripted::pendingFaults() == 0;
    scripted::clearFaults();
    return run.fired;
}

// Runs the sweep and gives the nth of its last run. A fatal failure ends
// the sweep as it ends a test: no run follows it.
inline int sweepFaults(const std::function<void(FaultRun&)>& step)
{
    int nth = 1;
    for (; nth <= sweepBound && !::testing::Test::HasFatalFailure(); ++nth) {
        FaultRun run{.nth = nth};
        step(run);
        if (!run.fired) return nth;
    }
    if (nth > sweepBound) {
        ADD_FAILURE() << "the fault sweep still fired faults after " << sweepBound << " runs: it never ends";
    }
    return nth - 1;
}

// Every temporary directory a test of this run made (test_harness.cpp
// checks at the end of the run that none is left).
inline std::vector<std::string>& madeDirectories()
{
    static std::vector<std::string> made;
    return made;
}

class ScriptedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string templ = (std::filesystem::temp_directory_path() / "bexlor-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        directory = templ;
        madeDirectories().push_back(directory);
        nextCase();
    }

    // The reset also closes every file a run stopped with its keys dry left open.
    void TearDown() override
    {
        scripted::reset();
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    // Starts a case of a table as SetUp starts a test: a fresh machine, an
    // empty directory, and the fixture's own preparation.
    void nextCase()
    {
        scripted::reset();
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
        ASSERT_TRUE(std::filesystem::create_directory(directory)) << directory;
        prepare();
    }

    // What a fixture sets up for every case, after the reset.
    virtual void prepare() {}

    // The full path of name inside the test's directory.
    std::string path(const std::string& name) const { return directory + "/" + name; }

    // Writes a fixture file and gives its full path.
    std::string makeFile(const std::string& name, std::string_view bytes)
    {
        const std::string full = path(name);
        std::ofstream out(full, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        EXPECT_TRUE(out.good()) << full;
        return full;
    }

    // A file of size bytes, byte i being pattern(i).
    std::string makeFile(const std::string& name, std::size_t size, const std::function<uint8_t(std::size_t)>& pattern)
    {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(pattern(i));
        return makeFile(name, bytes);
    }

    // A path of exactly length bytes inside the test's directory, through
    // folders of 200 bytes as deep as it takes (Linux allows 255 bytes a
    // name and 4095 a path), its last part of letters. The folders are
    // made; the last part is not.
    std::string longPath(std::size_t length, char letter = 'n') const
    {
        EXPECT_GT(length, directory.size() + 1);
        std::string full = directory;
        while (length > full.size() + 256) {
            full += "/" + std::string(200, letter);
            std::filesystem::create_directory(full);
        }
        return full + "/" + std::string(length - full.size() - 1, letter);
    }

    static std::string readFile(const std::string& full)
    {
        std::ifstream in(full, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string directory;
};
