#include "corpses/corpse_list.h"

#include "run/run_state.h"

bool QueueExists(int32_t which) {
    RecordFile& f = which == 1 ? LetterQueueFile : CorpseListFile;
    OpenRecords(f, which == 1 ? 256 : 772);
    if (TakeIoResult() != 0) return false;
    CloseFile(f);
    DiscardIoResult();
    return true;
}

bool AnyCorpseDue() { return false; }

void CompactCorpseList() {}
