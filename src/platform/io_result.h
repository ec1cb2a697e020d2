// The pending input/output result.  A failing file operation does not
// report: it leaves a result that the caller takes at fixed points
// (TakeIoResult); a succeeding one leaves the pending result as it was.
#pragma once

#include "platform/os.h"

extern int32_t PendingIoResult;
int32_t TakeIoResult();
void SetIoResult(int32_t code);  // a failed operation; 0 is ignored

// Result codes of the shared layer (a backend passes its own codes through).
enum : int32_t {
    IoNotOpen = 103,     // operation on a closed file
    IoWrongMode = 104,   // text read on an output file or write on an input file
    IoShortRead = 100,   // fewer bytes than a record remain
    IoBadName = OsNotFound,  // a name that names no file
};
