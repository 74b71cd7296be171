// A fixture for Edit-mode runs: the program started on a source and left in
// Read mode waiting for a key; the test then changes the state where it
// must (a switch, a fault to come) and goes on with more keys.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "screen/message.h"
#include "shell/shell.h"
#include "tests/readmode.h"

// The program goes on in Read mode with the keys queued since, until they
// run dry.
#define GO_ON()                                                                                                        \
    do {                                                                                                               \
        const scripted::RunResult went_ = scripted::runCode(commandLoop);                                              \
        ASSERT_TRUE(went_.keysRanDry) << went_.failure << scripted::dumpScreen();                                      \
    } while (false)

class EditTest : public ReadModeTest {
protected:
    // Byte i of the fixture files: every value differs from its neighbours.
    static uint8_t patternAt(std::size_t i) { return static_cast<uint8_t>(i * 7 + 3); }

    std::string patternFile(const std::string& name, std::size_t size) { return makeFile(name, size, patternAt); }


    static std::pair<int, int> cursorAt()
    {
        int r = 0;
        int c = 0;
        scripted::cursorPosition(r, c);
        return {r, c};
    }

    // How long the alarm sounded in all (beeps in a row join into one tone).
    static uint64_t alarmMilliseconds()
    {
        uint64_t total = 0;
        for (const scripted::Tone& tone : scripted::tones()) {
            if (tone.frequency == beepFrequency) {
                total += tone.stopMs - tone.startMs;
            }
        }
        return total;
    }

    // The file holds exactly these bytes; a failure names the size and the
    // first offsets that differ rather than printing both files.
    static ::testing::AssertionResult holds(const std::string& full, const std::string& expected)
    {
        const std::string actual = readFile(full);
        if (actual == expected) {
            return ::testing::AssertionSuccess();
        }
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        failure << full << ": " << actual.size() << " bytes, wanted " << expected.size() << "; differs at";
        int shown = 0;
        for (std::size_t i = 0; i < std::min(actual.size(), expected.size()) && shown < 8; ++i) {
            if (actual[i] != expected[i]) {
                failure << " " << i;
                ++shown;
            }
        }
        return failure;
    }

    static bool inEditMode() { return scripted::screenText(2, 64, 6) == " Edit "; }

    // The message window stood in the nth snapshot armed, saying text.
    static ::testing::AssertionResult messageShown(int snapshot, std::string_view text)
    {
        if (!scripted::viewSnapshot(snapshot)) {
            return ::testing::AssertionFailure() << "no snapshot " << snapshot;
        }
        const int length = static_cast<int>(text.size());
        ::testing::AssertionResult shown = textAt(12, 40 - length / 2, text);
        EXPECT_TRUE(scripted::viewSnapshot(-1));
        return shown;
    }
};
