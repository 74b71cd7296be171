// The host probe: the terminal host with a stand-in program, for the
// end-to-end tests of the host itself.
//
// It shows all 256 glyphs, every colour with and without blink, the host's
// view of the command line, and the BIOS word of every key it reads, with a
// running count. Keys with a job: q three times in a row ends with code 0,
// x ends with code 7, w writes a console line and ends with code 5, d waits
// half a second, b sounds the alarm tone, h hides the cursor and u, k
// show it as an underline or a block, Ctrl-\ crashes (a store to an
// unmapped address, so the host's crash path is proven on a real fault).
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace {

// Layout, 0-based rows.
constexpr int glyphTop = 2;   // 8 rows of 32 glyphs from column 4
constexpr int colorTop = 11;  // 8 backgrounds; columns 4-19 steady, 24-39 blinking
constexpr int keyRow = 20;
constexpr int drivesRow = 21;
constexpr int argsRow = 22;
constexpr int exeRow = 23;

void put(int row, int column, uint8_t attribute, const std::string& text)
{
    uint8_t* page = videoPage(colorSegment);
    for (std::size_t i = 0; i < text.size() && column + static_cast<int>(i) < screenColumns; ++i) {
        const std::size_t offset = static_cast<std::size_t>(row * screenColumns + column + static_cast<int>(i)) * 2;
        page[offset] = static_cast<uint8_t>(text[i]);
        page[offset + 1] = attribute;
    }
}

std::string hex(unsigned value, int digits)
{
    char text[9];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

void drawGlyphs()
{
    for (int row = 0; row < 8; ++row) {
        put(glyphTop + row, 0, 0x07, hex(static_cast<unsigned>(row * 32), 2));
        std::string glyphs;
        for (int i = 0; i < 32; ++i) glyphs += static_cast<char>(row * 32 + i);
        put(glyphTop + row, 4, 0x07, glyphs);
    }
}

void drawColors()
{
    for (int background = 0; background < 8; ++background) {
        put(colorTop + background, 0, 0x07, "B" + std::to_string(background));
        for (int foreground = 0; foreground < 16; ++foreground) {
            const auto attribute = static_cast<uint8_t>(background << 4 | foreground);
            const std::string mark(1, "0123456789ABCDEF"[foreground]);
            put(colorTop + background, 4 + foreground, attribute, mark);
            put(colorTop + background, 24 + foreground, static_cast<uint8_t>(attribute | 0x80), mark);
        }
    }
}

void drawEnvironment()
{
    std::string args = "ARGS " + std::to_string(commandLineCount());
    for (int i = 1; i <= commandLineCount(); ++i) args += " [" + commandLineParameter(i) + "]";
    put(argsRow, 0, 0x07, args);
    std::string drives = "DRIVES";
    for (int code = 1; code <= 26; ++code) {
        if (dosDiskFreeSpace(static_cast<uint8_t>(code)) != noSuchDrive)
            drives += " " + std::string(1, static_cast<char>('A' + code - 1));
    }
    put(drivesRow, 0, 0x07, drives);
    put(exeRow, 0, 0x07, "EXE " + dosProgramFileName());
    put(24, 0, 0x07, "DOS " + std::to_string(dosMajorVersion()) + " MODE " + std::to_string(biosVideoMode()));
}

void showKey(uint16_t word, unsigned count)
{
    put(keyRow, 0, 0x1F, "KEY " + hex(word, 4) + " COUNT " + std::to_string(count) + "   ");
}

void crash()
{
    volatile std::uintptr_t unmapped = 16;  // opaque, so no compiler sees through it
    *reinterpret_cast<volatile int*>(unmapped) = 1;
}

}  // namespace

void programMain()
{
    biosSetVideoMode(3);
    put(0, 0, 0x70, " BEXLOR HOST PROBE ");
    drawGlyphs();
    drawColors();
    drawEnvironment();
    biosSetCursorShape(0x0607);
    biosSetCursorPosition(keyRow, 40);
    showKey(0xFFFF, 0);
    unsigned count = 0;
    int quits = 0;
    for (;;) {
        const uint16_t word = biosReadKey();
        showKey(word, ++count);
        quits = (word & 0xFF) == 'q' ? quits + 1 : 0;
        if (quits == 3) endProgram(0);
        switch (word & 0xFF) {
        case 'x':
            endProgram(7);
        case 'w':
            consoleWriteLine("probe: a console line");
            endProgram(5);
        case 'd':
            delayMilliseconds(500);
            break;
        case 'b':
            speakerStart(alarmFrequency);
            delayMilliseconds(100);
            speakerStop();
            break;
        case 'h':
            biosSetCursorShape(0x2607);
            break;
        case 'u':
            biosSetCursorShape(0x0607);
            break;
        case 'k':
            biosSetCursorShape(0x000D);
            break;
        case 0x1C:
            crash();
            break;
        default:
            break;
        }
    }
}
