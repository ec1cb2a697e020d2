#include "corpses/corpse_list.h"

#include "platform/cp866.h"
#include "platform/files.h"
#include "report/log.h"
#include "report/report.h"
#include "shared/run_state.h"

namespace {

Outcome DiskErrorClosingList() {
    CloseFile(CorpseListFile);
    return ReportError(Report::DiskError);
}

// ---- the index of grimtok.trp ---------------------------------------------
//
// Each record's base path and area name as a hash, with the record's
// position, so that an area found dead is looked for without reading the
// list from its start.  Built from the list when the survey first asks
// for a corpse, kept in step with every corpse appended or taken back, and
// forgotten when the list is compacted or a run starts.  A hit is read
// back and compared, so the index gives no wrong answer; a list larger
// than IndexCapacity records is read from its start as before.
constexpr uint32_t IndexCapacity = 65536;
constexpr uint32_t IndexSlots = 2 * IndexCapacity;  // a power of two
struct IndexSlot {
    uint32_t hash;
    uint32_t position;  // + 1; 0 for an empty slot
};
IndexSlot indexSlots[IndexSlots];
bool indexSlotsUsed = false;  // some slot holds a record
uint32_t indexedRecords = 0;  // the records indexed: grimtok.trp's length when in step
bool indexUsable = false;

uint32_t CorpseHash(const Str255& path, const Str255& name) {
    // Between the two, a step that is no byte of either.
    return HashString(name, HashStep(HashString(path), 0x100u));
}

void IndexCorpse(const CorpseRecord& r, uint32_t position) {
    uint32_t h = CorpseHash(r.BasePath, r.AreaName);
    uint32_t i = h & (IndexSlots - 1);
    while (indexSlots[i].position != 0) i = (i + 1) & (IndexSlots - 1);
    indexSlots[i] = {h, position + 1};
    indexSlotsUsed = true;
}

// Reads the whole list of `records` records into the index.  A list too
// long for it is left unindexed; a failed read leaves its result pending.
void BuildIndex(uint32_t records) {
    indexUsable = false;
    indexedRecords = 0;
    if (records > IndexCapacity) return;
    if (indexSlotsUsed) {
        for (IndexSlot& s : indexSlots) s = {0, 0};
        indexSlotsUsed = false;
    }
    CorpseRecord r{};
    SeekRecord(CorpseListFile, 0);
    for (uint32_t i = 0; i < records; ++i) {
        ReadRecord(CorpseListFile, &r);
        if (PendingIoResult != 0) return;
        IndexCorpse(r, i);
    }
    indexedRecords = records;
    indexUsable = true;
}

bool SameCorpse(const CorpseRecord& r, const Str255& path, const Str255& name) {
    return SameString(r.BasePath, path) && SameString(r.AreaName, name);
}

// Whether the list of `records` records holds the area, looked up in the
// index; a failed read leaves its result pending.
bool LookUpCorpse(const Str255& path, const Str255& name) {
    uint32_t h = CorpseHash(path, name);
    CorpseRecord r{};
    for (uint32_t i = h & (IndexSlots - 1); indexSlots[i].position != 0; i = (i + 1) & (IndexSlots - 1)) {
        uint32_t position = indexSlots[i].position - 1;
        if (indexSlots[i].hash != h || position >= indexedRecords) continue;
        SeekRecord(CorpseListFile, position);
        ReadRecord(CorpseListFile, &r);
        if (PendingIoResult != 0) return false;
        if (SameCorpse(r, path, name)) return true;
    }
    return false;
}

// The list read from its start, as long as the area is not found.
bool ScanForCorpse(const Str255& path, const Str255& name, uint32_t records) {
    bool listed = false;
    CorpseRecord r{};
    for (uint32_t i = 0; i < records && !listed && PendingIoResult == 0; ++i) {
        ReadRecord(CorpseListFile, &r);
        listed = PendingIoResult == 0 && SameCorpse(r, path, name);
    }
    return listed;
}

}  // namespace

void ForgetCorpseIndex() {
    indexUsable = false;
    indexedRecords = 0;
}

bool CorpseDue(const CorpseRecord& r) { return r.ConfigFile.len != 0 && r.RemoveOn <= Run.Today; }

Outcome FindCorpse(const Str255& name, const Str255& path, bool& listed, uint32_t& records) {
    listed = false;
    if (!OpenOrCreateList(CorpseListFile, CorpseRecordSize, records)) return ReportError(Report::DiskError);
    if (!indexUsable || indexedRecords != records) BuildIndex(records);
    if (PendingIoResult == 0) {
        listed = indexUsable ? LookUpCorpse(path, name) : ScanForCorpse(path, name, records);
    }
    // A list that cannot be read whole cannot tell whether the area is in it.
    if (TakeIoResult() != 0) return DiskErrorClosingList();
    if (listed) CloseFile(CorpseListFile);
    return Outcome::GoOn;
}

Outcome AddCorpse(const CorpseRecord& corpse, uint32_t records) {
    SeekRecord(CorpseListFile, records);
    WriteRecord(CorpseListFile, &corpse);
    if (PendingIoResult == 0) {
        if (indexUsable && indexedRecords == records && records < IndexCapacity) {
            IndexCorpse(corpse, records);
            indexedRecords = records + 1;
        } else {
            indexUsable = false;
        }
        return Outcome::GoOn;
    }
    DiscardIoResult();
    indexUsable = false;
    CutRecordsAt(CorpseListFile, records);
    CloseList(CorpseListFile, records == 0);
    return ReportError(Report::DiskError);
}

void LeaveCorpseList(uint32_t records) { CloseList(CorpseListFile, records == 0); }

void CloseCorpseList() { CloseList(CorpseListFile, false); }

Outcome CorpseListExists(bool& exists) {
    exists = false;
    if (Outcome o = ReportOnIoError(); Ends(o)) return o;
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
    IoResult readResult = TakeIoResult();
    CloseFile(CorpseListFile);
    SetIoResult(readResult);
    return found;
}

Outcome CompactCorpseList(bool keepDue) {
    if (Outcome o = ReportOnIoError(); Ends(o)) return o;
    ForgetCorpseIndex();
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
