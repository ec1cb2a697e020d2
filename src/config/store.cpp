#include "config/store.h"

#include <string.h>

#include "run/run_state.h"

RecordFile DaysStore;
RecordFile EverStore;
RecordFile IncludeStore;
RecordFile KillStore;
RecordFile KolldayStore;

namespace {

// Seeks to record n.  A file opened with another record size would read
// past the caller's buffer: it is refused like a file in the wrong mode.
bool SeekStoreRecord(RecordFile& f, uint32_t n, uint16_t recordSize) {
    if (f.open && f.recordSize != recordSize) {
        SetIoResult(IoWrongMode);
        return false;
    }
    SeekRecord(f, n);
    return f.open;
}

// Reads record n; true when it was read whole.  A read advances the
// position only when it succeeds.
bool ReadStoreRecord(RecordFile& f, uint32_t n, uint16_t recordSize, void* buffer) {
    if (!SeekStoreRecord(f, n, recordSize)) return false;
    ReadRecord(f, buffer);
    return RecordPosition(f) == n + 1;
}

void WriteStoreRecord(RecordFile& f, uint32_t n, uint16_t recordSize, const void* buffer) {
    if (SeekStoreRecord(f, n, recordSize)) WriteRecord(f, buffer);
}

}  // namespace

int32_t ReadIntRecord(RecordFile& f, uint32_t n) {
    uint8_t bytes[IntRecordSize];
    if (!ReadStoreRecord(f, n, IntRecordSize, bytes)) return 0;
    return static_cast<int32_t>(LoadLittleEndian32(bytes));
}

void WriteIntRecord(RecordFile& f, uint32_t n, int32_t value) {
    uint8_t bytes[IntRecordSize];
    StoreLittleEndian32(bytes, static_cast<uint32_t>(value));
    WriteStoreRecord(f, n, IntRecordSize, bytes);
}

Str255 ReadStringRecord(RecordFile& f, uint32_t n) {
    Str255 s;
    if (!ReadStoreRecord(f, n, StringRecordSize, &s)) s.len = 0;
    return s;
}

void WriteStringRecordText(RecordFile& f, uint32_t n, const uint8_t* text, uint8_t len) {
    Str255 s;
    memset(&s, 0, sizeof s);
    memcpy(s.ch, text, len);
    s.len = len;
    WriteStoreRecord(f, n, StringRecordSize, &s);
}

NameDaysRecord ReadNameDaysRecord(RecordFile& f, uint32_t n) {
    NameDaysRecord r;
    if (!ReadStoreRecord(f, n, NameDaysRecordSize, &r)) {
        r.name.len = 0;
        SetRecordValue(r, 0);
    }
    return r;
}

void WriteNameDaysRecordText(RecordFile& f, uint32_t n, const uint8_t* name, uint8_t len, int32_t value) {
    NameDaysRecord r;
    memset(&r, 0, sizeof r);
    memcpy(r.name.ch, name, len);
    r.name.len = len;
    SetRecordValue(r, value);
    WriteStoreRecord(f, n, NameDaysRecordSize, &r);
}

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
