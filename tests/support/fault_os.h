// A backend for tests that forwards to the one in place when it is
// installed (the native one, or a test backend) and makes the Nth file
// operation fail.  Every file primitive counts: Open, ReadAt, WriteAt,
// Size, Truncate, Sync, Close, ModifiedTime, PathTime, Delete, Replace,
// Rename, ListDirectory and Lock (a Lock failing so is not "in use": the
// run goes on unlocked).
// The existence test, the clock, the console and the exit are passed
// through uncounted.
//
// A fault run first counts the operations of a clean run (failAt 0), then
// repeats the run once for every N from 1 to that count.
#pragma once

#include <cstdint>

#include "platform/os.h"

namespace grimtok_test {

// The system's number of the failure a failed operation returns.
constexpr int32_t InjectedFault = 1784;

// Points Os at the fault backend with a fresh count.  Operation failAt
// (counted from 1) fails; 0 fails none and only counts.
void InstallFaultOs(uint32_t failAt);
// Points Os back at the backend it was installed over.
void UninstallFaultOs();

// File operations since the last install, the failed one included.
uint32_t FaultOsOperationCount();
// Whether the chosen operation has been reached and failed.
bool FaultOsFired();
// The name of the failed operation ("WriteAt"), or "" before it.
const char* FaultOsFailedOperation();

// Installs on construction and uninstalls on destruction.
class FaultOsGuard {
  public:
    explicit FaultOsGuard(uint32_t failAt = 0) { InstallFaultOs(failAt); }
    ~FaultOsGuard() { UninstallFaultOs(); }
    FaultOsGuard(const FaultOsGuard&) = delete;
    FaultOsGuard& operator=(const FaultOsGuard&) = delete;

    uint32_t Count() const { return FaultOsOperationCount(); }
    bool Fired() const { return FaultOsFired(); }
};

}  // namespace grimtok_test
