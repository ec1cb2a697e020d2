// Process entry of the Windows program.  There is no C runtime: the
// linker starts the process here, and the memory routines the compiler
// may call are our own (platform/memory_routines.cpp).
#include "platform/files.h"
#include "run/run.h"

extern "C" void GrimtokEntry() {
    GrimtokMain();
    ExitProgram(0);
}
