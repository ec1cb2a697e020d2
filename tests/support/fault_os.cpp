/*
 * Sits between the program and an OS backend, counting file operations and failing a chosen one.
 * Calls come in through the function table that InstallFaultOs fills. Apart from the close, a
 * function whose turn it is to fail returns InjectedFault without calling the backend below, and
 * otherwise passes its arguments on unchanged. The count, the chosen number and the failed name
 * are shared by the whole file and outlive the layer, so a test can still read them after
 * uninstalling.
 */
#include "support/fault_os.h"

#include <memory>

#include "support/layered_os.h"

namespace grimtok_test {

namespace {

uint32_t failAtOp = 0;
uint32_t opCount = 0;
// Points at the literal a function below hands to Fails, so nothing has to free it.
const char* failedName = "";
// The fault backend, laid over the one in place when it was installed.
std::unique_ptr<LayeredOs> layer;

// Needs a layer in place: the pointer is not checked.
const OsBackend& Below() { return *layer->below; }

// Counts one operation; true when it is the one to fail.
bool Fails(const char* name) {
    ++opCount;
    // With failAtOp 3, calls 1 and 2 pass, call 3 fails, and call 4 passes again because 4 != 3.
    if (failAtOp == 0 || opCount != failAtOp) return false;
    failedName = name;
    return true;
}

OsResult FaultOpen(const Str255& name, OsOpenMode mode, OsLinkRule links, OsHandle* handle) {
    if (Fails("Open")) return OsFailure(InjectedFault);
    return Below().Open(name, mode, links, handle);
}

OsResult FaultReadAt(OsHandle h, uint32_t offset, void* buffer, uint32_t count, uint32_t* got) {
    // A caller that looks at the count despite the failure finds no bytes read.
    if (Fails("ReadAt")) {
        *got = 0;
        return OsFailure(InjectedFault);
    }
    return Below().ReadAt(h, offset, buffer, count, got);
}

OsResult FaultWriteAt(OsHandle h, uint32_t offset, const void* buffer, uint32_t count) {
    // Nothing is written, not even a part of the buffer.
    if (Fails("WriteAt")) return OsFailure(InjectedFault);
    return Below().WriteAt(h, offset, buffer, count);
}

OsResult FaultSize(OsHandle h, uint32_t* size) {
    if (Fails("Size")) return OsFailure(InjectedFault);
    return Below().Size(h, size);
}

OsResult FaultTruncate(OsHandle h, uint32_t size) {
    if (Fails("Truncate")) return OsFailure(InjectedFault);
    return Below().Truncate(h, size);
}

OsResult FaultSync(OsHandle h) {
    if (Fails("Sync")) return OsFailure(InjectedFault);
    return Below().Sync(h);
}

// A failing close still gives the handle back, as a system close does when
// it reports an error, so that fault runs leak no descriptors.
OsResult FaultClose(OsHandle h) {
    bool fail = Fails("Close");
    // Runs whatever Fails said; an injected failure then hides the real result.
    OsResult r = Below().Close(h);
    return fail ? OsFailure(InjectedFault) : r;
}

OsResult FaultModifiedTime(OsHandle h, uint32_t* packed) {
    if (Fails("ModifiedTime")) return OsFailure(InjectedFault);
    return Below().ModifiedTime(h, packed);
}

OsResult FaultPathTime(const Str255& name, uint32_t* packed) {
    if (Fails("PathTime")) return OsFailure(InjectedFault);
    return Below().PathTime(name, packed);
}

OsResult FaultDelete(const Str255& name) {
    if (Fails("Delete")) return OsFailure(InjectedFault);
    return Below().Delete(name);
}

OsResult FaultReplace(const Str255& from, const Str255& to) {
    if (Fails("Replace")) return OsFailure(InjectedFault);
    return Below().Replace(from, to);
}

OsResult FaultRename(const Str255& from, const Str255& to) {
    if (Fails("Rename")) return OsFailure(InjectedFault);
    return Below().Rename(from, to);
}

OsResult FaultListDirectory(const Str255& name, bool (*visit)(void*, const Str255&), void* context) {
    // The visitor sees no name on failure, and a whole listing counts as one operation.
    if (Fails("ListDirectory")) return OsFailure(InjectedFault);
    return Below().ListDirectory(name, visit, context);
}

OsResult FaultLock(const Str255& name, OsHandle* handle) {
    if (Fails("Lock")) return OsFailure(InjectedFault);
    return Below().Lock(name, handle);
}

}  // namespace

void InstallFaultOs(uint32_t failAt) {
    failAtOp = failAt;
    opCount = 0;
    failedName = "";
    // Installing again only restarts the count over the same layer.
    if (layer) return;
    layer = std::make_unique<LayeredOs>();
    OsBackend& t = layer->table;
    t.Open = FaultOpen;
    t.ReadAt = FaultReadAt;
    t.WriteAt = FaultWriteAt;
    t.Size = FaultSize;
    t.Truncate = FaultTruncate;
    t.Sync = FaultSync;
    t.Close = FaultClose;
    t.ModifiedTime = FaultModifiedTime;
    t.PathTime = FaultPathTime;
    t.Delete = FaultDelete;
    t.Replace = FaultReplace;
    t.Rename = FaultRename;
    t.Lock = FaultLock;
    t.ListDirectory = FaultListDirectory;
}

void UninstallFaultOs() { layer.reset(); }

uint32_t FaultOsOperationCount() { return opCount; }

// Stays false when failAt lies past the end of the run, such as 9 in a run of 8 operations.
bool FaultOsFired() { return failedName[0] != '\0'; }

const char* FaultOsFailedOperation() { return failedName; }

}  // namespace grimtok_test
