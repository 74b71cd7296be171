// The one instance of the program-wide state record and of the colours in use.
#include "core/state.h"

ProgramState state;
ConfigBlock configBlock;
