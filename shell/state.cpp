// The one instance of the program-wide state record.
#include "shell/state.h"

ProgramState state;
