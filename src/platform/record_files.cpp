// Record files over the OS primitives, with a cache for sequential reads.
#include "platform/record_files.h"

#include <string.h>

#include "platform/io_result.h"
#include "platform/names.h"

// Reads, writes and cuts files of fixed-size records, keeping for each file a byte position and
// one window of cached bytes. Opening forgets the window and, on success, starts at position 0.
// Reads are served from the window and refill it as needed, while writes go straight to the OS and
// then patch the bytes they overlap. The file has to be opened before records are moved, and
// failures are mostly left through SetIoResult, which the list functions at the end collect with
// TakeIoResult.
static void DropCache(RecordFile& f) {
    f.cacheStart = 0;
    f.cacheLength = 0;
}

static void OpenRecordFile(RecordFile& f, uint16_t recordSize, OsOpenMode mode) {
    if (f.open) {
        Os->Close(f.handle);
        f.open = false;
    }
    // The window is known only by file offsets, so bytes kept from an earlier opening would be
    // served as the new file's data.
    DropCache(f);
    OsHandle h = 0;
    OsResult r = OsOpenNamed(f.name, mode, f.links, &h);
    if (Failed(r)) {
        SetIoResult(r);
        return;
    }
    f.handle = h;
    f.open = true;
    // Zero becomes 1, which gives byte-by-byte access and keeps the later divisions by recordSize
    // valid.
    f.recordSize = recordSize == 0 ? 1 : recordSize;
    f.position = 0;
}

void OpenRecords(RecordFile& f, uint16_t recordSize) {
    OpenRecordFile(f, recordSize, OsOpenMode::ReadWrite);
}

void OpenRecordsRead(RecordFile& f, uint16_t recordSize) {
    OpenRecordFile(f, recordSize, OsOpenMode::ReadOnly);
}

void CreateRecords(RecordFile& f, uint16_t recordSize) {
    OpenRecordFile(f, recordSize, OsOpenMode::CreateTruncate);
}

void CreateNewRecords(RecordFile& f, uint16_t recordSize) {
    if (f.open) CloseFile(f);
    OsDeleteNamed(f.name);
    OpenRecordFile(f, recordSize, OsOpenMode::CreateNew);
}

void SeekRecord(RecordFile& f, uint32_t n) {
    if (!f.open) {
        SetIoResult(IoNotOpen);
        return;
    }
    f.position = n * f.recordSize;
}

// Reads count bytes at offset through the cache; gives the bytes read.
static uint32_t CachedRead(RecordFile& f, uint32_t offset, uint8_t* dest, uint32_t count,
                           OsResult& error) {
    error = OsOk;
    uint32_t done = 0;
    while (done < count) {
        uint32_t at = offset + done;
        // A request may straddle the window's end. With 100-byte records and a window of 0 to
        // 65536, record 655 starts at 65500: 36 bytes are copied here, then a refill at 65536
        // supplies the other 64.
        if (at >= f.cacheStart && at < f.cacheStart + f.cacheLength) {
            uint32_t avail = f.cacheStart + f.cacheLength - at;
            uint32_t n = count - done < avail ? count - done : avail;
            memcpy(dest + done, f.cache + (at - f.cacheStart), n);
            done += n;
            continue;
        }
        // A remainder this large would fill the window anyway, so it skips the extra copy and
        // leaves the window as it was.
        if (count - done >= RecordCacheSize) {
            uint32_t got = 0;
            error = Os->ReadAt(f.handle, at, dest + done, count - done, &got);
            return done + (Failed(error) ? 0 : got);
        }
        uint32_t got = 0;
        error = Os->ReadAt(f.handle, at, f.cache, RecordCacheSize, &got);
        if (Failed(error)) {
            // The failed read was aimed at the cache buffer itself, so its bytes may no longer
            // match the old range.
            DropCache(f);
            return done;
        }
        f.cacheStart = at;
        f.cacheLength = got;
        // No bytes means the end of the file; without this return the loop would never advance.
        if (got == 0) return done;
    }
    return done;
}

void ReadRecord(RecordFile& f, void* buffer) {
    if (!f.open) {
        SetIoResult(IoNotOpen);
        return;
    }
    OsResult error = OsOk;
    uint32_t got = CachedRead(f, f.position, static_cast<uint8_t*>(buffer), f.recordSize, error);
    if (Failed(error)) {
        SetIoResult(error);
        return;
    }
    // A short record leaves the position where it was, though buffer may already hold its first
    // bytes.
    if (got < f.recordSize) {
        SetIoResult(IoShortRead);
        return;
    }
    f.position += f.recordSize;
}

const uint8_t* HeldRecord(RecordFile& f) {
    if (!f.open) return nullptr;
    uint32_t at = f.position;
    // The order matters: the first two tests keep both subtractions from wrapping below zero.
    if (at < f.cacheStart || at - f.cacheStart > f.cacheLength || f.cacheLength - (at - f.cacheStart) < f.recordSize) {
        return nullptr;
    }
    f.position += f.recordSize;
    return f.cache + (at - f.cacheStart);
}

void ReadRecordBlock(RecordFile& f, void* buffer, uint32_t count, uint32_t& got) {
    got = 0;
    if (!f.open) {
        SetIoResult(IoNotOpen);
        return;
    }
    OsResult error = OsOk;
    uint32_t bytes = CachedRead(f, f.position, static_cast<uint8_t*>(buffer), count * f.recordSize, error);
    if (Failed(error)) {
        SetIoResult(error);
        return;
    }
    // Only whole records count: 250 bytes of 100-byte records give 2, and the position moves by
    // 200.
    got = bytes / f.recordSize;
    f.position += got * f.recordSize;
}

void WriteRecord(RecordFile& f, const void* buffer) {
    if (!f.open) {
        SetIoResult(IoNotOpen);
        return;
    }
    OsResult r = Os->WriteAt(f.handle, f.position, buffer, f.recordSize);
    if (Failed(r)) {
        // A failed write may have changed part of the file, so the window can't be relied on.
        DropCache(f);
        SetIoResult(r);
        return;
    }
    // Keep the cache true to the file where the write overlaps it.
    uint32_t start = f.position, end = f.position + f.recordSize;
    uint32_t cStart = f.cacheStart, cEnd = f.cacheStart + f.cacheLength;
    if (start < cEnd && end > cStart) {
        uint32_t from = start > cStart ? start : cStart;
        uint32_t to = end < cEnd ? end : cEnd;
        memcpy(f.cache + (from - cStart), static_cast<const uint8_t*>(buffer) + (from - start), to - from);
    }
    f.position = end;
}

uint32_t RecordCount(RecordFile& f) {
    if (!f.open) {
        SetIoResult(IoNotOpen);
        return 0;
    }
    uint32_t size = 0;
    OsResult r = Os->Size(f.handle, &size);
    if (Failed(r)) {
        SetIoResult(r);
        return 0;
    }
    return size / f.recordSize;
}

uint32_t RecordPosition(const RecordFile& f) {
    if (!f.open) {
        SetIoResult(IoNotOpen);
        return 0;
    }
    return f.position / f.recordSize;
}

void TruncateRecords(RecordFile& f) {
    if (!f.open) {
        SetIoResult(IoNotOpen);
        return;
    }
    OsResult r = Os->Truncate(f.handle, f.position);
    if (Failed(r)) {
        DropCache(f);
        SetIoResult(r);
        return;
    }
    // Bytes past the cut must not be served again. A window of 200 to 1000 cut at 300 keeps 100
    // bytes; cut at 150, none.
    if (f.cacheStart + f.cacheLength > f.position) {
        f.cacheLength = f.position > f.cacheStart ? f.position - f.cacheStart : 0;
    }
}

void SyncRecords(RecordFile& f) {
    if (!f.open) {
        SetIoResult(IoNotOpen);
        return;
    }
    SetIoResult(Os->Sync(f.handle));
}

void CloseFile(RecordFile& f) {
    if (!f.open) {
        SetIoResult(IoNotOpen);
        return;
    }
    // The file counts as closed even if the OS reports an error, so the handle isn't used again.
    f.open = false;
    DropCache(f);
    SetIoResult(Os->Close(f.handle));
}

void EraseFile(RecordFile& f) { SetIoResult(OsDeleteNamed(f.name)); }

void RenameFile(RecordFile& f, const Str255& newName) {
    SetIoResult(NamesAFile(f.name) && NamesAFile(newName) ? Os->Rename(f.name, newName) : NoSuchName);
}

void FileModifiedTime(const RecordFile& f, int32_t& time) {
    if (!f.open) return;
    uint32_t packed = 0;
    if (!Failed(Os->ModifiedTime(f.handle, &packed))) time = static_cast<int32_t>(packed);
}

bool OpenOrCreateList(RecordFile& f, uint16_t recordSize, uint32_t& records) {
    records = 0;
    bool created = false;
    OpenRecords(f, recordSize);
    if (TakeIoResult() != 0) {
        // An entry that exists failed to open for some other reason, and creating would truncate
        // it.
        if (FindEntry(f.name, AnyAttribute)) return false;
        CreateRecords(f, recordSize);
        if (TakeIoResult() != 0) return false;
        created = true;
    }
    records = RecordCount(f);
    if (TakeIoResult() == 0) return true;
    CloseFile(f);
    if (created) EraseFile(f);
    // Takes the results of the cleanup, so the caller learns of the failure from the return value.
    TakeIoResult();
    return false;
}

void CutRecordsAt(RecordFile& f, uint32_t n) {
    SeekRecord(f, n);
    TruncateRecords(f);
}

void CloseList(RecordFile& f, bool empty) {
    CloseFile(f);
    if (empty) EraseFile(f);
}
