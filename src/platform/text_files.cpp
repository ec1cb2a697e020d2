// Text files over the OS primitives: the buffer, the 0x1A mark, the
// console.
#include "platform/text_files.h"

#include <string.h>

#include "platform/io_result.h"
#include "platform/names.h"

TextFile Console = {{}, OsLinkRule::Follow, TextMode::Output, true, false, 0, 0, TextWriteBlock, 0, 0, {}};

static void FlushText(TextFile& t) {
    if (t.fill == 0) return;
    if (t.console) {
        Os->ConsoleWrite(t.buffer, t.fill);
    } else {
        // After a failed write the next block goes to the same place, as a
        // sequential write would: the file gets no gap.
        OsResult r = Os->WriteAt(t.handle, t.offset, t.buffer, t.fill);
        if (!Failed(r)) t.offset += t.fill;
        SetIoResult(r);
    }
    t.fill = 0;
}

static void StartText(TextFile& t, OsOpenMode mode, TextMode textMode) {
    if (t.mode != TextMode::Closed && !t.console) {
        if (t.mode == TextMode::Output) FlushText(t);
        Os->Close(t.handle);
        t.mode = TextMode::Closed;
    }
    OsHandle h = 0;
    OsResult r = OsOpenNamed(t.name, mode, t.links, &h);
    if (Failed(r)) {
        SetIoResult(r);
        return;
    }
    t.handle = h;
    t.mode = textMode;
    t.atEnd = false;
    t.offset = 0;
    t.block = TextWriteBlock;
    t.fill = 0;
    t.pos = 0;
}

void OpenTextRead(TextFile& t) { StartText(t, OsOpenMode::ReadOnly, TextMode::Input); }

void CreateText(TextFile& t) { StartText(t, OsOpenMode::CreateTruncate, TextMode::Output); }

static void StartTemporaryText(TextFile& t, OsOpenMode mode) {
    if (t.mode != TextMode::Closed) CloseText(t);
    OsDeleteNamed(t.name);
    StartText(t, mode, TextMode::Output);
    t.block = TextBufferSize;
}

void CreateNewText(TextFile& t) { StartTemporaryText(t, OsOpenMode::CreateNew); }

void CreatePrivateText(TextFile& t) { StartTemporaryText(t, OsOpenMode::CreatePrivate); }

// A failed append leaves the file closed: nothing may be written at a place
// that is not its end.
static void AbandonAppend(TextFile& t, OsResult failure) {
    Os->Close(t.handle);
    t.mode = TextMode::Closed;
    SetIoResult(failure);
}

// Opens the existing file for writing after its last byte; false when it
// cannot be (nothing is then open).
static bool StartAtEnd(TextFile& t, uint32_t& size) {
    StartText(t, OsOpenMode::ReadWrite, TextMode::Output);
    if (t.mode != TextMode::Output) return false;
    size = 0;
    OsResult r = Os->Size(t.handle, &size);
    if (Failed(r)) {
        AbandonAppend(t, r);
        return false;
    }
    t.offset = size;
    return true;
}

void AppendText(TextFile& t) {
    uint32_t size = 0;
    if (!StartAtEnd(t, size)) return;
    // A trailing end-of-file mark would hide what is appended: cut the file
    // at the first mark among its last bytes.
    uint32_t window = size < TextMarkWindow ? size : TextMarkWindow;
    uint8_t tail[TextMarkWindow];
    uint32_t got = 0;
    OsResult r = Os->ReadAt(t.handle, size - window, tail, window, &got);
    if (Failed(r)) return AbandonAppend(t, r);
    for (uint32_t i = 0; i < got; ++i) {
        if (tail[i] == EofMark) {
            t.offset = size - window + i;
            r = Os->Truncate(t.handle, t.offset);
            if (Failed(r)) return AbandonAppend(t, r);
            break;
        }
    }
}

void CloseText(TextFile& t) {
    if (t.mode == TextMode::Closed) {
        SetIoResult(IoNotOpen);
        return;
    }
    if (t.console) {
        FlushText(t);
        return;
    }
    if (t.mode == TextMode::Output) FlushText(t);
    t.mode = TextMode::Closed;
    SetIoResult(Os->Close(t.handle));
}

void SyncText(TextFile& t) {
    if (t.mode != TextMode::Output || t.console) {
        SetIoResult(IoNotOpen);
        return;
    }
    FlushText(t);
    SetIoResult(Os->Sync(t.handle));
}

// Input may go on: no result pending and the file open for reading.
static bool ReadAllowed(TextFile& t) {
    if (PendingIoResult != 0) return false;
    if (t.mode != TextMode::Input) {
        SetIoResult(t.mode == TextMode::Closed ? IoNotOpen : IoWrongMode);
        return false;
    }
    return true;
}

// Makes sure a character is buffered; false at the physical end.
static bool Available(TextFile& t) {
    if (t.pos < t.fill) return true;
    if (t.atEnd) return false;
    uint32_t got = 0;
    OsResult r = Os->ReadAt(t.handle, t.offset, t.buffer, TextBufferSize, &got);
    t.pos = 0;
    if (Failed(r)) {
        SetIoResult(r);
        t.fill = 0;
        t.atEnd = true;
        return false;
    }
    t.fill = got;
    t.offset += got;
    if (got == 0) t.atEnd = true;
    return got != 0;
}

// Every text reader spends its time looking for the next CR or end-of-file
// mark; the buffer is looked at sixteen bytes at a time.
#if defined(__SSE2__)
using Block16 = char __attribute__((vector_size(16)));

// One bit for each byte of p[0..16) that is a CR or the mark, the first
// byte's bit lowest.
static inline uint32_t LineStopMask(const uint8_t* p) {
    Block16 v;
    memcpy(&v, p, 16);
    Block16 stops = (v == Block16{} + '\r') | (v == Block16{} + static_cast<char>(EofMark));
    return static_cast<uint32_t>(__builtin_ia32_pmovmskb128(stops));
}
#else
// A word holds the byte c when the word xor c repeated has a zero byte.
static inline bool HoldsByte(uint64_t w, uint8_t c) {
    constexpr uint64_t Ones = 0x0101010101010101ull;
    uint64_t x = w ^ (Ones * c);
    return ((x - Ones) & ~x & (Ones * 0x80)) != 0;
}

static inline uint32_t LineStopMask(const uint8_t* p) {
    uint64_t a, b;
    memcpy(&a, p, 8);
    memcpy(&b, p + 8, 8);
    if (!HoldsByte(a, '\r') && !HoldsByte(a, EofMark) && !HoldsByte(b, '\r') && !HoldsByte(b, EofMark)) return 0;
    uint32_t mask = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        if (p[i] == '\r' || p[i] == EofMark) mask |= 1u << i;
    }
    return mask;
}
#endif

// Goes over from[0..n) up to the first CR or end-of-file mark and gives how
// many bytes come before it (n when there is none), copying them to `to`
// unless it is null.  `to` has room for n bytes; a block is copied whole
// before it is looked at, so bytes after the stop may be copied too.
static inline uint32_t ScanToLineStop(uint8_t* to, const uint8_t* from, uint32_t n) {
    uint32_t k = 0;
    while (k + 16 <= n) {
        if (to != nullptr) memcpy(to + k, from + k, 16);
        uint32_t mask = LineStopMask(from + k);
        if (mask != 0) return k + static_cast<uint32_t>(__builtin_ctz(mask));
        k += 16;
    }
    while (k < n && from[k] != '\r' && from[k] != EofMark) {
        if (to != nullptr) to[k] = from[k];
        ++k;
    }
    return k;
}

Str255 ReadLineRest(TextFile& t, uint8_t maxCount) {
    Str255 s;
    s.len = 0;
    if (!ReadAllowed(t)) return s;
    while (s.len < maxCount && Available(t)) {
        uint32_t n = t.fill - t.pos;
        if (n > static_cast<uint32_t>(maxCount - s.len)) n = maxCount - s.len;
        uint32_t k = ScanToLineStop(s.ch + s.len, t.buffer + t.pos, n);
        s.len = static_cast<uint8_t>(s.len + k);
        t.pos += k;
        if (k < n) break;  // stopped before a line end or the mark
    }
    return s;
}

void SkipLine(TextFile& t) {
    if (!ReadAllowed(t)) return;
    while (Available(t)) {
        uint32_t n = t.fill - t.pos;
        uint32_t k = t.buffer[t.pos] == '\r' ? 0 : ScanToLineStop(nullptr, t.buffer + t.pos, n);
        t.pos += k;
        if (k == n) continue;
        if (t.buffer[t.pos] == EofMark) return;
        ++t.pos;  // the carriage return
        if (Available(t) && t.buffer[t.pos] == '\n') ++t.pos;
        return;
    }
}

uint8_t ReadTextChar(TextFile& t) {
    if (!ReadAllowed(t)) return EofMark;
    if (!Available(t)) return EofMark;
    return t.buffer[t.pos++];
}

bool TextEof(TextFile& t) {
    if (!ReadAllowed(t)) return true;
    if (!Available(t)) return true;
    return t.buffer[t.pos] == EofMark;
}

static bool SkipControls(TextFile& t, bool stopAtLineEnd) {
    if (!ReadAllowed(t)) return true;
    while (Available(t)) {
        uint8_t c = t.buffer[t.pos];
        if (c == EofMark) return true;
        if (c == '\r' && stopAtLineEnd) return true;
        if (c > ' ') return false;
        ++t.pos;
    }
    return true;
}

bool SeekTextEof(TextFile& t) { return SkipControls(t, false); }

bool SeekLineEnd(TextFile& t) { return SkipControls(t, true); }

static bool WriteAllowed(TextFile& t) {
    if (PendingIoResult != 0) return false;
    if (t.mode != TextMode::Output) {
        SetIoResult(t.mode == TextMode::Closed ? IoNotOpen : IoWrongMode);
        return false;
    }
    return true;
}

void WriteTextBytes(TextFile& t, const uint8_t* bytes, uint32_t count) {
    if (!WriteAllowed(t)) return;
    while (count > 0) {
        uint32_t room = t.block - t.fill;
        uint32_t n = count < room ? count : room;
        memcpy(t.buffer + t.fill, bytes, n);
        t.fill += n;
        bytes += n;
        count -= n;
        if (t.fill == t.block) {
            FlushText(t);
            if (PendingIoResult != 0) return;  // the rest is dropped like any write after a failure
        }
    }
}

void WriteTextItem(TextFile& t, int32_t n) { WriteTextItem(t, IntToDecimal(n)); }

void WriteTextChar(TextFile& t, uint8_t c) { WriteTextBytes(t, &c, 1); }

void WriteLineEnd(TextFile& t) {
    static const uint8_t crlf[2] = {'\r', '\n'};
    WriteTextBytes(t, crlf, 2);
    if (t.console && PendingIoResult == 0) FlushText(t);
}

uint32_t TextReadPosition(const TextFile& t) { return t.offset - t.fill + t.pos; }

bool TextFileSize(const TextFile& t, uint32_t& size) {
    if (t.mode == TextMode::Closed || t.console) {
        SetIoResult(IoNotOpen);
        return false;
    }
    OsResult r = Os->Size(t.handle, &size);
    SetIoResult(r);
    return !Failed(r);
}

// The bytes are read by their offset straight into the buffer of `to`.
void CopyFileBytes(TextFile& from, uint32_t start, uint32_t end, TextFile& to) {
    if (!ReadAllowed(from) || !WriteAllowed(to)) return;
    while (start < end) {
        if (to.fill == to.block) {
            FlushText(to);
            if (PendingIoResult != 0) return;
        }
        uint32_t room = to.block - to.fill;
        uint32_t n = end - start < room ? end - start : room;
        uint32_t got = 0;
        OsResult r = Os->ReadAt(from.handle, start, to.buffer + to.fill, n, &got);
        if (Failed(r)) {
            SetIoResult(r);
            return;
        }
        if (got == 0) return;  // the physical end
        to.fill += got;
        start += got;
    }
}

void OpenTextEnd(TextFile& t) {
    uint32_t size = 0;
    StartAtEnd(t, size);
}

void EraseFile(TextFile& t) { SetIoResult(OsDeleteNamed(t.name)); }

void ReplaceFile(TextFile& from, const Str255& to) {
    SetIoResult(NamesAFile(from.name) && NamesAFile(to) ? Os->Replace(from.name, to) : NoSuchName);
}

void FileModifiedTime(const TextFile& t, int32_t& time) {
    if (t.mode == TextMode::Closed || t.console) return;
    uint32_t packed = 0;
    if (!Failed(Os->ModifiedTime(t.handle, &packed))) time = static_cast<int32_t>(packed);
}
