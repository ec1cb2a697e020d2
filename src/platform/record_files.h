// Files of fixed-size records: the compiled store, the corpse list, the
// letter queue, and files read or written byte by byte.  A failing
// operation leaves a pending result (io_result.h).
#pragma once

#include "platform/os.h"
#include "platform/short_str.h"

// Sequential reads of a record file are served from this cache, so that a
// scan does not cost one system call per record.  Larger blocks of records
// are read straight into the caller's buffer.
constexpr uint32_t RecordCacheSize = 65536;

struct RecordFile {
    Str255 name;
    OsLinkRule links;     // what its openings do with a symbolic link of its name
    bool open;
    uint16_t recordSize;
    OsHandle handle;
    uint32_t position;    // in bytes
    uint32_t cacheStart;  // file offset of cache[0]
    uint32_t cacheLength;
    uint8_t cache[RecordCacheSize];
};

// Binds a name to a closed file variable; its openings take a symbolic link
// of that name as links says (Follow: a file the configuration names).
template <unsigned N>
inline void AssignFile(RecordFile& f, const ShortStr<N>& name, OsLinkRule links = OsLinkRule::Follow) {
    AssignString(f.name, name);
    f.links = links;
}
void OpenRecords(RecordFile& f, uint16_t recordSize);
// Opens the existing file for reading only: a file the program only reads
// (to sum it) may be write-protected.
void OpenRecordsRead(RecordFile& f, uint16_t recordSize);
void CreateRecords(RecordFile& f, uint16_t recordSize);
// Creates a temporary: a file that does not exist yet, erasing an old one
// of that name first (a link is erased, never written through).
void CreateNewRecords(RecordFile& f, uint16_t recordSize);
void SeekRecord(RecordFile& f, uint32_t n);
void ReadRecord(RecordFile& f, void* buffer);
// The record at the position where the read cache holds it whole, read in
// place: what ReadRecord would copy, the position advanced as it would.
// Null, and nothing done, when the cache does not hold it (ReadRecord
// reads it then).  Valid until the next operation on f.
const uint8_t* HeldRecord(RecordFile& f);
void WriteRecord(RecordFile& f, const void* buffer);
void ReadRecordBlock(RecordFile& f, void* buffer, uint32_t count, uint32_t& got);
uint32_t RecordCount(RecordFile& f);
uint32_t RecordPosition(const RecordFile& f);
void TruncateRecords(RecordFile& f);
void SyncRecords(RecordFile& f);  // returns when the file's data is on the disk
void CloseFile(RecordFile& f);
void EraseFile(RecordFile& f);
// Gives the closed file its new name in one step; fails when an entry of
// that name exists.
void RenameFile(RecordFile& f, const Str255& newName);
// The last-write local time of the open file in the packed layout; on
// failure time keeps its value.
void FileModifiedTime(const RecordFile& f, int32_t& time);

// Lists of records (grimtok.trp, grimtok.let) grow by appends and are cut
// back when an addition cannot be completed.

// Opens a list, creating it only when it does not exist (a list that exists
// and cannot be opened is not replaced by an empty one), and gives its
// record count.  False when the list is not open and counted; a list
// created here is then erased again.
bool OpenOrCreateList(RecordFile& f, uint16_t recordSize, uint32_t& records);
// Positions f at record n and cuts it there.
void CutRecordsAt(RecordFile& f, uint32_t n);
// Closes a list, erasing it when it was left empty.
void CloseList(RecordFile& f, bool empty);
