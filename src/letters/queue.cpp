// The end of the letter queue.
#include "letters/queue.h"

#include "platform/files.h"
#include "run/run_state.h"

void EraseSpentQueue() {
    int32_t last = static_cast<int32_t>(RecordCount(LetterQueueFile)) - 1;
    OpenRecords(LetterQueueFile, QueueRecordSize);
    bool addressLeft = false;
    QueueRecord record{};
    while (!addressLeft && last >= 0) {
        ReadRecord(LetterQueueFile, &record);
        --last;
        if (IsGroupMarker(record)) {
            ReadRecord(LetterQueueFile, &record);  // the area name
            --last;
            record.len = 0;
        }
        addressLeft = record.len != 0;
    }
    CloseFile(LetterQueueFile);
    if (!addressLeft) EraseFile(LetterQueueFile);
}
