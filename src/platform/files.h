// File, text, clock and console services.  A failing file operation does not
// report: it leaves a pending result that the caller takes at fixed points
// (TakeIoResult).  Text files are read and written in sequence with the
// 0x1A end-of-file mark honoured; record files hold fixed-size records.
#pragma once

#include "platform/os.h"
#include "platform/short_str.h"

// ---- the pending input/output result ------------------------------------

extern int32_t PendingIoResult;
int32_t TakeIoResult();
void SetIoResult(int32_t code);  // a failed operation; 0 is ignored

// Result codes of the shared layer (a backend passes its own codes through).
enum : int32_t {
    IoNotOpen = 103,     // operation on a closed file
    IoWrongMode = 104,   // text read on an output file or write on an input file
    IoShortRead = 100,   // fewer bytes than a record remain
    IoBadName = OsNotFound,  // a name that names no file
};

// ---- record files --------------------------------------------------------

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

// ---- text files ----------------------------------------------------------

enum class TextMode : uint8_t { Closed, Input, Output };

// The text buffer.  Text is read through it in sequence, in pieces of its
// size; that size is a matter of speed only, nothing the program sees
// depends on it.
constexpr uint32_t TextBufferSize = 65536;
// Written text goes to the file in blocks of this size (and the rest when
// the file is closed), so what reaches the disk before a failed write or an
// abrupt stop is the same on every platform.  A temporary (CreateNewText),
// whose bytes count only once it is whole and on the disk, goes in blocks
// of the buffer's size: the same bytes in fewer writes.
constexpr uint32_t TextWriteBlock = 128;
// AppendText looks this far back for an end-of-file mark to remove.
constexpr uint32_t TextMarkWindow = 128;
constexpr uint8_t EofMark = 0x1A;

struct TextFile {
    Str255 name;
    OsLinkRule links;  // what its openings do with a symbolic link of its name
    TextMode mode;
    bool console;     // standard output: every line end writes the line
    bool atEnd;       // input: a refill brought nothing
    OsHandle handle;
    uint32_t offset;  // input: file offset of the next refill; output: where the buffer goes
    uint32_t block;   // output: the buffer is written when it holds this many bytes
    uint32_t fill;
    uint32_t pos;
    uint8_t buffer[TextBufferSize];
};

extern TextFile Console;

template <unsigned N>
inline void AssignText(TextFile& t, const ShortStr<N>& name, OsLinkRule links = OsLinkRule::Follow) {
    AssignString(t.name, name);
    t.links = links;
}
void OpenTextRead(TextFile& t);
void CreateText(TextFile& t);
// Creates a temporary text file as CreateNewRecords does.
void CreateNewText(TextFile& t);
// The same for the copy of a configuration file: readable by its owner
// alone (where the system has owners) until ReplaceFile gives it the
// protection of the file it takes the place of.
void CreatePrivateText(TextFile& t);
void AppendText(TextFile& t);
void CloseText(TextFile& t);
void SyncText(TextFile& t);  // writes the buffer and brings the file to the disk
Str255 ReadLineRest(TextFile& t, uint8_t maxCount);
void SkipLine(TextFile& t);
uint8_t ReadTextChar(TextFile& t);
bool TextEof(TextFile& t);
bool SeekTextEof(TextFile& t);
bool SeekLineEnd(TextFile& t);
void WriteTextBytes(TextFile& t, const uint8_t* bytes, uint32_t count);
template <unsigned N>
inline void WriteTextItem(TextFile& t, const ShortStr<N>& s) { WriteTextBytes(t, s.ch, s.len); }
void WriteTextItem(TextFile& t, int32_t n);
void WriteTextChar(TextFile& t, uint8_t c);
void WriteLineEnd(TextFile& t);
// The file offset of the next byte a reading of t takes.
uint32_t TextReadPosition(const TextFile& t);
// The size of the open file t; false on a failure, which is left pending.
bool TextFileSize(const TextFile& t, uint32_t& size);
// Writes to `to` the bytes of the file that `from` reads, from offset start
// up to end or the physical end of the file, whichever comes first, as they
// are; the reading of `from` goes on where it stood.
void CopyFileBytes(TextFile& from, uint32_t start, uint32_t end, TextFile& to);
// Opens an existing file for writing after its last byte, leaving every
// byte of it, an end-of-file mark too, as it is.
void OpenTextEnd(TextFile& t);
void EraseFile(TextFile& t);
// Puts the closed file `from` in the place of the file named `to` in one
// step, also when `to` exists.
void ReplaceFile(TextFile& from, const Str255& to);

// ---- names, times, clock, process ---------------------------------------

// Tells whether a directory entry with the name exists; any attribute
// matches.  Touches no pending result.
bool FindEntry(const Str255& name, uint8_t attributes);
constexpr uint8_t AnyAttribute = 0x3F;
// Hands take the name of each entry of the directory ("" for the current
// one), hidden and system entries included, until take gives false; false
// when the directory could not be read through.  Touches no pending
// result.
bool ListEntries(const Str255& directory, bool (*take)(void* context, const Str255& entry), void* context);
// Whether the entry of that name is a symbolic link (never where the system
// has none).  Touches no pending result.
bool IsLinkEntry(const Str255& name);
// The name of the file that name leads to through symbolic links: name
// itself when it is no link.  False when a link cannot be read, more than
// eight follow one another, or a name would be longer than 255 bytes.
// Touches no pending result.
bool FinalFileName(const Str255& name, Str255& final);

// The last-write local time of an open file in the packed layout; on
// failure time keeps its value.
void FileModifiedTime(const RecordFile& f, int32_t& time);
void FileModifiedTime(const TextFile& t, int32_t& time);
// The last-write local time of the plain file `name` in the packed layout,
// looked up without opening the file; false when there is no such file or
// it cannot be looked at.  Touches no pending result.
bool NamedFileTime(const Str255& name, int32_t& time);

struct DateTimeParts {
    int32_t year, month, day, hour, minute, second;
};
DateTimeParts UnpackFileTime(int32_t packed);
int32_t PackFileTime(const DateTimeParts& parts);

void LocalDate(int32_t& year, int32_t& month, int32_t& day, int32_t& dayOfWeek);
void LocalTimeOfDay(int32_t& hour, int32_t& minute, int32_t& second, int32_t& hundredths);
void SleepMilliseconds(uint32_t ms);

// Takes the lock of the working directory's node through the file name:
// true when this process holds it now (until it ends), false when another
// process holds it.  A lock that cannot be had for another reason (a file
// system without locks) does not stop the run: true, and the failure is
// left pending for the caller to take.
bool TakeRunLock(const Str255& name);

// Flushes the console and ends the process.
[[noreturn]] void ExitProgram(int32_t status);
