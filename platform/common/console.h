// The console layer shared by both hosts: the text window, the text
// attribute, the window-relative cursor and clearing the window.
//
// The program saves and restores this state with its screen slots, so the
// layer keeps nothing but five bytes; the cursor itself is the BIOS cursor.
#pragma once

// Back to the whole screen (1,1)-(80,25) and attribute 07h: after a mode set
// and when the scripted machine is reset.
void consoleReset();
