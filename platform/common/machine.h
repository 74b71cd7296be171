// The PC both hosts are: two text pages, the BIOS video bytes, the cursor
// and the colour-select register, in one plain record.
//
// machine.cpp implements the video calls of platform.h over it, for both
// hosts. A host adds only what differs: the terminal host presents the
// colour page, the scripted host lets tests view the pages and put the
// machine in mode 7. Nothing outside platform/ includes this.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

using VideoPage = std::array<uint8_t, videoPageBytes>;

// A page of blanks in attribute 07h, as a mode set leaves it.
[[nodiscard]] constexpr VideoPage blankPage()
{
    VideoPage page{};
    for (std::size_t offset = 0; offset < page.size(); offset += 2) {
        page[offset] = ' ';
        page[offset + 1] = 0x07;
    }
    return page;
}

struct PcMachine {
    VideoPage colorPage = blankPage();
    VideoPage monoPage = blankPage();
    uint8_t videoMode = 3;
    uint8_t cursorRow = 0;  // 0-based, as the BIOS keeps it
    uint8_t cursorColumn = 0;
    uint16_t cursorShape = 0x0607;
    uint8_t colorSelect = 0;
};

// The one machine of the process; it starts fresh, pages blank.
extern PcMachine pc;

// The page the mode byte shows: the monochrome one in mode 7.
[[nodiscard]] uint8_t* machineShownPage();
// A mode set as the BIOS does it, for any mode: that mode's page blanked,
// the cursor home, the console window the whole screen. The program's
// biosSetVideoMode reaches it for the colour modes only; the scripted
// host's tests reach it for mode 7 too.
void machineSetVideoMode(uint8_t mode);
// Back to a fresh machine (the console layer is reset apart).
void machineReset();
