// Process entry of the OS/2 program.  There is no C runtime: the system
// starts the process here, and the memory routines the compiler may call
// are our own (platform/freestanding/memory.cpp).
#include "platform/arguments.h"
#include "platform/files.h"
#include "platform/os2/doscalls.h"
#include "run/run.h"

// The system calls a program's entry as a _System procedure with the
// module's handle, a reserved word, and the addresses of the environment
// and of the command line: the program's name, a NUL, the argument text
// and two NULs.  A run reads no environment; it ends through DosExit
// (ExitProgram, the backend's Exit).
extern "C" void GRIMTOK_APIENTRY GrimtokEntry(ULONG /*module*/, ULONG /*reserved*/, PCSZ /*environment*/,
                                               PCSZ commandLine) {
    const char* text = "";
    if (commandLine != nullptr) {
        text = commandLine;
        while (*text != '\0') ++text;
        ++text;  // past the program's name
    }
    GrimtokMain(SplitArguments(text));
    ExitProgram(0);
}
