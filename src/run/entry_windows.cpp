// Process entry of the Windows program.  There is no C runtime: the linker
// starts the process here.
#include "platform/arguments.h"
#include "platform/files.h"
#include "run/run.h"

extern "C" void GrimtokEntry() {
    GrimtokMain(SplitArguments(SystemArgumentText()));
    ExitProgram(0);
}
