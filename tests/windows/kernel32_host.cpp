// The kernel32 services of the Windows backend on this project's POSIX
// host, so that the backend runs in a test.  Each call keeps to the
// documented behaviour the backend relies on: a handle that shares the
// file with every reader and writer, a move that replaces only when asked
// to and never a read-only file, no write into and no deletion of a
// read-only file, times as FILETIME and in FAT packing, results as Windows
// error numbers through GetLastError.  Of the attributes, read-only is the
// owner's write permission; hidden, system and archive are kept in an
// extended attribute of the host file, so that they go with the file when
// it is moved and outlast the process.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include "windows/host/windows.h"
#include "windows/kernel32_host.h"

#include "platform/posix/host_lock.h"
#include "platform/posix/host_names.h"

namespace {

uint32_t calls = 0;
uint32_t failFirst = 0, failSecond = 0, endAt = 0;
DWORD lastError = NO_ERROR;

// Counts a call of a file service; true when it is one to fail.
bool Fails() {
    ++calls;
    if (calls == endAt) _exit(0);
    if (calls != failFirst && calls != failSecond) return false;
    lastError = ERROR_ACCESS_DENIED;
    return true;
}

template <typename T>
T Failed(DWORD error, T result) {
    lastError = error;
    return result;
}

DWORD FromErrno() {
    switch (errno) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EBADF: return ERROR_INVALID_HANDLE;
        case EEXIST: return ERROR_ALREADY_EXISTS;
        default: return ERROR_ACCESS_DENIED;
    }
}

HANDLE FromFd(int fd) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd) + 1); }
int Fd(HANDLE h) { return static_cast<int>(reinterpret_cast<intptr_t>(h) - 1); }

// The search handle of FindFirstFileA: nothing stays open behind it.
const HANDLE SearchHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x7FFF0000));
// The search handle of a listing ("dir\\*"): one listing at a time, read
// from the host directory as FindNextFileA asks.
const HANDLE ListingHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x7FFF0001));
DIR* listing = nullptr;
char listingDir[HostPathRoom];

// ---- attributes ------------------------------------------------------------

constexpr const char* AttributeName = "user.grimtok.attributes";
constexpr DWORD StoredAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

DWORD AttributesOf(const char* path, const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    DWORD stored = 0;
    if (getxattr(path, AttributeName, &stored, sizeof stored) != sizeof stored) stored = 0;
    DWORD a = stored & StoredAttributes;
    if ((st.st_mode & S_IWUSR) == 0) a |= FILE_ATTRIBUTE_READONLY;
    return a != 0 ? a : FILE_ATTRIBUTE_NORMAL;
}

bool StoreAttributes(const char* path, DWORD attributes) {
    DWORD stored = attributes & StoredAttributes;
    return setxattr(path, AttributeName, &stored, sizeof stored, 0) == 0;
}

bool ReadOnly(const struct stat& st) { return S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0; }

// ---- times -----------------------------------------------------------------

constexpr int64_t UnixEpochIn100ns = 116444736000000000LL;  // 1970 after 1601

FILETIME ToFileTime(const struct timespec& t) {
    const uint64_t v = static_cast<uint64_t>(static_cast<int64_t>(t.tv_sec) * 10000000LL + t.tv_nsec / 100 +
                                             UnixEpochIn100ns);
    return {static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

int64_t Value(const FILETIME& f) {
    return static_cast<int64_t>(static_cast<uint64_t>(f.dwHighDateTime) << 32 | f.dwLowDateTime);
}

void FillData(const char* path, const struct stat& st, WIN32_FILE_ATTRIBUTE_DATA* d) {
    memset(d, 0, sizeof *d);
    d->dwFileAttributes = AttributesOf(path, st);
    d->ftCreationTime = ToFileTime(st.st_ctim);
    d->ftLastAccessTime = ToFileTime(st.st_atim);
    d->ftLastWriteTime = ToFileTime(st.st_mtim);
    d->nFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
    d->nFileSizeLow = static_cast<DWORD>(st.st_size);
}

void FillFound(const char* path, const struct stat& st, const char* base, WIN32_FIND_DATAA* found) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    FillData(path, st, &data);
    memset(found, 0, sizeof *found);
    found->dwFileAttributes = data.dwFileAttributes;
    found->ftLastWriteTime = data.ftLastWriteTime;
    // A host link is what a symbolic link of the system is to a search.
    if (S_ISLNK(st.st_mode)) {
        found->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        found->dwReserved0 = IO_REPARSE_TAG_SYMLINK;
    }
    snprintf(found->cFileName, sizeof found->cFileName, "%s", base);
}

// The next entry of the open listing, "." and ".." included as Windows
// gives them; false at its end.
bool NextOfListing(WIN32_FIND_DATAA* found) {
    while (struct dirent* e = readdir(listing)) {
        char path[2 * HostPathRoom];
        snprintf(path, sizeof path, "%s/%s", listingDir, e->d_name);
        struct stat st;
        if (lstat(path, &st) != 0) continue;
        FillFound(path, st, e->d_name, found);
        return true;
    }
    return false;
}

HANDLE FirstOfListing(const char* name, const char* last, WIN32_FIND_DATAA* found) {
    char dir[HostPathRoom];
    size_t n = last != nullptr ? static_cast<size_t>(last - name) : 0;
    if (n >= sizeof dir) return Failed(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
    memcpy(dir, name, n);
    dir[n] = '\0';
    if (n == 0) snprintf(dir, sizeof dir, ".");
    ResolveHostName(dir, listingDir);
    if (listing != nullptr) closedir(listing);
    listing = listingDir[0] != '\0' ? opendir(listingDir) : nullptr;
    if (listing == nullptr) return Failed(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
    if (!NextOfListing(found)) {
        closedir(listing);
        listing = nullptr;
        return Failed(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    }
    return ListingHandle;
}

}  // namespace

extern "C" {

DWORD GetLastError() { return lastError; }

// Shared with every reader and writer; no share mode keeps anyone out.
HANDLE CreateFileA(const char* name, DWORD access, DWORD, SECURITY_ATTRIBUTES*, DWORD disposition, DWORD,
                   HANDLE) {
    if (Fails()) return INVALID_HANDLE_VALUE;
    char path[HostPathRoom];
    ResolveHostName(name, path);
    struct stat st;
    const bool exists = path[0] != '\0' && lstat(path, &st) == 0;
    const bool write = (access & GENERIC_WRITE) != 0;
    if (exists && (S_ISDIR(st.st_mode) || (write && ReadOnly(st)))) {
        return Failed(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    }
    if (exists && disposition == CREATE_NEW) return Failed(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
    if (!exists && disposition == OPEN_EXISTING) return Failed(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    // Opening never waits (as for a pipe without a writer).
    int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (write ? O_RDWR : O_RDONLY);
    if (!exists) flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
    const int fd = open(path, flags, 0644);
    if (fd < 0) return Failed(FromErrno(), INVALID_HANDLE_VALUE);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!exists) StoreAttributes(path, FILE_ATTRIBUTE_ARCHIVE);  // a new file is to be backed up
    lastError = exists && disposition == OPEN_ALWAYS ? ERROR_ALREADY_EXISTS : NO_ERROR;
    return FromFd(fd);
}

DWORD GetFileSize(HANDLE file, DWORD* high) {
    if (Fails()) return INVALID_FILE_SIZE;
    struct stat st;
    if (fstat(Fd(file), &st) != 0) return Failed(ERROR_INVALID_HANDLE, INVALID_FILE_SIZE);
    if (high != nullptr) *high = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
    lastError = NO_ERROR;
    return static_cast<DWORD>(st.st_size);
}

DWORD GetFileType(HANDLE file) {
    if (Fails()) return FILE_TYPE_UNKNOWN;
    struct stat st;
    if (fstat(Fd(file), &st) != 0) return Failed(ERROR_INVALID_HANDLE, FILE_TYPE_UNKNOWN);
    lastError = NO_ERROR;
    return S_ISREG(st.st_mode) ? FILE_TYPE_DISK : S_ISFIFO(st.st_mode) ? FILE_TYPE_PIPE : FILE_TYPE_CHAR;
}

// From the file's start only, the backend's one way.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* high, DWORD method) {
    if (Fails()) return INVALID_SET_FILE_POINTER;
    if (method != FILE_BEGIN) return Failed(ERROR_ACCESS_DENIED, INVALID_SET_FILE_POINTER);
    const uint64_t offset = static_cast<uint64_t>(high != nullptr ? static_cast<uint32_t>(*high) : 0) << 32 |
                            static_cast<uint32_t>(distance);
    const off_t at = lseek(Fd(file), static_cast<off_t>(offset), SEEK_SET);
    if (at < 0) return Failed(FromErrno(), INVALID_SET_FILE_POINTER);
    if (high != nullptr) *high = static_cast<LONG>(static_cast<uint64_t>(at) >> 32);
    lastError = NO_ERROR;
    return static_cast<DWORD>(at);
}

BOOL SetEndOfFile(HANDLE file) {
    if (Fails()) return FALSE;
    const off_t at = lseek(Fd(file), 0, SEEK_CUR);
    if (at < 0 || ftruncate(Fd(file), at) != 0) return Failed(FromErrno(), FALSE);
    return TRUE;
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* done, OVERLAPPED*) {
    *done = 0;
    if (Fails()) return FALSE;
    ssize_t n;
    do {
        n = read(Fd(file), buffer, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return Failed(FromErrno(), FALSE);
    *done = static_cast<DWORD>(n);
    return TRUE;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* done, OVERLAPPED*) {
    *done = 0;
    if (Fd(file) != STDOUT_FILENO && Fails()) return FALSE;
    ssize_t n;
    do {
        n = write(Fd(file), buffer, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return Failed(FromErrno(), FALSE);
    *done = static_cast<DWORD>(n);
    return TRUE;
}

// What is written reaches the host's cache at once, which outlives the
// process: a test ends processes, never the machine, so the disk is not
// waited for (nor in MoveFileExA).
BOOL FlushFileBuffers(HANDLE file) {
    if (Fails()) return FALSE;
    struct stat st;
    return fstat(Fd(file), &st) == 0 ? TRUE : Failed(ERROR_INVALID_HANDLE, FALSE);
}

// A failing close still gives the handle back, as the system's does.
BOOL CloseHandle(HANDLE object) {
    const bool fail = Fails();
    const bool closed = close(Fd(object)) == 0;
    if (fail) return FALSE;
    return closed ? TRUE : Failed(ERROR_INVALID_HANDLE, FALSE);
}

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* access, FILETIME* write) {
    if (Fails()) return FALSE;
    struct stat st;
    if (fstat(Fd(file), &st) != 0) return Failed(ERROR_INVALID_HANDLE, FALSE);
    if (creation != nullptr) *creation = ToFileTime(st.st_ctim);
    if (access != nullptr) *access = ToFileTime(st.st_atim);
    if (write != nullptr) *write = ToFileTime(st.st_mtim);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
    if (Fails()) return FALSE;
    const int64_t v = Value(*utc);
    const time_t t = static_cast<time_t>((v - UnixEpochIn100ns) / 10000000LL);
    struct tm tm;
    if (localtime_r(&t, &tm) == nullptr) return Failed(ERROR_ACCESS_DENIED, FALSE);
    const uint64_t shifted = static_cast<uint64_t>(v + static_cast<int64_t>(tm.tm_gmtoff) * 10000000LL);
    *local = {static_cast<DWORD>(shifted), static_cast<DWORD>(shifted >> 32)};
    return TRUE;
}

// The years 1980 to 2107 of FAT packing; others fail.
BOOL FileTimeToDosDateTime(const FILETIME* time, WORD* date, WORD* clock) {
    if (Fails()) return FALSE;
    const time_t t = static_cast<time_t>((Value(*time) - UnixEpochIn100ns) / 10000000LL);
    struct tm tm;
    if (gmtime_r(&t, &tm) == nullptr) return Failed(ERROR_ACCESS_DENIED, FALSE);
    const int year = tm.tm_year + 1900;
    if (year < 1980 || year > 2107) return Failed(ERROR_ACCESS_DENIED, FALSE);
    *date = static_cast<WORD>((year - 1980) * 512 + (tm.tm_mon + 1) * 32 + tm.tm_mday);
    *clock = static_cast<WORD>(tm.tm_hour * 2048 + tm.tm_min * 32 + tm.tm_sec / 2);
    return TRUE;
}

BOOL GetFileAttributesExA(const char* name, GET_FILEEX_INFO_LEVELS, void* info) {
    if (Fails()) return FALSE;
    char path[HostPathRoom];
    ResolveHostName(name, path);
    struct stat st;
    if (path[0] == '\0' || lstat(path, &st) != 0) return Failed(FromErrno(), FALSE);
    FillData(path, st, static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(info));
    return TRUE;
}

DWORD GetFileAttributesA(const char* name) {
    if (Fails()) return INVALID_FILE_ATTRIBUTES;
    char path[HostPathRoom];
    ResolveHostName(name, path);
    struct stat st;
    if (path[0] == '\0' || lstat(path, &st) != 0) return Failed(FromErrno(), INVALID_FILE_ATTRIBUTES);
    return AttributesOf(path, st);
}

// Read-only takes the write permission away, or gives it to the owner;
// FILE_ATTRIBUTE_NORMAL alone clears every attribute.
BOOL SetFileAttributesA(const char* name, DWORD attributes) {
    if (Fails()) return FALSE;
    char path[HostPathRoom];
    ResolveHostName(name, path);
    struct stat st;
    if (path[0] == '\0' || lstat(path, &st) != 0) return Failed(FromErrno(), FALSE);
    if (S_ISDIR(st.st_mode)) return TRUE;
    const mode_t mode = st.st_mode & 07777;
    if (chmod(path, (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? mode & ~0222 : mode | S_IWUSR) != 0 ||
        !StoreAttributes(path, attributes)) {
        return Failed(FromErrno(), FALSE);
    }
    return TRUE;
}

// A read-only file is not deleted.
BOOL DeleteFileA(const char* name) {
    if (Fails()) return FALSE;
    char path[HostPathRoom];
    ResolveHostName(name, path);
    struct stat st;
    if (path[0] == '\0' || lstat(path, &st) != 0) return Failed(FromErrno(), FALSE);
    if (S_ISDIR(st.st_mode) || ReadOnly(st)) return Failed(ERROR_ACCESS_DENIED, FALSE);
    return unlink(path) == 0 ? TRUE : Failed(FromErrno(), FALSE);
}

// Moves in one step; onto an existing file only with
// MOVEFILE_REPLACE_EXISTING, and never onto a read-only file or a
// directory.
BOOL MoveFileExA(const char* from, const char* to, DWORD flags) {
    if (Fails()) return FALSE;
    char a[HostPathRoom], b[HostPathRoom];
    ResolveHostName(from, a);
    ResolveHostName(to, b);
    struct stat st;
    if (a[0] == '\0' || lstat(a, &st) != 0) return Failed(FromErrno(), FALSE);
    if (b[0] != '\0' && lstat(b, &st) == 0) {
        if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) return Failed(ERROR_ALREADY_EXISTS, FALSE);
        if (S_ISDIR(st.st_mode) || ReadOnly(st)) return Failed(ERROR_ACCESS_DENIED, FALSE);
    }
    return rename(a, b) == 0 ? TRUE : Failed(FromErrno(), FALSE);
}

BOOL MoveFileA(const char* from, const char* to) {
    if (Fails()) return FALSE;
    char a[HostPathRoom], b[HostPathRoom];
    ResolveHostName(from, a);
    ResolveHostName(to, b);
    if (renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_NOREPLACE) != 0) return Failed(FromErrno(), FALSE);
    return TRUE;
}

// The backend locks the first byte; the host layer locks the whole file,
// which comes to the same for the lock file.
BOOL LockFile(HANDLE file, DWORD, DWORD, DWORD, DWORD) {
    if (Fails()) return FALSE;
    if (LockWholeFile(Fd(file)) == 0) return TRUE;
    return Failed(errno == EAGAIN || errno == EACCES ? ERROR_LOCK_VIOLATION : FromErrno(), FALSE);
}

// Names without wildcards only: the backend asks whether one entry exists.
HANDLE FindFirstFileA(const char* name, WIN32_FIND_DATAA* found) {
    if (Fails()) return INVALID_HANDLE_VALUE;
    const char* last = strrchr(name, '\\');
    if (strcmp(last != nullptr ? last + 1 : name, "*") == 0) return FirstOfListing(name, last, found);
    char path[HostPathRoom];
    ResolveHostName(name, path);
    struct stat st;
    if (path[0] == '\0' || lstat(path, &st) != 0) return Failed(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    FillFound(path, st, strrchr(path, '/') != nullptr ? strrchr(path, '/') + 1 : path, found);
    return SearchHandle;
}

BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* found) {
    if (Fails()) return FALSE;
    if (search != ListingHandle || listing == nullptr) return Failed(ERROR_NO_MORE_FILES, FALSE);
    return NextOfListing(found) ? TRUE : Failed(ERROR_NO_MORE_FILES, FALSE);
}

BOOL FindClose(HANDLE search) {
    if (search == ListingHandle && listing != nullptr) {
        closedir(listing);
        listing = nullptr;
    }
    return TRUE;
}

void GetLocalTime(SYSTEMTIME* now) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm;
    localtime_r(&ts.tv_sec, &tm);
    now->wYear = static_cast<WORD>(tm.tm_year + 1900);
    now->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    now->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    now->wDay = static_cast<WORD>(tm.tm_mday);
    now->wHour = static_cast<WORD>(tm.tm_hour);
    now->wMinute = static_cast<WORD>(tm.tm_min);
    now->wSecond = static_cast<WORD>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    now->wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1000000);
}

void Sleep(DWORD milliseconds) {
    struct timespec ts;
    ts.tv_sec = milliseconds / 1000;
    ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

HANDLE GetStdHandle(DWORD which) { return which == STD_OUTPUT_HANDLE ? FromFd(STDOUT_FILENO) : INVALID_HANDLE_VALUE; }

void ExitProcess(UINT status) { exit(static_cast<int>(status)); }

}  // extern "C"

namespace kernel32_host {

void FailCalls(uint32_t first, uint32_t second) {
    calls = 0;
    failFirst = first;
    failSecond = second;
    endAt = 0;
}

void EndProcessAtCall(uint32_t n) {
    calls = 0;
    failFirst = failSecond = 0;
    endAt = n;
}

uint32_t Calls() { return calls; }

}  // namespace kernel32_host

// The one service the backend looks up by name: the final path of an open
// file, as Windows gives it (\\?\ and the path), the host's slashes as
// backslashes.
namespace {

DWORD WINAPI HostFinalPathName(HANDLE file, char* buffer, DWORD size, DWORD) {
    char link[64], path[HostPathRoom];
    snprintf(link, sizeof link, "/proc/self/fd/%d", Fd(file));
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n < 0) return Failed(ERROR_INVALID_HANDLE, DWORD{0});
    path[n] = '\0';
    char full[HostPathRoom + 8];
    snprintf(full, sizeof full, "\\\\?\\%s", path);
    for (char* c = full + 4; *c != '\0'; ++c) {
        if (*c == '/') *c = '\\';
    }
    const DWORD length = static_cast<DWORD>(strlen(full));
    if (length >= size) return length + 1;
    memcpy(buffer, full, length + 1);
    lastError = NO_ERROR;
    return length;
}

}  // namespace

HMODULE GetModuleHandleA(const char*) { return reinterpret_cast<HMODULE>(static_cast<intptr_t>(0x7FFE0000)); }

FARPROC GetProcAddress(HMODULE, const char* name) {
    if (strcmp(name, "GetFinalPathNameByHandleA") != 0) return nullptr;
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&HostFinalPathName));
}

// The command line of a program started without arguments.
const char* GetCommandLineA() { return "\"C:\\Grimtok\\grimtokw.exe\""; }
