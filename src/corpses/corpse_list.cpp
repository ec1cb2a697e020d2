#include "corpses/corpse_list.h"

#include "platform/cp866.h"
#include "platform/files.h"
#include "report/log.h"
#include "report/report.h"
#include "run/run_state.h"

namespace {

// The record in hand of the operations below.
CorpseRecord Corpse{};

void DiskErrorClosingList() {
    CloseFile(CorpseListFile);
    ReportError(30, 1, ""_cp);
}

}  // namespace

bool CorpseDue(const CorpseRecord& r) { return r.ConfigFile.len != 0 && r.RemoveOn <= Run.Today; }

bool QueueExists(int32_t which) {
    // A failure left by an earlier step is not taken for a missing file.
    ReportOnIoError();
    RecordFile& f = which == 1 ? LetterQueueFile : CorpseListFile;
    OpenRecords(f, which == 1 ? 256 : 772);
    if (TakeIoResult() != 0) return false;
    CloseFile(f);
    DiscardIoResult();
    return true;
}

bool AnyCorpseDue() {
    OpenRecords(CorpseListFile, CorpseRecordSize);
    if (PendingIoResult != 0) return false;
    bool found = false;
    uint32_t count = RecordCount(CorpseListFile);
    for (uint32_t i = 0; i < count && !found && PendingIoResult == 0; ++i) {
        ReadRecord(CorpseListFile, &Corpse);
        // A corpse marked removed is left from a run that failed before
        // its compaction: only a compaction takes it out of the list.
        found = PendingIoResult == 0 && (CorpseDue(Corpse) || Corpse.ConfigFile.len == 0);
    }
    int32_t readResult = TakeIoResult();
    CloseFile(CorpseListFile);
    SetIoResult(readResult);
    return found;
}

void CompactCorpseList() {
    ReportOnIoError();
    OpenRecords(CorpseListFile, CorpseRecordSize);
    if (TakeIoResult() != 0) return;
    uint32_t count = RecordCount(CorpseListFile);
    uint32_t kept = 0;
    for (uint32_t r = 0; r < count && PendingIoResult == 0; ++r) {
        SeekRecord(CorpseListFile, r);
        ReadRecord(CorpseListFile, &Corpse);
        if (PendingIoResult != 0 || Corpse.ConfigFile.len == 0 || Corpse.RemoveOn <= Run.Today) continue;
        if (kept != r) {
            SeekRecord(CorpseListFile, kept);
            WriteRecord(CorpseListFile, &Corpse);
        }
        ++kept;
    }
    // After a failed read or write nothing is cut, so no record that stays
    // is lost.
    if (PendingIoResult != 0) return DiskErrorClosingList();
    SeekRecord(CorpseListFile, kept);
    TruncateRecords(CorpseListFile);
    CloseFile(CorpseListFile);
    if (kept == 0) EraseFile(CorpseListFile);
    ReportOnIoError();
}

void LogRemovedAreas(const CorpseRecord* corpses, uint32_t count) {
    for (uint32_t k = 0; k < count; ++k) {
        if (corpses[k].ConfigFile.len == 0) LogEvent(DeadAreaRemoved, corpses[k].AreaName);
    }
}
