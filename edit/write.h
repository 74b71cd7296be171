// Writing the edited sector back (F4 in Edit mode), after a confirmation,
// and checking it by reading it back from the source.
#pragma once

#include <string_view>

#include "platform/platform.h"

// Sets state.sectorWritten only when the sector was written and read back
// unchanged; otherwise it says why on the screen and the edits stay.
void writeSectorBack();
