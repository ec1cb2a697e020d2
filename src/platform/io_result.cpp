#include "platform/io_result.h"

IoResult PendingIoResult = {IoOk, 0};

IoResult TakeIoResult() {
    IoResult r = PendingIoResult;
    PendingIoResult = {IoOk, 0};
    return r;
}

void SetIoResult(IoResult result) {
    if (result.status != IoOk) PendingIoResult = result;
}

void SetIoResult(IoStatus status) { SetIoResult(IoResult{status, 0}); }

// A file in use is, for a file operation, a failure like any other (only
// the run's lock tells it apart, and leaves nothing pending for it).
void SetIoResult(OsResult result) {
    switch (result.status) {
        case OsStatus::Ok: return;
        case OsStatus::NotFound: return SetIoResult(IoResult{IoNotFound, result.system});
        case OsStatus::InUse:
        case OsStatus::Failed: return SetIoResult(IoResult{IoSystemFailure, result.system});
    }
}
