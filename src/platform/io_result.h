// The pending input/output result.  A failing file operation does not
// report: it leaves a result that the caller takes at fixed points
// (TakeIoResult); a succeeding one leaves the pending result as it was.
#pragma once

#include "platform/os.h"

// A failure in the program's own terms.  IoOk, 0, is no failure.
enum IoStatus : uint8_t {
    IoOk = 0,
    IoNotFound,       // no such file or directory, or a name that names no file
    IoSystemFailure,  // the system failed the operation otherwise
    IoShortRead,      // fewer bytes than a record remain
    IoNotOpen,        // an operation on a closed file
    IoWrongMode,      // a text read on an output file or a write on an input file
};

// A result with the system's own error number beside its status, where
// the system failed the operation (0 where the program found the failure
// itself).  Against a status it compares as its status, so
// TakeIoResult() != 0 asks whether a failure was pending; the number is
// only kept.
struct IoResult {
    IoStatus status;
    int32_t system;

    constexpr operator IoStatus() const { return status; }
    friend constexpr bool operator==(const IoResult&, const IoResult&) = default;
};

extern IoResult PendingIoResult;
IoResult TakeIoResult();
// A failed operation; IoOk is ignored.
void SetIoResult(IoResult result);
void SetIoResult(IoStatus status);  // a failure the program found itself
void SetIoResult(OsResult result);  // what a primitive gave
