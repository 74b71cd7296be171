// A fixture for full-program runs in Read mode (START_ON in support.h):
// the program starts on a file named on the command line, takes the queued
// keys, and the run stops when the key script runs dry, leaving the screen
// as the last command drew it (a run that ends through shutDown would
// clear it).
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
    // A sparse file of size bytes.
    std::string makeSized(const std::string& name, uintmax_t size)
    {
        const std::string full = makeFile(name, "");
        std::filesystem::resize_file(full, size);
        return full;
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
