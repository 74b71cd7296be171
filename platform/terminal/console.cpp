// Console lines: what the program and the host say on the shell's screen.
//
// Every line, the program's own ("Bexlor Error:  File not found.") and the
// host's (the usage, a refused command line), goes out through
// writeConsoleLine, which shows each byte as the screen does: as its code
// page 437 glyph. A name typed on the command line therefore never reaches
// the terminal as a control sequence. The program's lines would vanish with
// the full screen: this file keeps them, nothing is presented once one is
// queued, and the program's end (end.cpp) writes them to standard error
// once the full screen is gone. It owns the lines and calls no other file
// of the host.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/common/cp437.h"
#include "platform/platform.h"
#include "platform/terminal/terminal.h"

namespace termhost {
namespace {

std::vector<std::string> queuedLines;

}  // namespace

void writeConsoleLine(std::FILE* stream, std::string_view text)
{
    const std::string line = cp437ToUtf8(text) + "\n";
    std::fputs(line.c_str(), stream);
}

bool consoleLinesQueued() { return !queuedLines.empty(); }

void flushConsoleLines()
{
    for (const std::string& line : queuedLines) writeConsoleLine(stderr, line);
    queuedLines.clear();
    std::fflush(stderr);
}

}  // namespace termhost

void consoleWriteLine(std::string_view text) { termhost::queuedLines.emplace_back(text); }
