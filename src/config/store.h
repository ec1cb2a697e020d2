// The compiled store: five record files in the current directory that hold
// grimtok.cfg compiled, and what the last full scan of the echo
// processor's configuration found.  Integers are stored as signed 32-bit
// little-endian values whatever the host; strings as 256-byte ShortStr.
#pragma once

#include "platform/files.h"
#include "platform/little_endian.h"
#include "shared/calendar.h"

extern RecordFile DaysStore;     // days.cre, 260-byte NameDaysRecords
extern RecordFile EverStore;     // ever.cre, 256-byte strings
extern RecordFile IncludeStore;  // include.cre, 260-byte NameDaysRecords
extern RecordFile KillStore;     // kill.cre, 256-byte strings
extern RecordFile KolldayStore;  // kollday.cre, 4-byte integers

constexpr uint16_t IntRecordSize = 4;         // kollday.cre
constexpr uint16_t StringRecordSize = 256;    // ever.cre, kill.cre
constexpr uint16_t NameDaysRecordSize = 260;  // days.cre, include.cre

// The records of kollday.cre.
enum KolldayRecord : uint32_t {
    KollOwnConfigTime = 0,       // file time of grimtok.cfg
    KollAllDay = 1,
    KollHowMany = 2,
    KollTosserConfigTime = 3,    // file time of ventrix.cfg at the last full scan
    KollDayRuleCount = 4,
    KollTosserIncludeCount = 5,
    KollNextSurvey = 6,          // a DayNumber
    KollDaysTime = 7,            // file time of days.cre
    KollKillTime = 8,            // file time of kill.cre
    KollEverTime = 9,            // file time of ever.cre
    KollMakePkt = 10,            // 1 = packets, 2 = stored messages
    KollIncludeTime = 11,        // file time of include.cre
    KollMagic = 12,              // StoreMagic
    KollRecordCount = 13,        // the records of kollday.cre itself
    KollOwnConfigSum = 14,       // FileChecksum of grimtok.cfg
    KollDaysSum = 15,
    KollEverSum = 16,
    KollIncludeSum = 17,
    KollKillSum = 18,
    KollTosserConfigSum = 19,    // FileChecksum of ventrix.cfg
    // One checksum per include.cre record (0 for a list file that was
    // missing), then one per echo processor include file of days.cre.
    KollListFileSums = 20,
};

constexpr int32_t StoreMagic = 55555555;  // hexadecimal 034FB5E3
constexpr int32_t MakePktSet = 1;
constexpr int32_t MakePktNotSet = 2;
constexpr int32_t MissingListFileTime = -1;

// The records of ever.cre; the FOREVER areas follow the settings.
enum EverRecord : uint32_t {
    EverLogFile = 0,
    EverPath = 1,
    EverWherePut = 2,
    EverSetFlag = 3,
    EverNodeAddress = 4,
    EverFirstArea = 5,
};

// The records of kill.cre: the run marker, then the KILLNOW areas.
enum KillRecord : uint32_t {
    KillStoreMarker = 0,
    KillFirstArea = 1,
};

// ---- records -------------------------------------------------------------

// The record of days.cre and include.cre.
struct NameDaysRecord {
    Str255 name;
    uint8_t value[4];  // signed 32-bit, little-endian
};
static_assert(sizeof(NameDaysRecord) == NameDaysRecordSize, "days.cre and include.cre hold 260-byte records");

inline int32_t RecordValue(const NameDaysRecord& r) { return static_cast<int32_t>(LoadLittleEndian32(r.value)); }
inline void SetRecordValue(NameDaysRecord& r, int32_t v) { StoreLittleEndian32(r.value, static_cast<uint32_t>(v)); }

// Each procedure below seeks to record n of the file, which must be open
// with the file's record size, and reads or writes that one record.  A
// failure leaves the result pending; a read then gives 0, the empty string
// or an empty record.  Writes store zeros after the text of a string, so
// that equal settings make equal files and equal checksums.

int32_t ReadIntRecord(RecordFile& f, uint32_t n);
void WriteIntRecord(RecordFile& f, uint32_t n, int32_t value);

Str255 ReadStringRecord(RecordFile& f, uint32_t n);
void WriteStringRecordText(RecordFile& f, uint32_t n, const uint8_t* text, uint8_t len);
template <unsigned N>
inline void WriteStringRecord(RecordFile& f, uint32_t n, const ShortStr<N>& s) {
    WriteStringRecordText(f, n, s.ch, s.len);
}

NameDaysRecord ReadNameDaysRecord(RecordFile& f, uint32_t n);
void WriteNameDaysRecordText(RecordFile& f, uint32_t n, const uint8_t* name, uint8_t len, int32_t value);
template <unsigned N>
inline void WriteNameDaysRecord(RecordFile& f, uint32_t n, const ShortStr<N>& name, int32_t value) {
    WriteNameDaysRecordText(f, n, name.ch, name.len, value);
}

// The five store files hold no file (without closing what they held: the
// process before let go of it).
void ForgetStoreFiles();
// Closes the five store files (kill.cre, include.cre, ever.cre, days.cre,
// kollday.cre), keeping each result in LastIOResult; never stops.
void CloseStoreFiles();
// Erases the five store files (days.cre, ever.cre, kill.cre, kollday.cre,
// include.cre), closing an open one first (an open file cannot be erased
// everywhere); results are taken and dropped, a missing file is no error.
void EraseStoreFiles();

// ---- what the full read of the echo processor's configuration keeps -------

// ever.cre record 4: the node's own address.
void StoreNodeAddress(const Str255& address);
// The k-th include file of ventrix.cfg (k from 1), recorded after the DAY
// rules in days.cre with its file time.
void StoreTosserInclude(int32_t k, const Str255& name, int32_t fileTime);
// The name of the k-th recorded include file.  The position of days.cre is
// kept; a failed read gives the empty name and leaves its result pending.
Str255 StoredTosserInclude(int32_t k);
// kollday.cre records 3 to 6: the time of ventrix.cfg, the number of DAY
// rules, the number of include files and the next survey day.
void StoreFullReadResults(int32_t tosserConfigTime, int32_t dayRuleCount, int32_t includeCount,
                          DayNumber nextSurvey);
// Run.EverCount and Run.DaysCount from the record counts of ever.cre and
// days.cre.
void RecountStoreLists();
// Whether name is one of the echo processor's configuration files:
// ventrix.cfg as the settings place it, or an include file as the last
// full read recorded it (names compared exactly).  A failed read of
// days.cre answers false and leaves its result pending.
bool IsTosserConfigFile(const Str255& name);

// ---- the lists an area's day limit is looked up in --------------------------
// key is an area name upper-cased, as the store holds them.

// In a FOREVER list (ever.cre records 5 to EverCount - 1).
bool IsForeverArea(const Str255& key);
// In a KILLNOW list (kill.cre records 1 to KillCount - 1).
bool IsKillNowArea(const Str255& key);
// The days of the last DAY rule for the area (days.cre records 0 to
// DayRuleCount - 1, read only when DaysCount is not 0); false when there
// is none.
bool LastDayRule(const Str255& key, int32_t& days);
