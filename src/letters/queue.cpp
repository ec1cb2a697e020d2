// The letter queue: adding a group, and the end of a spent queue.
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

}  // namespace

void StartLetterGroup(LetterGroup& group, const Str255& area) {
    group.area = area;
    group.started = false;
    group.start = 0;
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
    if (!group.started) {
        uint32_t records = 0;
        if (!OpenOrCreateList(LetterQueueFile, QueueRecordSize, records)) return false;
        group.start = WholeQueueRecords(records);
        if (PendingIoResult != 0) {
            // The end of the queue is not known: nothing is added.
            CloseFile(LetterQueueFile);
            return false;
        }
        group.started = true;
        if (group.start != records) CutRecordsAt(LetterQueueFile, group.start);
        SeekRecord(LetterQueueFile, group.start);
        AppendQueueRecord(LetterGroupMarker);
        AppendQueueRecord(group.area);
    }
    AppendQueueRecord(record);
    return PendingIoResult == 0;
}

void DropLetterGroup(const LetterGroup& group) {
    if (!group.started) return;
    CutRecordsAt(LetterQueueFile, group.start);
    CloseList(LetterQueueFile, group.start == 0);
}

void CloseLetterGroup(const LetterGroup& group) {
    if (group.started) CloseList(LetterQueueFile, false);
}

bool LetterQueueExists() {
    OpenRecords(LetterQueueFile, QueueRecordSize);
    if (TakeIoResult() != 0) return false;
    CloseFile(LetterQueueFile);
    DiscardIoResult();
    return true;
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
