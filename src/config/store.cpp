/*
 * Reads and writes the fixed-size records of the five store files by number, and searches the
 * lists kept in them. A read that fails gives 0 or an empty string, which a caller can tell from a
 * stored value by the pending input/output result. The searches end at the counts in Run, so these
 * must be set beforehand. DaysStore holds two lists: the DAY rules from record 0, and the tosser's
 * include files from record Run.DayRuleCount on.
 */
#include "config/store.h"

#include <stddef.h>
#include <string.h>

#include "platform/little_endian.h"
#include "shared/run_state.h"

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
    // After record 5 is read the position is 6; a failed read leaves it short of that.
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
    // The store's own files are checksummed, so the bytes after the text are zeroed; stray stack
    // bytes would make equal records sum differently.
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

void ForgetStoreFiles() {
    RecordFile* const files[] = {&DaysStore, &EverStore, &KillStore, &KolldayStore, &IncludeStore};
    // Only the mark is cleared: CloseFile is not called, so nothing it would do happens here.
    for (RecordFile* f : files) f->open = false;
}

void EraseStoreFiles() {
    RecordFile* const files[] = {&DaysStore, &EverStore, &KillStore, &KolldayStore, &IncludeStore};
    for (RecordFile* f : files) {
        if (f->open) CloseFile(*f);
        // This also drops a result pending from before the call, so EraseFile starts without one.
        DiscardIoResult();
        EraseFile(*f);
        DiscardIoResult();
    }
}

void StoreNodeAddress(const Str255& address) { WriteStringRecord(EverStore, EverNodeAddress, address); }

void StoreTosserInclude(int32_t k, const Str255& name, int32_t fileTime) {
    // k counts from 1: with 3 DAY rules, include 1 goes to record 3. The value field holds a file
    // time here, not days.
    WriteNameDaysRecord(DaysStore, static_cast<uint32_t>(Run.DayRuleCount + k - 1), name, fileTime);
}

Str255 StoredTosserInclude(int32_t k) {
    uint32_t keep = RecordPosition(DaysStore);
    NameDaysRecord r = ReadNameDaysRecord(DaysStore, static_cast<uint32_t>(Run.DayRuleCount + k - 1));
    // The position is put back so that a caller working through DaysStore goes on where it was.
    SeekRecord(DaysStore, keep);
    return r.name;
}

bool IsTosserConfigFile(const Str255& name) {
    if (SameString(name, Run.TosserConfigPath)) return true;
    for (int32_t k = 1; k <= Run.TosserIncludeCount && PendingIoResult == 0; ++k) {
        // A failed read gives an empty name, which would equal an empty name asked for; the
        // pending result makes that no match.
        if (SameString(StoredTosserInclude(k), name)) return PendingIoResult == 0;
    }
    return false;
}

void StoreFullReadResults(int32_t tosserConfigTime, int32_t dayRuleCount, int32_t includeCount,
                          DayNumber nextSurvey) {
    WriteIntRecord(KolldayStore, KollTosserConfigTime, tosserConfigTime);
    WriteIntRecord(KolldayStore, KollDayRuleCount, dayRuleCount);
    WriteIntRecord(KolldayStore, KollTosserIncludeCount, includeCount);
    WriteIntRecord(KolldayStore, KollNextSurvey, nextSurvey);
}

void RecountStoreLists() {
    // Run.DayRuleCount is left alone, so include files added to DaysStore do not become day rules.
    Run.EverCount = static_cast<int32_t>(RecordCount(EverStore));
    Run.DaysCount = static_cast<int32_t>(RecordCount(DaysStore));
}

namespace {

// Record n as the read cache holds it, read in place (the lists are looked
// at for every area of a survey); null when it is to be read as usual.
const uint8_t* HeldStoreRecord(RecordFile& f, uint32_t n, uint16_t recordSize) {
    // The pointer leads into f's cache, so use it before f is read or moved again.
    return SeekStoreRecord(f, n, recordSize) ? HeldRecord(f) : nullptr;
}

// Whether the string at the start of a record is key.
bool HoldsString(const uint8_t* record, const Str255& key) {
    return record[0] == key.len && memcmp(record + 1, key.ch, key.len) == 0;
}

bool StringRecordIs(RecordFile& f, uint32_t n, const Str255& key) {
    const uint8_t* held = HeldStoreRecord(f, n, StringRecordSize);
    return held != nullptr ? HoldsString(held, key) : SameString(ReadStringRecord(f, n), key);
}

}  // namespace

bool IsForeverArea(const Str255& key) {
    // Records before EverFirstArea are settings, not areas. The area names were upper-cased when
    // stored, so key must be too.
    for (int32_t n = EverFirstArea; n < Run.EverCount; ++n) {
        if (StringRecordIs(EverStore, static_cast<uint32_t>(n), key)) return true;
    }
    return false;
}

bool IsKillNowArea(const Str255& key) {
    for (int32_t n = KillFirstArea; n < Run.KillCount; ++n) {
        if (StringRecordIs(KillStore, static_cast<uint32_t>(n), key)) return true;
    }
    return false;
}

bool LastDayRule(const Str255& key, int32_t& days) {
    bool found = false;
    if (Run.DaysCount == 0) return false;
    for (int32_t n = 0; n < Run.DayRuleCount; ++n) {
        // Declared outside the branch below because rule may point at it until the end of the
        // pass.
        NameDaysRecord read;
        const uint8_t* rule = HeldStoreRecord(DaysStore, static_cast<uint32_t>(n), NameDaysRecordSize);
        if (rule == nullptr) {
            read = ReadNameDaysRecord(DaysStore, static_cast<uint32_t>(n));
            rule = reinterpret_cast<const uint8_t*>(&read);
        }
        // The search goes on after a match, so the last rule wins: 10 and later 30 days for one
        // area give 30. Without a match days keeps its value.
        if (HoldsString(rule, key)) {
            days = static_cast<int32_t>(LoadLittleEndian32(rule + offsetof(NameDaysRecord, value)));
            found = true;
        }
    }
    return found;
}
