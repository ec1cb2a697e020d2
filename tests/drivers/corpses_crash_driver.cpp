// Does in the directory it is started in what a run does with the corpse
// list (with the log grimtok.log there): first what a removal that stopped
// left, then the removal of the due corpses.  The echo processor's
// configuration is fido\ventrix.cfg with the include file fido\areas.cfg,
// as a full read records them (in days.cre, made before anything is
// counted).  The crash test kills it at chosen moments:
//
//   GRIMTOK_KILL_AT=N      the process kills itself before its Nth file
//                          operation (Open, ReadAt, WriteAt, Size, Truncate,
//                          Sync, Close, ModifiedTime, Delete, Replace)
//   GRIMTOK_COUNT_FILE=F   F gets the number of file operations of the run
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "config/settings.h"
#include "config/store.h"
#include "corpses/corpse_list.h"
#include "corpses/rewrite.h"
#include "platform/cp866.h"
#include "run/run.h"
#include "shared/run_state.h"
#include "support/layered_os.h"

namespace {

const OsBackend* below = nullptr;
unsigned long operations = 0, killAt = 0;

void Count() {
    if (++operations == killAt) raise(SIGKILL);
}

OsResult Open(const Str255& name, OsOpenMode mode, OsLinkRule links, OsHandle* handle) { return Count(), below->Open(name, mode, links, handle); }
OsResult ReadAt(OsHandle h, uint32_t offset, void* buffer, uint32_t n, uint32_t* got) {
    return Count(), below->ReadAt(h, offset, buffer, n, got);
}
OsResult WriteAt(OsHandle h, uint32_t offset, const void* buffer, uint32_t n) {
    return Count(), below->WriteAt(h, offset, buffer, n);
}
OsResult Size(OsHandle h, uint32_t* size) { return Count(), below->Size(h, size); }
OsResult Truncate(OsHandle h, uint32_t size) { return Count(), below->Truncate(h, size); }
OsResult Sync(OsHandle h) { return Count(), below->Sync(h); }
OsResult Close(OsHandle h) { return Count(), below->Close(h); }
OsResult ModifiedTime(OsHandle h, uint32_t* packed) { return Count(), below->ModifiedTime(h, packed); }
OsResult Delete(const Str255& name) { return Count(), below->Delete(name); }
OsResult Replace(const Str255& from, const Str255& to) { return Count(), below->Replace(from, to); }

}  // namespace

// The store as a full read leaves it: the configuration's files.
void RecordConfigurationFiles() {
    AssignString(Run.TosserConfigPath, "fido\\ventrix.cfg"_cp);
    AssignFile(DaysStore, "days.cre"_cp);
    CreateRecords(DaysStore, NameDaysRecordSize);
    Run.DayRuleCount = 0;
    Run.TosserIncludeCount = 1;
    Str255 include;
    AssignString(include, "fido\\areas.cfg"_cp);
    StoreTosserInclude(1, include, 1);
}

int main() {
    RecordConfigurationFiles();
    grimtok_test::LayeredOs counting(&NativeOs);
    below = counting.below;
    if (const char* at = std::getenv("GRIMTOK_KILL_AT")) killAt = std::strtoul(at, nullptr, 10);
    OsBackend& t = counting.table;
    t.Open = Open;
    t.ReadAt = ReadAt;
    t.WriteAt = WriteAt;
    t.Size = Size;
    t.Truncate = Truncate;
    t.Sync = Sync;
    t.Close = Close;
    t.ModifiedTime = ModifiedTime;
    t.Delete = Delete;
    t.Replace = Replace;

    AssignString(Settings.LogFile, "grimtok.log"_cp);
    Run.ErrorsToLog = true;
    AssignFile(CorpseListFile, "grimtok.trp"_cp);
    ComputeToday();
    // Like the run, the driver ends with status 0 whatever the removal met.
    Outcome o = PutBackKeptOldText();
    if (!Ends(o)) o = FinishInterruptedRemoval();
    bool listed = false;
    if (!Ends(o)) o = CorpseListExists(listed);
    if (!Ends(o) && listed && AnyCorpseDue()) static_cast<void>(RemoveDueCorpses());
    if (const char* file = std::getenv("GRIMTOK_COUNT_FILE")) std::ofstream(file) << operations;
    return 0;
}
