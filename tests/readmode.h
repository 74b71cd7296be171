// A fixture for full-program runs in Read mode: the program starts on a
// file named on the command line, takes the queued keys, and the run stops
// when the key script runs dry, leaving the screen as the last command
// drew it (a run that ends through shutDown would clear it).
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "config/settings.h"
#include "core/state.h"
#include "tests/support.h"
#include "view/mainscreen.h"

class ReadModeTest : public ScriptedTest {
protected:
    // A run stopped with its keys dry leaves its files open in the state.
    void TearDown() override
    {
        if (state.sourceFile.handle >= 0) {
            dosClose(state.sourceFile);
        }
        if (state.recoveryFile.handle >= 0) {
            dosClose(state.recoveryFile);
        }
        ScriptedTest::TearDown();
    }

    // Keys for Read mode, queued after the title box's second has passed
    // so that its wait does not take them.
    static void readKeys(std::initializer_list<uint16_t> codes)
    {
        for (uint16_t code : codes) {
            scripted::pushKey(keyWord(code), 10000);
        }
    }
    static void readText(std::string_view text)
    {
        for (char c : text) {
            scripted::pushKey(keyWord(static_cast<uint8_t>(c)), 10000);
        }
    }

    // A sparse file of size bytes.
    std::string makeSized(const std::string& name, uintmax_t size)
    {
        const std::string full = makeFile(name, "");
        std::filesystem::resize_file(full, size);
        return full;
    }

    // Runs the program with these parameters and the keys queued so far.
    static scripted::RunResult runWith(const std::vector<std::string>& parameters)
    {
        scripted::setCommandLine(parameters);
        return scripted::runProgram();
    }

    // Runs the program on the file until the key script runs dry.
    static void runOn(const std::string& file, std::initializer_list<uint16_t> codes)
    {
        readKeys(codes);
        const scripted::RunResult result = runWith({file});
        ASSERT_TRUE(result.keysRanDry) << result.failure;
    }

    // Program code on a fresh state with the delivered colour scheme, as
    // start-up leaves it, but without a source.
    static void drawWithoutSource(const std::function<void()>& body)
    {
        const scripted::RunResult result = scripted::runCode([&] {
            state = ProgramState{};
            loadStartupSettings();
            buildColorScheme(true);
            body();
        });
        ASSERT_TRUE(result.returned) << result.failure;
    }
};
