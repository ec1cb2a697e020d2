// The Windows backend: kernel32 alone.  Names are the system's own
// (backslashes, case-blind); files are shared with other readers and
// writers.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/arguments.h"
#include "platform/os.h"
#include "platform/paths.h"

namespace {

// The failure the system's last error tells of (none, where it tells of
// none).
OsResult LastError() {
    DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return OsMissing(static_cast<int32_t>(e));
    return OsFailure(static_cast<int32_t>(e));
}

// The buffer must hold name.len + 1 bytes: the callers' 256 fit the longest name, 255 bytes, and
// its closing zero. A zero byte inside the name would end it early for the system.
void ToSystemName(const Str255& name, char* out) {
    for (unsigned i = 0; i < name.len; ++i) out[i] = static_cast<char>(name.ch[i]);
    out[name.len] = '\0';
}

HANDLE AsHandle(OsHandle h) { return reinterpret_cast<HANDLE>(h); }

bool SeekTo(HANDLE h, uint32_t offset);

// A symbolic link or a junction in the place of a file.  Only an
// administrator (or a user in developer mode) makes such links to files
// here, and the owners of a link and of its file are not known to kernel32
// alone: a link that only its owner's leave would let through is refused
// as one that is never followed.
bool IsLinkPath(const char* path) {
    if (path[0] == '\0') return false;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(path, &found);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (found.dwReserved0 == IO_REPARSE_TAG_SYMLINK || found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
}

OsResult WinOpen(const Str255& name, OsOpenMode mode, OsLinkRule links, OsHandle* handle) {
    char path[256];
    ToSystemName(name, path);
    if (links != OsLinkRule::Follow && IsLinkPath(path)) return OsFailure(ERROR_ACCESS_DENIED);
    DWORD access = mode == OsOpenMode::ReadOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    // An existing file is emptied only once it is known to be a file.  (The
    // system has no file creation mask: a new file takes the permissions
    // its folder hands down.)
    DWORD disposition = mode == OsOpenMode::CreateTruncate ? OPEN_ALWAYS
                        : CreatesNewFile(mode)             ? CREATE_NEW
                                                           : OPEN_EXISTING;
    HANDLE h = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastError();
    // Only files on a disk below 4 GiB are files here: not a device, not a
    // pipe.
    DWORD high = 0;
    DWORD low = GetFileSize(h, &high);
    OsResult r = OsOk;
    if (GetFileType(h) != FILE_TYPE_DISK) {
        r = OsFailure(ERROR_ACCESS_DENIED);
    } else if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
        r = LastError();
    } else if (high != 0) {
        r = OsFailure(ERROR_FILE_TOO_LARGE);
    } else if (mode == OsOpenMode::CreateTruncate && (!SeekTo(h, 0) || !SetEndOfFile(h))) {
        r = LastError();
    }
    if (Failed(r)) {
        CloseHandle(h);
        return r;
    }
    *handle = reinterpret_cast<OsHandle>(h);
    return OsOk;
}

// The pointer to high makes the system take offset as the low half of a 64-bit distance. Without
// it an offset of 2 GiB or more, such as 0x80000000, would become a negative LONG and be refused
// as a move before the start.
bool SeekTo(HANDLE h, uint32_t offset) {
    LONG high = 0;
    DWORD r = SetFilePointer(h, static_cast<LONG>(offset), &high, FILE_BEGIN);
    return !(r == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

OsResult WinReadAt(OsHandle h, uint32_t offset, void* buffer, uint32_t count, uint32_t* got) {
    *got = 0;
    if (!SeekTo(AsHandle(h), offset)) return LastError();
    uint32_t done = 0;
    while (done < count) {
        DWORD n = 0;
        if (!ReadFile(AsHandle(h), static_cast<char*>(buffer) + done, count - done, &n, nullptr)) {
            *got = done;
            return LastError();
        }
        if (n == 0) break;
        done += n;
    }
    *got = done;
    return OsOk;
}

OsResult WinWriteAt(OsHandle h, uint32_t offset, const void* buffer, uint32_t count) {
    if (!SeekTo(AsHandle(h), offset)) return LastError();
    uint32_t done = 0;
    while (done < count) {
        DWORD n = 0;
        if (!WriteFile(AsHandle(h), static_cast<const char*>(buffer) + done, count - done, &n, nullptr)) {
            return LastError();
        }
        if (n == 0) return OsFailure(ERROR_WRITE_FAULT);
        done += n;
    }
    return OsOk;
}

OsResult WinSize(OsHandle h, uint32_t* size) {
    DWORD high = 0;
    DWORD low = GetFileSize(AsHandle(h), &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return LastError();
    if (high != 0) return OsFailure(ERROR_FILE_TOO_LARGE);
    *size = low;
    return OsOk;
}

OsResult WinTruncate(OsHandle h, uint32_t size) {
    if (!SeekTo(AsHandle(h), size)) return LastError();
    return SetEndOfFile(AsHandle(h)) ? OsOk : LastError();
}

OsResult WinSync(OsHandle h) { return FlushFileBuffers(AsHandle(h)) ? OsOk : LastError(); }

OsResult WinClose(OsHandle h) { return CloseHandle(AsHandle(h)) ? OsOk : LastError(); }

OsResult WinModifiedTime(OsHandle h, uint32_t* packed) {
    FILETIME written, local;
    WORD date = 0, time = 0;
    if (!GetFileTime(AsHandle(h), nullptr, nullptr, &written)) return LastError();
    if (!FileTimeToLocalFileTime(&written, &local)) return LastError();
    if (!FileTimeToDosDateTime(&local, &date, &time)) return LastError();
    *packed = static_cast<uint32_t>(date) << 16 | time;
    return OsOk;
}

OsResult WinPathTime(const Str255& name, uint32_t* packed) {
    char path[256];
    ToSystemName(name, path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return LastError();
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return OsFailure(ERROR_ACCESS_DENIED);
    FILETIME local;
    WORD date = 0, time = 0;
    if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &local)) return LastError();
    if (!FileTimeToDosDateTime(&local, &date, &time)) return LastError();
    *packed = static_cast<uint32_t>(date) << 16 | time;
    return OsOk;
}

OsResult WinDelete(const Str255& name) {
    char path[256];
    ToSystemName(name, path);
    return DeleteFileA(path) ? OsOk : LastError();
}

// The attributes a replaced file hands on to the one that takes its place.
constexpr DWORD KeptAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// The new file takes the old one's attributes.  A read-only file cannot be
// moved onto: its read-only attribute is taken off for the move and put
// back when the move fails.  Attributes that cannot be read or handed on
// make the replacement fail (the new text may then stand), so that the
// file's protection is never lost unnoticed.
OsResult WinReplace(const Str255& from, const Str255& to) {
    char a[256], b[256];
    ToSystemName(from, a);
    ToSystemName(to, b);
    DWORD old = GetFileAttributesA(b);
    if (old == INVALID_FILE_ATTRIBUTES) {
        OsResult r = LastError();
        if (r.status != OsStatus::NotFound) return r;
    }
    bool had = old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_DIRECTORY) == 0;
    if (had && (old & FILE_ATTRIBUTE_READONLY) != 0 && !SetFileAttributesA(b, old & ~FILE_ATTRIBUTE_READONLY)) {
        return LastError();
    }
    if (MoveFileExA(a, b, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        if (had && (old & KeptAttributes) != 0 && !SetFileAttributesA(b, old & KeptAttributes)) return LastError();
        return OsOk;
    }
    OsResult r = LastError();
    if (had && (old & FILE_ATTRIBUTE_READONLY) != 0) SetFileAttributesA(b, old);
    return r;
}

OsResult WinRename(const Str255& from, const Str255& to) {
    char a[256], b[256];
    ToSystemName(from, a);
    ToSystemName(to, b);
    return MoveFileA(a, b) ? OsOk : LastError();  // never over an existing file
}

// A lock on the file's first byte; the system lets go of it when the
// handle is closed, also by the end of the process.
OsResult WinLock(const Str255& name, OsHandle* handle) {
    char path[256];
    ToSystemName(name, path);
    if (IsLinkPath(path)) return OsFailure(ERROR_ACCESS_DENIED);
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        return e == ERROR_SHARING_VIOLATION ? OsResult{OsStatus::InUse, static_cast<int32_t>(e)} : LastError();
    }
    if (!LockFile(h, 0, 0, 1, 0)) {
        DWORD e = GetLastError();
        CloseHandle(h);
        const OsStatus status = e == ERROR_LOCK_VIOLATION || e == ERROR_SHARING_VIOLATION ? OsStatus::InUse
                                                                                          : OsStatus::Failed;
        return {status, static_cast<int32_t>(e)};
    }
    *handle = reinterpret_cast<OsHandle>(h);
    return OsOk;
}

// Looks the name up in its directory without opening it, so a file another process holds
// exclusively is still found. Directories count as existing too, and wildcards in the name would
// match.
bool WinExists(const Str255& name) {
    char path[256];
    ToSystemName(name, path);
    if (path[0] == '\0') return false;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(path, &found);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    return true;
}

bool IsDotEntry(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

OsResult WinListDirectory(const Str255& name, bool (*visit)(void*, const Str255&), void* context) {
    char pattern[258];
    AllEntriesPattern(name, pattern);
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(pattern, &found);
    if (h == INVALID_HANDLE_VALUE) {
        // A directory without entries, such as an empty drive's root.
        return GetLastError() == ERROR_FILE_NOT_FOUND ? OsOk : LastError();
    }
    OsResult r = OsOk;
    for (;;) {
        unsigned len = 0;
        while (len < 256 && found.cFileName[len] != '\0') ++len;
        if (len <= 255 && !IsDotEntry(found.cFileName)) {
            Str255 entry;
            entry.len = static_cast<uint8_t>(len);
            for (unsigned i = 0; i < len; ++i) entry.ch[i] = static_cast<uint8_t>(found.cFileName[i]);
            if (!visit(context, entry)) break;
        }
        if (!FindNextFileA(h, &found)) {
            if (GetLastError() != ERROR_NO_MORE_FILES) r = LastError();
            break;
        }
    }
    FindClose(h);
    return r;
}

// The system's own reading of the path to the file a link leads to
// (GetFinalPathNameByHandleA, from Windows Vista on).  It is looked up
// when asked for, so that the program still starts on a system before it,
// which knows no links to files.
using FinalPathNameFunction = DWORD(WINAPI*)(HANDLE, char*, DWORD, DWORD);

FinalPathNameFunction FinalPathName() {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (kernel == nullptr) return nullptr;
    // Through a pointer to a function of no arguments, which may stand for
    // any other.
    auto found = reinterpret_cast<void (*)()>(GetProcAddress(kernel, "GetFinalPathNameByHandleA"));
    return reinterpret_cast<FinalPathNameFunction>(found);
}

OsResult WinReadLink(const Str255& name, Str255* target) {
    char path[256];
    ToSystemName(name, path);
    if (!IsLinkPath(path)) return OsMissing(0);
    if (target == nullptr) return OsOk;
    FinalPathNameFunction finalPath = FinalPathName();
    if (finalPath == nullptr) return OsFailure(ERROR_NOT_SUPPORTED);
    HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastError();
    char full[300] = {};
    DWORD n = finalPath(h, full, sizeof full, 0);
    OsResult r = n == 0 ? LastError() : OsOk;
    CloseHandle(h);
    if (Failed(r)) return r;
    if (n >= sizeof full) return OsFailure(ERROR_FILENAME_EXCED_RANGE);
    // The path comes as \\?\C:\... or \\?\UNC\server\share\...
    const char* p = full;
    if (p[0] == '\\' && p[1] == '\\' && p[2] == '?' && p[3] == '\\') p += 4;
    const bool network = (p[0] == 'U' || p[0] == 'u') && (p[1] == 'N' || p[1] == 'n') &&
                         (p[2] == 'C' || p[2] == 'c') && p[3] == '\\';
    uint32_t len = 0;
    if (network) {
        target->ch[len++] = '\\';  // the other one stands after "UNC"
        p += 3;
    }
    for (; *p != '\0'; ++p) {
        if (len == 255) return OsFailure(ERROR_FILENAME_EXCED_RANGE);
        target->ch[len++] = static_cast<uint8_t>(*p);
    }
    target->len = static_cast<uint8_t>(len);
    return OsOk;
}

void WinLocalTime(OsDateTime* now) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    now->year = t.wYear;
    now->month = t.wMonth;
    now->day = t.wDay;
    now->dayOfWeek = t.wDayOfWeek;
    now->hour = t.wHour;
    now->minute = t.wMinute;
    now->second = t.wSecond;
    // Milliseconds are cut, not rounded: 987 gives 98, so the value stays within 0 to 99.
    now->hundredths = t.wMilliseconds / 10;
}

void WinSleep(uint32_t milliseconds) { Sleep(milliseconds); }

// Output is dropped silently when the process has no standard output or a write fails; the caller
// is not told. The loop carries on after a partial write, and stopping on n == 0 keeps it from
// running forever.
void WinConsoleWrite(const void* buffer, uint32_t count) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == INVALID_HANDLE_VALUE || out == nullptr) return;
    const char* p = static_cast<const char*>(buffer);
    while (count > 0) {
        DWORD n = 0;
        if (!WriteFile(out, p, count, &n, nullptr) || n == 0) return;
        p += n;
        count -= n;
    }
}

void WinExit(int32_t status) { ExitProcess(static_cast<UINT>(status)); }

}  // namespace

const OsBackend NativeOs = {
    .Open = WinOpen,
    .ReadAt = WinReadAt,
    .WriteAt = WinWriteAt,
    .Size = WinSize,
    .Truncate = WinTruncate,
    .Sync = WinSync,
    .Close = WinClose,
    .ModifiedTime = WinModifiedTime,
    .PathTime = WinPathTime,
    .Delete = WinDelete,
    .Rename = WinRename,
    .Replace = WinReplace,
    .replacedFileStaysReadable = false,
    .Exists = WinExists,
    .ListDirectory = WinListDirectory,
    .ReadLink = WinReadLink,
    .Lock = WinLock,
    .LocalTime = WinLocalTime,
    .Sleep = WinSleep,
    .ConsoleWrite = WinConsoleWrite,
    .Exit = WinExit,
};

// The pointer itself is not const, so it can be aimed at another backend. Its starting value is a
// constant address, set without any start-up code having to run.
const OsBackend* Os = &NativeOs;

// The command line holds the program's name first, in quotes when it has a
// blank, then the arguments.
const char* SystemArgumentText() {
    const char* line = GetCommandLineA();
    if (line == nullptr) return "";
    const char* p = line;
    if (*p == '"') {
        ++p;
        while (*p != '\0' && *p != '"') ++p;
        if (*p == '"') ++p;
    } else {
        while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
    }
    return p;
}
