// The end of the letter queue.
#include "letters/queue.h"

#include "platform/files.h"
#include "run/run_state.h"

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
