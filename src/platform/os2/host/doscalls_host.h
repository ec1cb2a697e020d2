// For tests of the OS/2 backend on this project's host: the DOSCALLS file
// services of the host layer can be made to fail at chosen calls.  Not part
// of the OS/2 program.
#pragma once

#include <stdint.h>

namespace doscalls_host {

// From now on the file services are counted from 1 (DosOpen, DosRead,
// DosWrite but not to standard output, DosSetFilePtr, DosSetFileSize,
// DosResetBuffer, DosClose, DosDelete, DosMove, DosQueryFileInfo,
// DosQueryHType, DosQueryPathInfo, DosSetPathInfo, DosFindFirst,
// DosFindNext); calls number first and second fail without doing anything
// (0: none).  A failing DosClose still closes.
void FailCalls(uint32_t first, uint32_t second);
// The file services called since FailCalls.
uint32_t Calls();

}  // namespace doscalls_host
