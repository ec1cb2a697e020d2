// The OS/2 base services on this project's POSIX host, so that the OS/2
// backend and the program built on it run in the test suite.  Each call
// keeps to the documented behaviour the backend relies on: deny-none
// opens, a move that never replaces, the last-write time in FAT packing,
// a search that sees every kind of entry, results as OS/2 error numbers.
// Of the sharing modes, deny-read-write keeps out every other deny-read-
// write opening of the file (a lock the host lets go of when the process
// ends); deny-none keeps out nothing.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/os2/host/doscalls_host.h"

#include "platform/os2/doscalls.h"
#include "platform/posix/host_lock.h"
#include "platform/posix/host_names.h"
#include "platform/posix/host_times.h"

namespace {

// Tests make chosen calls of the file services fail (FailCalls).
uint32_t calls = 0;
uint32_t failFirst = 0, failSecond = 0;

// Counts a call of a file service; true when it is one to fail.
bool Fails() {
    ++calls;
    return calls == failFirst || calls == failSecond;
}

APIRET FromErrno() {
    switch (errno) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EBADF: return ERROR_INVALID_HANDLE;
        default: return ERROR_ACCESS_DENIED;
    }
}

void PackedLocal(time_t t, USHORT* date, USHORT* clock) {
    const uint32_t packed = PackedLocalTime(t);
    *date = static_cast<USHORT>(packed >> 16);
    *clock = static_cast<USHORT>(packed & 0xFFFF);
}

// The standard information of a file: its times, its size and the
// attributes the host can tell (read-only: no write permission for its
// owner; directory).
void FillStatus(const struct stat& st, FILESTATUS3* s) {
    memset(s, 0, sizeof *s);
    PackedLocal(st.st_mtime, &s->fdateLastWrite, &s->ftimeLastWrite);
    PackedLocal(st.st_ctime, &s->fdateCreation, &s->ftimeCreation);
    PackedLocal(st.st_atime, &s->fdateLastAccess, &s->ftimeLastAccess);
    s->cbFile = st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<ULONG>(st.st_size);
    s->cbFileAlloc = s->cbFile;
    if ((st.st_mode & S_IWUSR) == 0) s->attrFile |= FILE_READONLY;
    if (S_ISDIR(st.st_mode)) s->attrFile |= FILE_DIRECTORY;
}

}  // namespace

extern "C" {

APIRET DosOpen(PCSZ fileName, HFILE* handle, ULONG* action, ULONG, ULONG, ULONG openFlags, ULONG openMode, void*) {
    if (Fails()) return ERROR_ACCESS_DENIED;
    char path[HostPathRoom];
    ResolveHostName(fileName, path);
    // The system has no links and never waits in an opening: nothing is
    // created through a link here, and a pipe opens at once.
    int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    flags |= (openMode & 0x7) == OPEN_ACCESS_READWRITE ? O_RDWR : O_RDONLY;
    bool createIfNew = (openFlags & 0xF0) == OPEN_ACTION_CREATE_IF_NEW;
    bool replaceIfExists = (openFlags & 0x0F) == OPEN_ACTION_REPLACE_IF_EXISTS;
    bool openIfExists = (openFlags & 0x0F) == OPEN_ACTION_OPEN_IF_EXISTS;
    struct stat st;
    bool exists = path[0] != '\0' && lstat(path, &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
    if (exists && !openIfExists && !replaceIfExists) return ERROR_ACCESS_DENIED;
    if (!exists && !createIfNew) return ERROR_FILE_NOT_FOUND;
    if (!exists) flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
    if (exists && replaceIfExists) flags |= O_TRUNC;
    int fd = open(path, flags, 0666);  // as any host tool makes a file: the creation mask decides
    if (fd < 0) return FromErrno();
    if ((openMode & 0x70) == OPEN_SHARE_DENYREADWRITE) {
        if (LockWholeFile(fd) != 0) {
            close(fd);
            return errno == EAGAIN || errno == EACCES ? ERROR_SHARING_VIOLATION : ERROR_ACCESS_DENIED;
        }
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    *handle = static_cast<HFILE>(fd);
    *action = exists ? (replaceIfExists ? 3 : 1) : 2;  // replaced, existed, created
    return NO_ERROR;
}

APIRET DosRead(HFILE handle, void* buffer, ULONG count, ULONG* actual) {
    if (Fails()) return ERROR_READ_FAULT;
    ssize_t n;
    do {
        n = read(static_cast<int>(handle), buffer, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return ERROR_READ_FAULT;
    *actual = static_cast<ULONG>(n);
    return NO_ERROR;
}

APIRET DosWrite(HFILE handle, const void* buffer, ULONG count, ULONG* actual) {
    if (handle != STDOUT_HANDLE && Fails()) return ERROR_WRITE_FAULT;
    ssize_t n;
    do {
        n = write(static_cast<int>(handle), buffer, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return ERROR_WRITE_FAULT;
    *actual = static_cast<ULONG>(n);
    return NO_ERROR;
}

APIRET DosSetFilePtr(HFILE handle, LONG distance, ULONG method, ULONG* position) {
    if (Fails()) return ERROR_ACCESS_DENIED;
    int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : SEEK_END;
    // FILE_BEGIN takes the distance as an unsigned offset.
    off_t offset = method == FILE_BEGIN ? static_cast<off_t>(static_cast<ULONG>(distance)) : distance;
    off_t r = lseek(static_cast<int>(handle), offset, whence);
    if (r < 0) return FromErrno();
    *position = static_cast<ULONG>(r);
    return NO_ERROR;
}

APIRET DosSetFileSize(HFILE handle, ULONG size) {
    if (Fails()) return ERROR_ACCESS_DENIED;
    return ftruncate(static_cast<int>(handle), static_cast<off_t>(size)) == 0 ? NO_ERROR : FromErrno();
}

APIRET DosResetBuffer(HFILE handle) {
    if (Fails()) return ERROR_ACCESS_DENIED;
    return fsync(static_cast<int>(handle)) == 0 ? NO_ERROR : FromErrno();
}

// A failing close still gives the handle back, as the system's does.
APIRET DosClose(HFILE handle) {
    bool fail = Fails();
    APIRET r = close(static_cast<int>(handle)) == 0 ? NO_ERROR : ERROR_INVALID_HANDLE;
    return fail ? ERROR_ACCESS_DENIED : r;
}

// A read-only file (no write permission for its owner here) is not
// deleted.
APIRET DosDelete(PCSZ fileName) {
    if (Fails()) return ERROR_ACCESS_DENIED;
    char path[HostPathRoom];
    ResolveHostName(fileName, path);
    struct stat st;
    if (lstat(path, &st) != 0) return ERROR_FILE_NOT_FOUND;
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0)) return ERROR_ACCESS_DENIED;
    return unlink(path) == 0 ? NO_ERROR : FromErrno();
}

APIRET DosMove(PCSZ oldName, PCSZ newName) {
    if (Fails()) return ERROR_ACCESS_DENIED;
    char a[HostPathRoom], b[HostPathRoom];
    ResolveHostName(oldName, a);
    ResolveHostName(newName, b);
    struct stat st;
    if (lstat(b, &st) == 0) return ERROR_ACCESS_DENIED;  // a move never replaces
    return rename(a, b) == 0 ? NO_ERROR : FromErrno();
}

APIRET DosQueryFileInfo(HFILE handle, ULONG level, void* info, ULONG infoSize) {
    if (Fails()) return ERROR_ACCESS_DENIED;
    if (level != FIL_STANDARD || infoSize < sizeof(FILESTATUS3)) return ERROR_ACCESS_DENIED;
    struct stat st;
    if (fstat(static_cast<int>(handle), &st) != 0) return ERROR_INVALID_HANDLE;
    FillStatus(st, static_cast<FILESTATUS3*>(info));
    return NO_ERROR;
}

APIRET DosQueryHType(HFILE handle, ULONG* type, ULONG* deviceAttribute) {
    if (Fails()) return ERROR_ACCESS_DENIED;
    struct stat st;
    if (fstat(static_cast<int>(handle), &st) != 0) return ERROR_INVALID_HANDLE;
    *type = S_ISREG(st.st_mode) ? HANDTYPE_FILE : S_ISFIFO(st.st_mode) ? HANDTYPE_PIPE : HANDTYPE_DEVICE;
    *deviceAttribute = 0;
    return NO_ERROR;
}

}  // extern "C"

namespace {

// The entry of a path for the path information services: the host's name
// in path and its status in st.
APIRET StatPath(PCSZ pathName, ULONG level, ULONG infoSize, char* path, struct stat& st) {
    if (Fails()) return ERROR_ACCESS_DENIED;
    if (level != FIL_STANDARD || infoSize < sizeof(FILESTATUS3)) return ERROR_ACCESS_DENIED;
    ResolveHostName(pathName, path);
    if (path[0] == '\0' || lstat(path, &st) != 0) return FromErrno();
    return NO_ERROR;
}

}  // namespace

extern "C" {

APIRET DosQueryPathInfo(PCSZ pathName, ULONG level, void* info, ULONG infoSize) {
    char path[HostPathRoom];
    struct stat st;
    if (APIRET r = StatPath(pathName, level, infoSize, path, st); r != NO_ERROR) return r;
    FillStatus(st, static_cast<FILESTATUS3*>(info));
    return NO_ERROR;
}

// Of the standard information only the read-only attribute means anything
// here: it takes the write permission away, or gives it to the owner.
APIRET DosSetPathInfo(PCSZ pathName, ULONG level, void* info, ULONG infoSize, ULONG) {
    char path[HostPathRoom];
    struct stat st;
    if (APIRET r = StatPath(pathName, level, infoSize, path, st); r != NO_ERROR) return r;
    mode_t mode = st.st_mode & 07777;
    mode = (static_cast<FILESTATUS3*>(info)->attrFile & FILE_READONLY) != 0 ? mode & ~0222 : mode | S_IWUSR;
    return chmod(path, mode) == 0 ? NO_ERROR : FromErrno();
}

}  // extern "C"

namespace {

// A search of every entry of a directory (a last component "*"), kept open
// between the calls; a search of one name needs nothing kept.
constexpr HDIR OneNameSearch = 1;
constexpr uint32_t MaxSearches = 8;
DIR* searches[MaxSearches];

DIR* SearchOf(HDIR dir) {
    return dir > OneNameSearch && dir - OneNameSearch - 1 < MaxSearches ? searches[dir - OneNameSearch - 1] : nullptr;
}

constexpr ULONG NameAt = offsetof(FILEFINDBUF3, achName);

// Lays the entry (the host's status st) at the start of out.
void FillFound(const struct stat& st, const char* name, FILEFINDBUF3* f) {
    memset(f, 0, NameAt);
    PackedLocal(st.st_mtime, &f->fdateLastWrite, &f->ftimeLastWrite);
    f->cbFile = st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<ULONG>(st.st_size);
    if (S_ISDIR(st.st_mode)) f->attrFile |= FILE_DIRECTORY;
    size_t n = strlen(name) < 255 ? strlen(name) : 255;
    memcpy(f->achName, name, n);
    f->achName[n] = '\0';
    f->cchName = static_cast<UCHAR>(n);
}

// Fills buffer with the next entries of the search, each beginning at a
// multiple of four bytes and naming where the next begins (0 for the
// last); *count: at most that many on entry, those laid on return.
APIRET FillFromSearch(HDIR dir, const char* path, void* buffer, ULONG bufferSize, ULONG* count) {
    DIR* d = SearchOf(dir);
    if (d == nullptr) return ERROR_INVALID_HANDLE;
    ULONG wanted = *count, laid = 0, offset = 0, previous = 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (laid < wanted) {
        long at = telldir(d);
        const struct dirent* e = readdir(d);
        if (e == nullptr) break;
        ULONG size = (NameAt + static_cast<ULONG>(strlen(e->d_name)) + 1 + 3) & ~3u;
        if (offset + size > bufferSize) {
            seekdir(d, at);  // it comes first in the next call
            break;
        }
        char entryPath[HostPathRoom];
        snprintf(entryPath, sizeof entryPath, "%s/%s", path, e->d_name);
        struct stat st;
        if (lstat(entryPath, &st) != 0) memset(&st, 0, sizeof st);
        FILEFINDBUF3 f;
        FillFound(st, e->d_name, &f);
        memcpy(out + offset, &f, NameAt + f.cchName + 1);
        if (laid != 0) {
            ULONG step = offset - previous;
            memcpy(out + previous, &step, sizeof step);
        }
        previous = offset;
        offset += size;
        ++laid;
    }
    *count = laid;
    return laid == 0 ? ERROR_NO_MORE_FILES : NO_ERROR;
}

// Directories of searches, for the status of their entries.
char searchPaths[MaxSearches][HostPathRoom];

}  // namespace

extern "C" {

// A name without wildcards finds that entry; a last component "*" finds
// every entry of its directory ("." and ".." too).  The attributes asked
// for are not looked at: every entry is found.
APIRET DosFindFirst(PCSZ fileSpec, HDIR* dir, ULONG, void* buffer, ULONG bufferSize, ULONG* count, ULONG level) {
    if (Fails()) return ERROR_ACCESS_DENIED;
    if (level != FIL_STANDARD || bufferSize < sizeof(FILEFINDBUF3)) return ERROR_ACCESS_DENIED;
    const char* leaf = fileSpec;
    for (const char* p = fileSpec; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/' || *p == ':') leaf = p + 1;
    }
    if (strcmp(leaf, "*") == 0) {
        char given[HostPathRoom], path[HostPathRoom];
        size_t n = static_cast<size_t>(leaf - fileSpec);
        if (n >= sizeof given) return ERROR_PATH_NOT_FOUND;
        memcpy(given, fileSpec, n);
        given[n] = '\0';
        ResolveHostName(given, path);
        if (path[0] == '\0') strcpy(path, ".");
        uint32_t slot = 0;
        while (slot < MaxSearches && searches[slot] != nullptr) ++slot;
        if (slot == MaxSearches) return ERROR_NO_MORE_SEARCH_HANDLES;
        DIR* d = opendir(path);
        if (d == nullptr) return errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED;
        searches[slot] = d;
        strcpy(searchPaths[slot], path);
        *dir = OneNameSearch + 1 + slot;
        APIRET r = FillFromSearch(*dir, path, buffer, bufferSize, count);
        if (r != NO_ERROR) DosFindClose(*dir);
        return r;
    }
    char path[HostPathRoom];
    ResolveHostName(fileSpec, path);
    struct stat st;
    if (path[0] == '\0' || lstat(path, &st) != 0) {
        *count = 0;
        return ERROR_NO_MORE_FILES;
    }
    const char* base = strrchr(path, '/');
    FillFound(st, base != nullptr ? base + 1 : path, static_cast<FILEFINDBUF3*>(buffer));
    *count = 1;
    *dir = OneNameSearch;
    return NO_ERROR;
}

APIRET DosFindNext(HDIR dir, void* buffer, ULONG bufferSize, ULONG* count) {
    if (Fails()) return ERROR_ACCESS_DENIED;
    if (dir == OneNameSearch) {
        *count = 0;
        return ERROR_NO_MORE_FILES;
    }
    if (SearchOf(dir) == nullptr) return ERROR_INVALID_HANDLE;
    return FillFromSearch(dir, searchPaths[dir - OneNameSearch - 1], buffer, bufferSize, count);
}

APIRET DosFindClose(HDIR dir) {
    DIR* d = SearchOf(dir);
    if (d != nullptr) {
        closedir(d);
        searches[dir - OneNameSearch - 1] = nullptr;
    }
    return NO_ERROR;
}

APIRET DosGetDateTime(DATETIME* now) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm;
    localtime_r(&ts.tv_sec, &tm);
    now->hours = static_cast<UCHAR>(tm.tm_hour);
    now->minutes = static_cast<UCHAR>(tm.tm_min);
    now->seconds = static_cast<UCHAR>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    now->hundredths = static_cast<UCHAR>(ts.tv_nsec / 10000000);
    now->day = static_cast<UCHAR>(tm.tm_mday);
    now->month = static_cast<UCHAR>(tm.tm_mon + 1);
    now->year = static_cast<USHORT>(tm.tm_year + 1900);
    now->timezone = 0;
    now->weekday = static_cast<UCHAR>(tm.tm_wday);
    return NO_ERROR;
}

APIRET DosSleep(ULONG milliseconds) {
    struct timespec ts;
    ts.tv_sec = milliseconds / 1000;
    ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
    return NO_ERROR;
}

void DosExit(ULONG, ULONG result) { exit(static_cast<int>(result)); }

}  // extern "C"

namespace doscalls_host {

void FailCalls(uint32_t first, uint32_t second) {
    calls = 0;
    failFirst = first;
    failSecond = second;
}

uint32_t Calls() { return calls; }

}  // namespace doscalls_host
