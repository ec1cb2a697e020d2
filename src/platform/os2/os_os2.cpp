// The OS/2 backend: the base services of DOSCALLS.  Names are the system's
// own (backslashes, case-blind); files are opened deny-none.
#include <string.h>

#include "platform/os.h"
#include "platform/paths.h"
#include "platform/os2/doscalls.h"

namespace {

void ToSystemName(const Str255& name, char* out) {
    for (unsigned i = 0; i < name.len; ++i) out[i] = static_cast<char>(name.ch[i]);
    out[name.len] = '\0';
}

OsResult Result(APIRET r) {
    if (r == NO_ERROR) return OsOk;
    if (r == ERROR_FILE_NOT_FOUND || r == ERROR_PATH_NOT_FOUND) return OsMissing(static_cast<int32_t>(r));
    return OsFailure(static_cast<int32_t>(r));
}

// The system has no symbolic links: every rule for them holds by itself.
OsResult Os2Open(const Str255& name, OsOpenMode mode, OsLinkRule, OsHandle* handle) {
    char path[256];
    ToSystemName(name, path);
    // An existing file is emptied only once it is known to be a file.
    ULONG flags = CreatesNewFile(mode)                 ? OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS
                  : mode == OsOpenMode::CreateTruncate ? OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS
                                                       : OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS;
    ULONG access = mode == OsOpenMode::ReadOnly ? OPEN_ACCESS_READONLY : OPEN_ACCESS_READWRITE;
    HFILE h = 0;
    ULONG action = 0;
    APIRET r = DosOpen(path, &h, &action, 0, FILE_NORMAL, flags,
                       access | OPEN_SHARE_DENYNONE | OPEN_FLAGS_FAIL_ON_ERROR, nullptr);
    if (r != NO_ERROR) return Result(r);
    // Only files are files here: not a device, not a pipe.
    ULONG type = 0, deviceAttribute = 0;
    r = DosQueryHType(h, &type, &deviceAttribute);
    if (r == NO_ERROR && (type & 0xFF) != HANDTYPE_FILE) r = ERROR_ACCESS_DENIED;
    if (r == NO_ERROR && mode == OsOpenMode::CreateTruncate) r = DosSetFileSize(h, 0);
    if (r != NO_ERROR) {
        DosClose(h);
        return Result(r);
    }
    *handle = static_cast<OsHandle>(h);
    return OsOk;
}

APIRET SeekTo(OsHandle h, uint32_t offset) {
    ULONG position = 0;
    return DosSetFilePtr(static_cast<HFILE>(h), static_cast<LONG>(offset), FILE_BEGIN, &position);
}

OsResult Os2ReadAt(OsHandle h, uint32_t offset, void* buffer, uint32_t count, uint32_t* got) {
    *got = 0;
    APIRET r = SeekTo(h, offset);
    if (r != NO_ERROR) return Result(r);
    uint32_t done = 0;
    while (done < count) {
        ULONG n = 0;
        r = DosRead(static_cast<HFILE>(h), static_cast<char*>(buffer) + done, count - done, &n);
        if (r != NO_ERROR) {
            *got = done;
            return Result(r);
        }
        if (n == 0) break;
        done += n;
    }
    *got = done;
    return OsOk;
}

OsResult Os2WriteAt(OsHandle h, uint32_t offset, const void* buffer, uint32_t count) {
    APIRET r = SeekTo(h, offset);
    if (r != NO_ERROR) return Result(r);
    uint32_t done = 0;
    while (done < count) {
        ULONG n = 0;
        r = DosWrite(static_cast<HFILE>(h), static_cast<const char*>(buffer) + done, count - done, &n);
        if (r != NO_ERROR) return Result(r);
        if (n == 0) return Result(ERROR_WRITE_FAULT);
        done += n;
    }
    return OsOk;
}

OsResult Os2Size(OsHandle h, uint32_t* size) {
    FILESTATUS3 status;
    APIRET r = DosQueryFileInfo(static_cast<HFILE>(h), FIL_STANDARD, &status, sizeof status);
    if (r != NO_ERROR) return Result(r);
    *size = status.cbFile;
    return OsOk;
}

OsResult Os2Truncate(OsHandle h, uint32_t size) { return Result(DosSetFileSize(static_cast<HFILE>(h), size)); }

OsResult Os2Sync(OsHandle h) { return Result(DosResetBuffer(static_cast<HFILE>(h))); }

OsResult Os2Close(OsHandle h) { return Result(DosClose(static_cast<HFILE>(h))); }

OsResult Os2ModifiedTime(OsHandle h, uint32_t* packed) {
    FILESTATUS3 status;
    APIRET r = DosQueryFileInfo(static_cast<HFILE>(h), FIL_STANDARD, &status, sizeof status);
    if (r != NO_ERROR) return Result(r);
    *packed = static_cast<uint32_t>(status.fdateLastWrite) << 16 | status.ftimeLastWrite;
    return OsOk;
}

OsResult Os2PathTime(const Str255& name, uint32_t* packed) {
    char path[256];
    ToSystemName(name, path);
    FILESTATUS3 status;
    APIRET r = DosQueryPathInfo(path, FIL_STANDARD, &status, sizeof status);
    if (r != NO_ERROR) return Result(r);
    if ((status.attrFile & FILE_DIRECTORY) != 0) return Result(ERROR_ACCESS_DENIED);
    *packed = static_cast<uint32_t>(status.fdateLastWrite) << 16 | status.ftimeLastWrite;
    return OsOk;
}

OsResult Os2Delete(const Str255& name) {
    char path[256];
    ToSystemName(name, path);
    return Result(DosDelete(path));
}

// The attributes a replaced file hands on to the one that takes its place.
constexpr ULONG KeptAttributes = FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED;

bool PathAttributes(const char* path, ULONG& attributes) {
    FILESTATUS3 status;
    if (DosQueryPathInfo(path, FIL_STANDARD, &status, sizeof status) != NO_ERROR) return false;
    attributes = status.attrFile;
    return true;
}

APIRET SetPathAttributes(const char* path, ULONG attributes) {
    FILESTATUS3 status = {};
    status.attrFile = attributes;
    return DosSetPathInfo(path, FIL_STANDARD, &status, sizeof status, 0);
}

// Deletes a file, read-only or not.
APIRET DeleteFile(const char* path) {
    ULONG attributes = 0;
    if (PathAttributes(path, attributes) && (attributes & FILE_READONLY) != 0) {
        SetPathAttributes(path, attributes & ~FILE_READONLY);
    }
    return DosDelete(path);
}

// The move of this system cannot replace a file.  The old text is kept
// under the name grimtok.old beside the file until the new text stands in
// its place, and is put back when that fails.  No step deletes the only
// whole text: grimtok.old is deleted only while the file holds one, and
// when the old text cannot be put back it stays there (the next run puts
// it back: a Replace onto the missing file from grimtok.old).
OsResult Os2Replace(const Str255& from, const Str255& to) {
    char a[256], b[256], old[264];
    ToSystemName(from, a);
    ToSystemName(to, b);
    unsigned dirLen = 0;
    for (unsigned i = 0; b[i] != '\0'; ++i) {
        if (b[i] == '\\' || b[i] == '/' || b[i] == ':') dirLen = i + 1;
    }
    for (unsigned i = 0; i < dirLen; ++i) old[i] = b[i];
    for (unsigned i = 0; i <= KeptOldName.len; ++i) {
        old[dirLen + i] = i < KeptOldName.len ? static_cast<char>(KeptOldName.ch[i]) : '\0';
    }

    ULONG attributes = 0;
    if (!PathAttributes(b, attributes)) return Result(DosMove(a, b));  // nothing to keep
    // A grimtok.old found now is left by a replacement whose new text
    // stands: the file is whole.
    ULONG found = 0;
    if (PathAttributes(old, found)) {
        APIRET r = DeleteFile(old);
        if (r != NO_ERROR) return Result(r);
    }
    APIRET r = DosMove(b, old);
    if (r != NO_ERROR) return Result(r);
    r = SetPathAttributes(a, attributes & KeptAttributes);
    if (r == NO_ERROR) r = DosMove(a, b);
    if (r != NO_ERROR) {
        SetPathAttributes(a, FILE_NORMAL);  // the caller may delete it
        DosMove(old, b);  // when this fails too, the old text waits as grimtok.old
        return Result(r);
    }
    // The new text stands; a kept copy that cannot be deleted makes the
    // replacement fail all the same, so that nothing of it is left behind
    // unnoticed.
    return Result(DeleteFile(old));
}

// The move of this system never replaces a file.
OsResult Os2Rename(const Str255& from, const Str255& to) {
    char a[256], b[256];
    ToSystemName(from, a);
    ToSystemName(to, b);
    return Result(DosMove(a, b));
}

// Opened deny-read-write, the file is this process's until the handle is
// closed, also by the end of the process.
OsResult Os2Lock(const Str255& name, OsHandle* handle) {
    char path[256];
    ToSystemName(name, path);
    HFILE h = 0;
    ULONG action = 0;
    APIRET r = DosOpen(path, &h, &action, 0, FILE_NORMAL, OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                       OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYREADWRITE | OPEN_FLAGS_FAIL_ON_ERROR, nullptr);
    if (r == ERROR_SHARING_VIOLATION) return {OsStatus::InUse, static_cast<int32_t>(r)};
    if (r != NO_ERROR) return Result(r);
    *handle = static_cast<OsHandle>(h);
    return OsOk;
}

bool Os2Exists(const Str255& name) {
    char path[256];
    ToSystemName(name, path);
    if (path[0] == '\0') return false;
    HDIR dir = HDIR_CREATE;
    FILEFINDBUF3 found;
    ULONG count = 1;
    APIRET r = DosFindFirst(path, &dir, FILE_ANY_ATTRIBUTE, &found, sizeof found, &count, FIL_STANDARD);
    if (r != NO_ERROR) return false;
    DosFindClose(dir);
    return count > 0;
}

bool IsDotEntry(const Str255& entry) {
    return entry.ch[0] == '.' && (entry.len == 1 || (entry.len == 2 && entry.ch[1] == '.'));
}

// Entries are asked for as many at a time as the buffer takes; each one
// says where the next begins.
constexpr ULONG FindBufferSize = 8192;
constexpr ULONG NameAt = offsetof(FILEFINDBUF3, achName);
constexpr ULONG EntriesAsked = FindBufferSize / (NameAt + 2);

// Hands visit the entries the buffer holds; false when visit asked for no
// more.
bool VisitFound(const uint8_t* buffer, ULONG count, bool (*visit)(void*, const Str255&), void* context) {
    ULONG offset = 0;
    for (ULONG i = 0; i < count && offset + NameAt <= FindBufferSize; ++i) {
        FILEFINDBUF3 f;
        memcpy(&f, buffer + offset, NameAt);
        Str255 entry;
        entry.len = static_cast<uint8_t>(f.cchName);
        if (offset + NameAt + entry.len > FindBufferSize) break;
        memcpy(entry.ch, buffer + offset + NameAt, entry.len);
        if (entry.len != 0 && !IsDotEntry(entry) && !visit(context, entry)) return false;
        if (f.oNextEntryOffset == 0) break;
        offset += f.oNextEntryOffset;
    }
    return true;
}

OsResult Os2ListDirectory(const Str255& name, bool (*visit)(void*, const Str255&), void* context) {
    char pattern[258];
    AllEntriesPattern(name, pattern);
    uint8_t buffer[FindBufferSize];
    HDIR dir = HDIR_CREATE;
    ULONG count = EntriesAsked;
    APIRET r = DosFindFirst(pattern, &dir, FILE_ANY_ATTRIBUTE, buffer, sizeof buffer, &count, FIL_STANDARD);
    if (r == ERROR_NO_MORE_FILES) return OsOk;  // a directory without entries
    if (r != NO_ERROR) return Result(r);
    while (r == NO_ERROR && VisitFound(buffer, count, visit, context)) {
        count = EntriesAsked;
        r = DosFindNext(dir, buffer, sizeof buffer, &count);
    }
    DosFindClose(dir);
    return r == ERROR_NO_MORE_FILES ? OsOk : Result(r);
}
// The system has no symbolic links.
OsResult Os2ReadLink(const Str255&, Str255*) { return OsMissing(0); }

void Os2LocalTime(OsDateTime* now) {
    DATETIME t;
    DosGetDateTime(&t);
    now->year = t.year;
    now->month = t.month;
    now->day = t.day;
    now->dayOfWeek = t.weekday;
    now->hour = t.hours;
    now->minute = t.minutes;
    now->second = t.seconds;
    now->hundredths = t.hundredths;
}

void Os2Sleep(uint32_t milliseconds) { DosSleep(milliseconds); }

void Os2ConsoleWrite(const void* buffer, uint32_t count) {
    const char* p = static_cast<const char*>(buffer);
    while (count > 0) {
        ULONG n = 0;
        if (DosWrite(STDOUT_HANDLE, p, count, &n) != NO_ERROR || n == 0) return;
        p += n;
        count -= n;
    }
}

void Os2Exit(int32_t status) { DosExit(EXIT_PROCESS, static_cast<ULONG>(status)); }

}  // namespace

const OsBackend NativeOs = {
    .Open = Os2Open,
    .ReadAt = Os2ReadAt,
    .WriteAt = Os2WriteAt,
    .Size = Os2Size,
    .Truncate = Os2Truncate,
    .Sync = Os2Sync,
    .Close = Os2Close,
    .ModifiedTime = Os2ModifiedTime,
    .PathTime = Os2PathTime,
    .Delete = Os2Delete,
    .Rename = Os2Rename,
    .Replace = Os2Replace,
    .replacedFileStaysReadable = false,
    .Exists = Os2Exists,
    .ListDirectory = Os2ListDirectory,
    .ReadLink = Os2ReadLink,
    .Lock = Os2Lock,
    .LocalTime = Os2LocalTime,
    .Sleep = Os2Sleep,
    .ConsoleWrite = Os2ConsoleWrite,
    .Exit = Os2Exit,
};

const OsBackend* Os = &NativeOs;
