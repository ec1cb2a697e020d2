#include "platform/io_result.h"

int32_t PendingIoResult = 0;

int32_t TakeIoResult() {
    int32_t r = PendingIoResult;
    PendingIoResult = 0;
    return r;
}

void SetIoResult(int32_t code) {
    if (code != 0) PendingIoResult = code;
}
