#include "support/fault_os.h"

namespace grimtok_test {

namespace {

uint32_t failAtOp = 0;
uint32_t opCount = 0;
const char* failedName = "";
// The backend in place when the fault backend was installed.
const OsBackend* below = &NativeOs;

// Counts one operation; true when it is the one to fail.
bool Fails(const char* name) {
    ++opCount;
    if (failAtOp == 0 || opCount != failAtOp) return false;
    failedName = name;
    return true;
}

int32_t FaultOpen(const Str255& name, OsOpenMode mode, OsHandle* handle) {
    if (Fails("Open")) return InjectedFault;
    return below->Open(name, mode, handle);
}

int32_t FaultReadAt(OsHandle h, uint32_t offset, void* buffer, uint32_t count, uint32_t* got) {
    if (Fails("ReadAt")) {
        *got = 0;
        return InjectedFault;
    }
    return below->ReadAt(h, offset, buffer, count, got);
}

int32_t FaultWriteAt(OsHandle h, uint32_t offset, const void* buffer, uint32_t count) {
    if (Fails("WriteAt")) return InjectedFault;
    return below->WriteAt(h, offset, buffer, count);
}

int32_t FaultSize(OsHandle h, uint32_t* size) {
    if (Fails("Size")) return InjectedFault;
    return below->Size(h, size);
}

int32_t FaultTruncate(OsHandle h, uint32_t size) {
    if (Fails("Truncate")) return InjectedFault;
    return below->Truncate(h, size);
}

int32_t FaultSync(OsHandle h) {
    if (Fails("Sync")) return InjectedFault;
    return below->Sync(h);
}

// A failing close still gives the handle back, as a system close does when
// it reports an error, so that fault runs leak no descriptors.
int32_t FaultClose(OsHandle h) {
    bool fail = Fails("Close");
    int32_t r = below->Close(h);
    return fail ? InjectedFault : r;
}

int32_t FaultModifiedTime(OsHandle h, uint32_t* packed) {
    if (Fails("ModifiedTime")) return InjectedFault;
    return below->ModifiedTime(h, packed);
}

int32_t FaultDelete(const Str255& name) {
    if (Fails("Delete")) return InjectedFault;
    return below->Delete(name);
}

int32_t FaultRename(const Str255& from, const Str255& to) {
    if (Fails("Rename")) return InjectedFault;
    return below->Rename(from, to);
}

int32_t FaultReplace(const Str255& from, const Str255& to) {
    if (Fails("Replace")) return InjectedFault;
    return below->Replace(from, to);
}

bool PassExists(const Str255& name) { return below->Exists(name); }
void PassLocalTime(OsDateTime* now) { below->LocalTime(now); }
void PassSleep(uint32_t ms) { below->Sleep(ms); }
void PassConsoleWrite(const void* buffer, uint32_t count) { below->ConsoleWrite(buffer, count); }
void PassExit(int32_t status) { below->Exit(status); }

const OsBackend FaultBackend = {
    FaultOpen,     FaultReadAt,  FaultWriteAt, FaultSize,         FaultTruncate,
    FaultSync,     FaultClose,   FaultModifiedTime, FaultDelete,  FaultRename,
    FaultReplace,  PassExists,   PassLocalTime, PassSleep,        PassConsoleWrite,
    PassExit,
};

}  // namespace

void InstallFaultOs(uint32_t failAt) {
    failAtOp = failAt;
    opCount = 0;
    failedName = "";
    if (Os != &FaultBackend) below = Os;
    Os = &FaultBackend;
}

void UninstallFaultOs() {
    if (Os == &FaultBackend) Os = below;
}

uint32_t FaultOsOperationCount() { return opCount; }

bool FaultOsFired() { return failedName[0] != '\0'; }

const char* FaultOsFailedOperation() { return failedName; }

}  // namespace grimtok_test
