// The compiled store: five record files in the current directory that hold
// grimtok.cfg compiled, and what the last full scan of the echo
// processor's configuration found.
#pragma once

#include "platform/files.h"

extern RecordFile DaysStore;     // days.cre, 260-byte NameDaysRecords
extern RecordFile EverStore;     // ever.cre, 256-byte strings
extern RecordFile IncludeStore;  // include.cre, 260-byte NameDaysRecords
extern RecordFile KillStore;     // kill.cre, 256-byte strings
extern RecordFile KolldayStore;  // kollday.cre, 4-byte integers

// The record of days.cre and include.cre.
struct NameDaysRecord {
    Str255 name;
    uint8_t value[4];  // signed 32-bit, little-endian
};
static_assert(sizeof(NameDaysRecord) == 260, "days.cre and include.cre hold 260-byte records");

inline int32_t RecordValue(const NameDaysRecord& r) {
    return static_cast<int32_t>(static_cast<uint32_t>(r.value[0]) | static_cast<uint32_t>(r.value[1]) << 8 |
                                static_cast<uint32_t>(r.value[2]) << 16 | static_cast<uint32_t>(r.value[3]) << 24);
}
inline void SetRecordValue(NameDaysRecord& r, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    r.value[0] = static_cast<uint8_t>(u);
    r.value[1] = static_cast<uint8_t>(u >> 8);
    r.value[2] = static_cast<uint8_t>(u >> 16);
    r.value[3] = static_cast<uint8_t>(u >> 24);
}

// Closes the five store files (kill.cre, include.cre, ever.cre, days.cre,
// kollday.cre), keeping each result in LastIOResult; never stops.
void CloseStoreFiles();
