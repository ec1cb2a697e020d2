#include "corpses/corpse_list.h"

#include "letters/queue.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "report/log.h"
#include "report/report.h"
#include "run/run_state.h"

namespace {

Outcome DiskErrorClosingList() {
    CloseFile(CorpseListFile);
    return ReportError(30, 1, ""_cp);
}

}  // namespace

bool CorpseDue(const CorpseRecord& r) { return r.ConfigFile.len != 0 && r.RemoveOn <= Run.Today; }

Outcome FindCorpse(const Str255& name, const Str255& path, bool& listed, uint32_t& records) {
    listed = false;
    if (!OpenOrCreateList(CorpseListFile, CorpseRecordSize, records)) return ReportError(30, 1, ""_cp);
    CorpseRecord listedRecord{};
    for (uint32_t i = 0; i < records && !listed && PendingIoResult == 0; ++i) {
        ReadRecord(CorpseListFile, &listedRecord);
        listed = PendingIoResult == 0 && SameString(listedRecord.BasePath, path) &&
                 SameString(listedRecord.AreaName, name);
    }
    // A list that cannot be read whole cannot tell whether the area is in it.
    if (TakeIoResult() != 0) return DiskErrorClosingList();
    if (listed) CloseFile(CorpseListFile);
    return Outcome::GoOn;
}

Outcome AddCorpse(const CorpseRecord& corpse, uint32_t records) {
    SeekRecord(CorpseListFile, records);
    WriteRecord(CorpseListFile, &corpse);
    if (PendingIoResult != 0) return DropAddedCorpse(records);
    return Outcome::GoOn;
}

Outcome DropAddedCorpse(uint32_t records) {
    DiscardIoResult();
    CutRecordsAt(CorpseListFile, records);
    CloseList(CorpseListFile, records == 0);
    return ReportError(30, 1, ""_cp);
}

void TakeBackAddedCorpse(uint32_t records) {
    CutRecordsAt(CorpseListFile, records);
    CloseList(CorpseListFile, records == 0);
}

void CloseCorpseList() { CloseList(CorpseListFile, false); }

Outcome QueueExists(int32_t which, bool& exists) {
    exists = false;
    if (Outcome o = ReportOnIoError(); Ends(o)) return o;
    if (which == 1) {
        exists = LetterQueueExists();
        return Outcome::GoOn;
    }
    OpenRecords(CorpseListFile, CorpseRecordSize);
    if (TakeIoResult() != 0) return Outcome::GoOn;
    CloseFile(CorpseListFile);
    DiscardIoResult();
    exists = true;
    return Outcome::GoOn;
}

bool AnyCorpseDue() {
    OpenRecords(CorpseListFile, CorpseRecordSize);
    if (PendingIoResult != 0) return false;
    bool found = false;
    uint32_t count = RecordCount(CorpseListFile);
    CorpseRecord corpse{};
    for (uint32_t i = 0; i < count && !found && PendingIoResult == 0; ++i) {
        ReadRecord(CorpseListFile, &corpse);
        // A corpse marked removed is left from a run that failed before
        // its compaction: only a compaction takes it out of the list.
        found = PendingIoResult == 0 && (CorpseDue(corpse) || corpse.ConfigFile.len == 0);
    }
    int32_t readResult = TakeIoResult();
    CloseFile(CorpseListFile);
    SetIoResult(readResult);
    return found;
}

Outcome CompactCorpseList(bool keepDue) {
    if (Outcome o = ReportOnIoError(); Ends(o)) return o;
    OpenRecords(CorpseListFile, CorpseRecordSize);
    if (TakeIoResult() != 0) return Outcome::GoOn;
    uint32_t count = RecordCount(CorpseListFile);
    uint32_t kept = 0;
    CorpseRecord corpse{};
    for (uint32_t r = 0; r < count && PendingIoResult == 0; ++r) {
        SeekRecord(CorpseListFile, r);
        ReadRecord(CorpseListFile, &corpse);
        if (PendingIoResult != 0 || corpse.ConfigFile.len == 0 || (!keepDue && corpse.RemoveOn <= Run.Today)) {
            continue;
        }
        if (kept != r) {
            SeekRecord(CorpseListFile, kept);
            WriteRecord(CorpseListFile, &corpse);
        }
        ++kept;
    }
    // After a failed read or write nothing is cut, so no record that stays
    // is lost.
    if (PendingIoResult != 0) return DiskErrorClosingList();
    CutRecordsAt(CorpseListFile, kept);
    CloseList(CorpseListFile, kept == 0);
    return ReportOnIoError();
}

Outcome LogRemovedAreas(const CorpseRecord* corpses, uint32_t count) {
    for (uint32_t k = 0; k < count; ++k) {
        if (corpses[k].ConfigFile.len != 0) continue;
        if (Outcome o = LogEvent(DeadAreaRemoved, corpses[k].AreaName); Ends(o)) return o;
        // A line that could not be written is left pending for the caller,
        // not taken by the next event.
        if (PendingIoResult != 0) break;
    }
    return Outcome::GoOn;
}
