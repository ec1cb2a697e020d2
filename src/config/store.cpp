#include "config/store.h"

#include "run/run_state.h"

RecordFile DaysStore;
RecordFile EverStore;
RecordFile IncludeStore;
RecordFile KillStore;
RecordFile KolldayStore;

void CloseStoreFiles() {
    CloseFile(KillStore);
    DiscardIoResult();
    CloseFile(IncludeStore);
    DiscardIoResult();
    CloseFile(EverStore);
    DiscardIoResult();
    CloseFile(DaysStore);
    DiscardIoResult();
    CloseFile(KolldayStore);
    DiscardIoResult();
}
