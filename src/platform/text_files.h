// Text files, read and written in sequence through a buffer, with the 0x1A
// end-of-file mark honoured; the console is one of them.  While a result is
// pending (io_result.h), reads and writes do nothing.
#pragma once

#include "platform/os.h"
#include "platform/short_str.h"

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
// The last-write local time of the open file in the packed layout; on
// failure time keeps its value.
void FileModifiedTime(const TextFile& t, int32_t& time);
