// The letter queue: adding a group, and the end of a spent queue.
#include "letters/queue.h"

#include "platform/files.h"
#include "run/run_state.h"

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

bool AddAddressRecord(LetterGroup& group, const Str255& record) {
    if (!group.started) {
        if (!OpenOrCreateList(LetterQueueFile, QueueRecordSize, group.start)) return false;
        group.started = true;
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

void EraseSpentQueue() {
    int32_t last = static_cast<int32_t>(RecordCount(LetterQueueFile)) - 1;
    OpenRecords(LetterQueueFile, QueueRecordSize);
    // Only a queue read to its end without a failure is erased: a record
    // that could not be read may hold an address still to be served.
    bool addressLeft = PendingIoResult != 0;
    QueueRecord record{};
    while (!addressLeft && last >= 0) {
        ReadRecord(LetterQueueFile, &record);
        --last;
        if (IsGroupMarker(record)) {
            ReadRecord(LetterQueueFile, &record);  // the area name
            --last;
            record.len = 0;
        }
        addressLeft = record.len != 0 || PendingIoResult != 0;
    }
    CloseFile(LetterQueueFile);
    if (!addressLeft) EraseFile(LetterQueueFile);
}
