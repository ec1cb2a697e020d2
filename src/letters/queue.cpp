// The letter queue: adding a group, dropping the groups of an area, and
// the end of a spent queue.
#include "letters/queue.h"

#include "platform/files.h"
#include "shared/run_state.h"

namespace {

template <unsigned N>
void AppendQueueRecord(const ShortStr<N>& text) {
    QueueRecord r{};
    AssignString(r, text);
    WriteRecord(LetterQueueFile, &r);
}

// ---- the groups standing before the survey ---------------------------------
//
// The groups of grimtok.let as the survey's first address record found
// them, by a hash of their area's name: the place of a group's first
// address record, how many it has, and its kind.  Read once in a survey,
// before it adds a group; a hit is read back and compared, so the table
// gives no wrong answer.  A queue of more than StandingCapacity groups is
// known by its first ones: an area of a later one is queued again.
constexpr uint32_t StandingCapacity = 16384;
constexpr uint32_t StandingSlots = 2 * StandingCapacity;  // a power of two
struct StandingGroup {
    uint32_t hash;
    uint32_t first;  // its first address record
    uint32_t count;  // its address records
    GroupKind kind;
    bool taken;      // an area of the survey has it
};
StandingGroup standingGroups[StandingCapacity];
uint32_t standingSlots[StandingSlots];  // a group's index + 1; 0: empty
uint32_t standingCount = 0;
uint32_t standingEnd = 0;  // the whole records of the queue as read
bool standingKnown = false;

void AddStandingGroup(uint32_t hash, GroupKind kind, uint32_t first, uint32_t end) {
    if (end == first || standingCount == StandingCapacity) return;
    standingGroups[standingCount] = {hash, first, end - first, kind, false};
    uint32_t i = hash & (StandingSlots - 1);
    while (standingSlots[i] != 0) i = (i + 1) & (StandingSlots - 1);
    standingSlots[i] = ++standingCount;
}

// Reads the groups of the open queue's `end` whole records.  As the letter
// pass reads them, a marker in the place of an area's name begins the
// group again, of its own kind.  A failed read leaves its result pending.
void ReadStandingGroups(uint32_t end) {
    if (standingCount != 0) {
        for (uint32_t& slot : standingSlots) slot = 0;
        standingCount = 0;
    }
    standingKnown = false;
    QueueRecord r{};
    bool named = false, nameNext = false;
    uint32_t hash = 0, first = 0;
    GroupKind kind = GroupKind::Unsubscribe, marked = GroupKind::Unsubscribe;
    SeekRecord(LetterQueueFile, 0);
    for (uint32_t i = 0; i < end; ++i) {
        ReadRecord(LetterQueueFile, &r);
        if (PendingIoResult != 0) return;
        if (IsGroupMarker(r, marked)) {
            if (named) AddStandingGroup(hash, kind, first, i);
            kind = marked;
            named = false;
            nameNext = true;
        } else if (nameNext) {
            hash = HashString(r);
            first = i + 1;
            named = true;
            nameNext = false;
        }
    }
    if (named) AddStandingGroup(hash, kind, first, end);
    standingEnd = end;
    standingKnown = true;
}

bool RecordAt(uint32_t n, const QueueRecord& text) {
    QueueRecord r{};
    SeekRecord(LetterQueueFile, n);
    ReadRecord(LetterQueueFile, &r);
    return PendingIoResult == 0 && SameString(r, text);
}

// The standing group of the kind and the area, not taken yet, whose first
// address record is `record`; -1 when there is none.  A failed read leaves
// its result pending.
int32_t FindStandingGroup(GroupKind kind, const Str255& area, const QueueRecord& record) {
    uint32_t hash = HashString(area);
    for (uint32_t i = hash & (StandingSlots - 1); standingSlots[i] != 0; i = (i + 1) & (StandingSlots - 1)) {
        const uint32_t g = standingSlots[i] - 1;
        const StandingGroup& group = standingGroups[g];
        if (group.hash != hash || group.kind != kind || group.taken) continue;
        if (RecordAt(group.first - 1, area) && RecordAt(group.first, record)) return static_cast<int32_t>(g);
        if (PendingIoResult != 0) return -1;
    }
    return -1;
}

// Opens the queue for the group's first address record and finds the
// area's standing group for it.  False when the queue could not be opened
// or read (the failure is left pending, the file closed).
bool OpenForGroup(LetterGroup& group, const Str255& record) {
    if (!OpenOrCreateList(LetterQueueFile, QueueRecordSize, group.records)) return false;
    group.start = WholeQueueRecords(group.records);
    // The groups of the queue are read before the survey adds one; a queue
    // shorter than it was read is read again.
    if (PendingIoResult == 0 && (!standingKnown || group.start < standingEnd)) ReadStandingGroups(group.start);
    if (PendingIoResult == 0) group.standing = FindStandingGroup(group.kind, group.area, record);
    if (PendingIoResult != 0) {
        // The end of the queue is not known: nothing is added.
        CloseFile(LetterQueueFile);
        return false;
    }
    group.opened = true;
    group.next = group.start;
    if (group.standing >= 0) {
        standingGroups[group.standing].taken = true;
        group.matched = 1;
    }
    return true;
}

// Whether the record is the standing group's next one, which the area's
// group then need not hold.  The first that is not ends the matching.
bool StandsAlready(LetterGroup& group, const Str255& record) {
    if (group.standing < 0) return false;
    const StandingGroup& standing = standingGroups[group.standing];
    if (group.matched < standing.count && RecordAt(standing.first + group.matched, record)) {
        ++group.matched;
        return true;
    }
    group.standing = -1;
    return false;
}

}  // namespace

void ForgetStandingGroups() { standingKnown = false; }

void StartLetterGroup(LetterGroup& group, const Str255& area, GroupKind kind) {
    group.area = area;
    group.kind = kind;
    group.opened = false;
    group.started = false;
    group.start = 0;
    group.records = 0;
    group.next = 0;
    group.standing = -1;
    group.matched = 0;
}

uint32_t WholeQueueRecords(uint32_t records) {
    uint32_t end = records;
    QueueRecord r{};
    for (;;) {
        // The last marker before the end: the records after it are none.
        uint32_t marker = end;
        bool found = false;
        while (!found && marker > 0 && PendingIoResult == 0) {
            SeekRecord(LetterQueueFile, --marker);
            ReadRecord(LetterQueueFile, &r);
            found = IsGroupMarker(r);
        }
        if (!found || end - marker >= 3) return end;
        end = marker;
    }
}

bool AddAddressRecord(LetterGroup& group, const Str255& record) {
    if (!group.opened) {
        if (!OpenForGroup(group, record)) return false;
        if (group.standing >= 0) return true;
    } else if (StandsAlready(group, record)) {
        return true;
    }
    if (PendingIoResult != 0) return false;
    if (!group.started) {
        group.started = true;
        if (group.start != group.records) CutRecordsAt(LetterQueueFile, group.start);
        SeekRecord(LetterQueueFile, group.start);
        AppendQueueRecord(GroupMarker(group.kind));
        AppendQueueRecord(group.area);
        group.next = group.start + 2;
    }
    SeekRecord(LetterQueueFile, group.next++);
    AppendQueueRecord(record);
    return PendingIoResult == 0;
}

void DropLetterGroup(const LetterGroup& group) {
    if (!group.opened) return;
    if (group.started) CutRecordsAt(LetterQueueFile, group.start);
    CloseList(LetterQueueFile, group.started && group.start == 0);
}

void CloseLetterGroup(const LetterGroup& group) {
    if (group.opened) CloseList(LetterQueueFile, false);
}

Outcome DropQueuedGroups(const Str255& area) {
    if (Outcome o = ReportOnIoError(); Ends(o)) return o;
    OpenRecords(LetterQueueFile, QueueRecordSize);
    if (const IoResult opened = TakeIoResult(); opened != 0) {
        return opened.status == IoNotFound ? Outcome::GoOn : ReportError(Report::DiskError);
    }
    const uint32_t end = WholeQueueRecords(RecordCount(LetterQueueFile));
    QueueRecord r{};
    bool nameNext = false, dropping = false;
    GroupKind kind = GroupKind::Unsubscribe;
    SeekRecord(LetterQueueFile, 0);
    for (uint32_t i = 0; i < end && PendingIoResult == 0; ++i) {
        ReadRecord(LetterQueueFile, &r);
        if (PendingIoResult != 0) break;
        if (IsGroupMarker(r, kind)) {
            // A marker in the place of a name begins the group again.
            nameNext = true;
            dropping = false;
        } else if (nameNext) {
            nameNext = false;
            dropping = kind == GroupKind::Unsubscribe && SameString(r, area);
        } else if (dropping && r.len != 0) {
            const QueueRecord empty{};
            SeekRecord(LetterQueueFile, i);
            WriteRecord(LetterQueueFile, &empty);
        }
    }
    CloseFile(LetterQueueFile);
    return ReportOnIoError();
}

Outcome LetterQueueExists(bool& exists) {
    exists = false;
    if (Outcome o = ReportOnIoError(); Ends(o)) return o;
    OpenRecords(LetterQueueFile, QueueRecordSize);
    if (TakeIoResult() != 0) return Outcome::GoOn;
    CloseFile(LetterQueueFile);
    DiscardIoResult();
    exists = true;
    return Outcome::GoOn;
}

int32_t OpenWholeQueue() {
    OpenRecords(LetterQueueFile, QueueRecordSize);
    const int32_t last = static_cast<int32_t>(WholeQueueRecords(RecordCount(LetterQueueFile))) - 1;
    SeekRecord(LetterQueueFile, 0);
    return last;
}

void EraseSpentQueue() {
    int32_t last = OpenWholeQueue();
    // Only a queue read to its end without a failure is erased: a record
    // that could not be read may hold an address still to be served.
    bool addressLeft = PendingIoResult != 0;
    QueueRecord record{};
    while (!addressLeft && last >= 0) {
        ReadRecord(LetterQueueFile, &record);
        --last;
        if (IsGroupMarker(record)) {
            // The area name; a marker in its place begins the group again.
            do {
                ReadRecord(LetterQueueFile, &record);
                --last;
            } while (IsGroupMarker(record) && last >= 0);
            record.len = 0;
        }
        addressLeft = record.len != 0 || PendingIoResult != 0;
    }
    CloseFile(LetterQueueFile);
    if (!addressLeft) EraseFile(LetterQueueFile);
}
