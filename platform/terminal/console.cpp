// Console lines: what the program and the host say on the shell's screen,
// and the program's end, which writes them.
//
// Every line, the program's own ("Bexlor Error:  File not found.") and the
// host's (the usage, a refused command line), goes out through
// writeConsoleLine, which shows each byte as the screen does: as its code
// page 437 glyph. A name typed on the command line therefore never reaches
// the terminal as a control sequence. The program's lines would vanish with
// the full screen; they are kept and written to standard error once it is
// gone.
#include <cstdio>
#include <cstdlib>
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

void flushConsoleLines()
{
    for (const std::string& line : queuedLines) writeConsoleLine(stderr, line);
    queuedLines.clear();
    std::fflush(stderr);
}

}  // namespace termhost

void consoleWriteLine(std::string_view text)
{
    termhost::queuedLines.emplace_back(text);
    termhost::stopPresenting();
}

void endProgram(int exitCode)
{
    termhost::leaveFullScreen();
    termhost::flushConsoleLines();
    std::exit(exitCode);
}
