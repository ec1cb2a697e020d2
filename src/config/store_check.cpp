// The store check.  Until it lands every run compiles grimtok.cfg into a
// fresh store.
#include "config/store_check.h"

#include "config/compile.h"
#include "config/settings.h"
#include "config/store.h"
#include "platform/cp866.h"
#include "report/report.h"
#include "run/run_state.h"

namespace {

void CreateEmptyStore() {
    AssignFile(DaysStore, "days.cre"_cp);
    AssignFile(EverStore, "ever.cre"_cp);
    AssignFile(KillStore, "kill.cre"_cp);
    AssignFile(IncludeStore, "include.cre"_cp);
    AssignFile(KolldayStore, "kollday.cre"_cp);
    CreateRecords(DaysStore, 260);
    CreateRecords(EverStore, 256);
    CreateRecords(KillStore, 256);
    CreateRecords(IncludeStore, 260);
    // kill.cre record 0 is the run marker; FinishRun writes "nor" into it.
    WriteStringRecord(KillStore, KillStoreMarker, "nor"_cp);
    CreateRecords(KolldayStore, 4);
}

}  // namespace

void LoadCompiledStore(bool force) {
    (void)force;
    if (TakeIoResult() != 0) ReportError(30, 1, ""_cp);
    Run.ErrorsToLog = false;
    AssignString(Run.NodeAddress, WordTooLong);
    Run.FullRescanDue = true;
    Run.RunFromStore = false;
    Run.TosserIncludeCount = 0;
    Run.DayRuleCount = 0;
    ResetSettings();
    CreateEmptyStore();
    CompileOwnConfig();
}

void FlushStoreFiles() {}

void WriteStoreChecksums() {}
