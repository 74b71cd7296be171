// A folder of its own for a fuzz target's files, emptied before each run,
// with every change the program makes to the file system kept inside it
// (scripted::confineFiles): a run whose keys type names at random can
// never write anywhere else.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/scripted/scripted.h"
#include "tests/fuzz/fuzzing.h"

namespace fuzzing {

// The folder, made once for the process and removed when it ends (the
// name outlives every static, so the removal at exit can still read it).
inline const std::string& sandbox()
{
    static const std::string& folder = *new std::string([] {
        std::string templ = (std::filesystem::temp_directory_path() / "bexlor-fuzz-XXXXXX").string();
        if (mkdtemp(templ.data()) == nullptr) fail("cannot make a folder for the fuzz run");
        const std::string made = std::filesystem::canonical(templ).string();
        std::atexit([] { std::filesystem::remove_all(sandbox()); });
        return made;
    }());
    return folder;
}

// A fresh machine working in the emptied folder, its writes kept there.
inline void freshSandbox()
{
    scripted::reset();
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(sandbox())) {
        std::filesystem::remove_all(entry.path(), ignored);
    }
    scripted::setCurrentDirectory(sandbox());
    scripted::confineFiles(sandbox());
}

inline std::string inSandbox(std::string_view name) { return sandbox() + "/" + std::string(name); }

inline void writeFile(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.good()) fail("cannot write " + path);
}

// The whole file; empty also for a file that is not there.
inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace fuzzing
