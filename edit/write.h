// Writing the edited sector back (F4 in Edit mode), after a confirmation,
// and checking it by reading it back from the source.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

// What a write-back did to the source.
enum class WriteBack : uint8_t {
    declined,    // the answer was No: nothing was tried
    notWritten,  // refused, or failed before any byte went out: the source is as it was
    unverified,  // bytes went out, but the sector could not be shown to hold them
    written,     // written and read back unchanged
};

// Sets state.sectorWritten only when the sector was written and read back
// unchanged; otherwise it says why on the screen and the edits stay.
[[nodiscard]] WriteBack writeSectorBack();
