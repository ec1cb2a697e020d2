// The POSIX backend: the host build's file system, clock and console.
// Names are mapped to the host's as host_names.h says.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/os.h"
#include "platform/posix/host_names.h"
#include "platform/posix/host_lock.h"
#include "platform/posix/host_open.h"
#include "platform/posix/host_times.h"

namespace {

constexpr size_t kPathRoom = HostPathRoom;

// The failure that errno tells of.
OsResult Failure() {
    if (errno == ENOENT || errno == ENOTDIR) return OsMissing(errno);
    return OsFailure(errno != 0 ? errno : EIO);
}

// A name that maps to no host name at all.
constexpr OsResult NoHostName = {OsStatus::NotFound, ENOENT};

bool EntryExists(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0;
}

void Resolve(const Str255& name, char* out) {
    char given[256];
    memcpy(given, name.ch, name.len);
    given[name.len] = '\0';
    ResolveHostName(given, out);
}

constexpr off_t LargestSize = 0xFFFFFFFFll;  // what 32-bit offsets reach

// What a file the backend makes is given before the file creation mask:
// read and write for everyone, as any tool of the host does.
constexpr mode_t NewFilePermissions = 0666;

// Opens the host file of name as OpenHostFile does; path gets its host
// name.  A file that is only opened is tried under its name as written
// first, so that a name that exists as written costs no look before its
// opening; a file to be created is looked up first, so that one of another
// case is not made anew beside the existing one.  -1 with errno on a
// failure; *size gets the size the opening found.
int OpenResolved(const Str255& name, OsOpenMode mode, OsLinkRule links, int flags, mode_t permissions, char* path,
                 uint32_t* size) {
    char given[256];
    memcpy(given, name.ch, name.len);
    given[name.len] = '\0';
    bool onlyOpened = mode == OsOpenMode::ReadOnly || mode == OsOpenMode::ReadWrite;
    if (onlyOpened && given[0] != '\0') {
        char asWritten[kPathRoom];
        ToHostName(given, asWritten);
        strcpy(path, asWritten);
        int fd = OpenHostFile(asWritten, flags, 0, links, size);
        if (fd >= 0 || (errno != ENOENT && errno != ENOTDIR)) return fd;
        // Not as written: perhaps in another case.
        ResolveMissingName(asWritten, path);
        if (strcmp(path, asWritten) == 0) {
            errno = ENOENT;
            return -1;
        }
        return OpenHostFile(path, flags, 0, links, size);
    }
    ResolveHostName(given, path);
    if (path[0] == '\0') {
        errno = ENOENT;
        return -1;
    }
    return OpenHostFile(path, flags, permissions, links, size);
}

// The size of the file an opening has just opened, as the opening found
// it, answers the Size asked right after it, one look at the file fewer
// (every list and the log are measured as soon as they are opened).  No
// call of the process comes between, so the process cannot tell that size
// from the one a look of its own would give: a writer elsewhere that grew
// the file in between could as well have done so a moment later.  Every
// other call forgets it.
struct Opening {
    OsHandle handle;
    uint32_t size;
    bool fresh;
};
Opening lastOpening = {0, 0, false};

void ForgetOpening() { lastOpening.fresh = false; }

OsResult PosixOpen(const Str255& name, OsOpenMode mode, OsLinkRule links, OsHandle* handle) {
    ForgetOpening();
    char path[kPathRoom];
    int flags = 0;
    mode_t permissions = NewFilePermissions;
    switch (mode) {
        case OsOpenMode::ReadOnly: flags = O_RDONLY; break;
        case OsOpenMode::ReadWrite: flags = O_RDWR; break;
        case OsOpenMode::CreateTruncate: flags = O_RDWR | O_CREAT; break;
        case OsOpenMode::CreateNew: flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW; break;
        case OsOpenMode::CreatePrivate:
            flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
            permissions = 0600;
            break;
    }
    uint32_t size = 0;
    int fd = OpenResolved(name, mode, links, flags, permissions, path, &size);
    if (fd < 0) return Failure();
    if (CreatesFile(mode)) NoteFileMade();
    // An existing file is emptied only once it is known to be a file.
    if (mode == OsOpenMode::CreateTruncate) {
        if (ftruncate(fd, 0) != 0) {
            OsResult r = Failure();
            close(fd);
            return r;
        }
        size = 0;
    }
    *handle = fd;
    lastOpening = {fd, size, true};
    return OsOk;
}

// Bytes at or past 4 GiB cannot be reached with 32-bit offsets: a file
// that has grown that far is a failure, never a wrap back to its start.
constexpr uint64_t OffsetRoom = 0x100000000ull;

bool PastOffsetRoom(uint32_t offset, uint32_t count) { return offset + static_cast<uint64_t>(count) > OffsetRoom; }

OsResult PosixReadAt(OsHandle h, uint32_t offset, void* buffer, uint32_t count, uint32_t* got) {
    ForgetOpening();
    if (PastOffsetRoom(offset, count)) {
        uint32_t room = static_cast<uint32_t>(OffsetRoom - offset);
        OsResult r = PosixReadAt(h, offset, buffer, room, got);
        return !Failed(r) && *got == room ? OsFailure(EFBIG) : r;
    }
    uint32_t done = 0;
    while (done < count) {
        ssize_t n = pread(static_cast<int>(h), static_cast<char*>(buffer) + done, count - done,
                          static_cast<off_t>(offset) + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            *got = done;
            return Failure();
        }
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
    }
    *got = done;
    return OsOk;
}

OsResult PosixWriteAt(OsHandle h, uint32_t offset, const void* buffer, uint32_t count) {
    ForgetOpening();
    if (PastOffsetRoom(offset, count)) return OsFailure(EFBIG);
    uint32_t done = 0;
    while (done < count) {
        ssize_t n = pwrite(static_cast<int>(h), static_cast<const char*>(buffer) + done, count - done,
                           static_cast<off_t>(offset) + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Failure();
        }
        if (n == 0) return OsFailure(EIO);
        done += static_cast<uint32_t>(n);
    }
    return OsOk;
}

OsResult PosixSize(OsHandle h, uint32_t* size) {
    bool opened = lastOpening.fresh && lastOpening.handle == h;
    ForgetOpening();
    if (opened) {
        *size = lastOpening.size;
        return OsOk;
    }
    struct stat st;
    if (fstat(static_cast<int>(h), &st) != 0) return Failure();
    if (st.st_size > LargestSize) return OsFailure(EFBIG);
    *size = static_cast<uint32_t>(st.st_size);
    return OsOk;
}

OsResult PosixTruncate(OsHandle h, uint32_t size) {
    ForgetOpening();
    return ftruncate(static_cast<int>(h), static_cast<off_t>(size)) == 0 ? OsOk : Failure();
}

OsResult PosixSync(OsHandle h) {
    ForgetOpening();
    return fsync(static_cast<int>(h)) == 0 ? OsOk : Failure();
}

OsResult PosixClose(OsHandle h) {
    ForgetOpening();
    return close(static_cast<int>(h)) == 0 ? OsOk : Failure();
}

OsResult PosixModifiedTime(OsHandle h, uint32_t* packed) {
    ForgetOpening();
    struct stat st;
    if (fstat(static_cast<int>(h), &st) != 0) return Failure();
    *packed = PackedLocalTime(st.st_mtime);
    return OsOk;
}

OsResult PosixPathTime(const Str255& name, uint32_t* packed) {
    ForgetOpening();
    char given[256], path[kPathRoom];
    memcpy(given, name.ch, name.len);
    given[name.len] = '\0';
    ToHostName(given, path);
    if (path[0] == '\0') return NoHostName;
    struct stat st;
    // In a directory looked into before (most bases lie in one), its
    // listing says at once which name to look at, or that there is none:
    // a missing name costs no system call.  The listing was read in this
    // process, and so within this run, and holds the files the run made; a
    // name it lacks had no entry at that moment of the run, and one that
    // another process has made since is seen by the next run.  Once the
    // tables are full, every name is asked for (Unknown).
    char known[kPathRoom];
    HostLookup lookup = LookUpInKnownDirectory(path, known);
    if (lookup == HostLookup::Missing) return OsMissing(ENOENT);
    if (lookup == HostLookup::Found && stat(known, &st) == 0) {
        if (!S_ISREG(st.st_mode)) return OsFailure(EISDIR);
        *packed = PackedLocalTime(st.st_mtime);
        return OsOk;
    }
    if (stat(path, &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) return Failure();
        // Not as written: perhaps in another case.
        char real[kPathRoom];
        ResolveMissingName(path, real);
        if (strcmp(real, path) == 0) return OsMissing(ENOENT);
        if (stat(real, &st) != 0) return Failure();
    }
    if (!S_ISREG(st.st_mode)) return OsFailure(EISDIR);  // only plain files are files here
    *packed = PackedLocalTime(st.st_mtime);
    return OsOk;
}

OsResult PosixDelete(const Str255& name) {
    ForgetOpening();
    char path[kPathRoom];
    Resolve(name, path);
    struct stat st;
    if (lstat(path, &st) == 0 && S_ISDIR(st.st_mode)) return OsFailure(EISDIR);
    return unlink(path) == 0 ? OsOk : Failure();
}

// The directory that holds path, for syncing the rename into it.
void ParentOf(const char* path, char* out) {
    const char* slash = strrchr(path, '/');
    if (slash == nullptr) {
        strcpy(out, ".");
    } else if (slash == path) {
        strcpy(out, "/");
    } else {
        size_t n = static_cast<size_t>(slash - path);
        memcpy(out, path, n);
        out[n] = '\0';
    }
}

// The new file takes the mode of the one it replaces, and its owner and
// group where the process may give them (as root, or a group it is in).
OsResult TakeProtection(const char* from, const char* to) {
    struct stat old;
    if (stat(to, &old) != 0 || !S_ISREG(old.st_mode)) return OsOk;
    int fd = open(from, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Failure();
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Not allowed to give the file away: the group alone, if it may.
        static_cast<void>(fchown(fd, static_cast<uid_t>(-1), old.st_gid));
    }
    // After the owner: a change of owner may clear bits of the mode.
    OsResult r = fchmod(fd, old.st_mode & 07777) == 0 ? OsOk : Failure();
    close(fd);
    return r;
}

OsResult PosixReplace(const Str255& from, const Str255& to) {
    ForgetOpening();
    char a[kPathRoom], b[kPathRoom];
    Resolve(from, a);
    Resolve(to, b);
    if (OsResult r = TakeProtection(a, b); Failed(r)) return r;
    if (rename(a, b) != 0) return Failure();
    NoteFileMade();
    char dir[kPathRoom];
    ParentOf(b, dir);
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
    return OsOk;
}

// renameat2 moves without replacing in one step where the file system
// can; elsewhere a second link does the same, and the first goes after it.
OsResult PosixRename(const Str255& from, const Str255& to) {
    ForgetOpening();
    char a[kPathRoom], b[kPathRoom];
    Resolve(from, a);
    Resolve(to, b);
    if (a[0] == '\0' || b[0] == '\0') return NoHostName;
    if (renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_NOREPLACE) == 0) {
        NoteFileMade();
        return OsOk;
    }
    if (errno != EINVAL && errno != ENOSYS) return Failure();
    if (link(a, b) != 0) return Failure();
    NoteFileMade();
    unlink(a);
    return OsOk;
}

// A write lock on the whole file, which the system lets go of when the
// process ends.  The lock file is the program's own: never through a link.
OsResult PosixLock(const Str255& name, OsHandle* handle) {
    ForgetOpening();
    char path[kPathRoom];
    Resolve(name, path);
    if (path[0] == '\0') return NoHostName;
    int fd = OpenHostFile(path, O_RDWR | O_CREAT, NewFilePermissions, OsLinkRule::Refuse);
    if (fd < 0) return Failure();
    NoteFileMade();
    if (LockWholeFile(fd) != 0) {
        OsResult r = errno == EAGAIN || errno == EACCES ? OsResult{OsStatus::InUse, errno} : Failure();
        close(fd);
        return r;
    }
    *handle = fd;
    return OsOk;
}

bool PosixExists(const Str255& name) {
    ForgetOpening();
    char path[kPathRoom];
    Resolve(name, path);
    return path[0] != '\0' && EntryExists(path);
}

OsResult PosixListDirectory(const Str255& name, bool (*visit)(void*, const Str255&), void* context) {
    ForgetOpening();
    char path[kPathRoom];
    Resolve(name, path);
    DIR* d = opendir(path[0] != '\0' ? path : ".");
    if (d == nullptr) return Failure();
    OsResult r = OsOk;
    for (;;) {
        errno = 0;
        const struct dirent* e = readdir(d);
        if (e == nullptr) {
            if (errno != 0) r = Failure();
            break;
        }
        size_t len = strlen(e->d_name);
        if (len > 255 || strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        Str255 entry;
        entry.len = static_cast<uint8_t>(len);
        memcpy(entry.ch, e->d_name, len);
        if (!visit(context, entry)) break;
    }
    closedir(d);
    return r;
}

OsResult PosixReadLink(const Str255& name, Str255* target) {
    ForgetOpening();
    char path[kPathRoom];
    Resolve(name, path);
    if (path[0] == '\0') return NoHostName;
    if (target == nullptr) return IsHostLink(path) ? OsOk : OsMissing(0);
    char text[kPathRoom];
    ssize_t n = readlink(path, text, sizeof text - 1);
    if (n < 0) return errno == EINVAL ? OsMissing(EINVAL) : Failure();
    text[n] = '\0';
    // A relative link is read from the link's directory.
    char full[2 * kPathRoom];
    char dir[kPathRoom];
    ParentOf(path, dir);
    if (text[0] == '/' || strcmp(dir, ".") == 0) {
        snprintf(full, sizeof full, "%s", text);
    } else {
        snprintf(full, sizeof full, "%s/%s", dir, text);
    }
    size_t len = strlen(full);
    if (len > 255) return OsFailure(ENAMETOOLONG);
    memcpy(target->ch, full, len);
    target->len = static_cast<uint8_t>(len);
    return OsOk;
}

void PosixLocalTime(OsDateTime* now) {
    ForgetOpening();
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm;
    localtime_r(&ts.tv_sec, &tm);
    now->year = tm.tm_year + 1900;
    now->month = tm.tm_mon + 1;
    now->day = tm.tm_mday;
    now->dayOfWeek = tm.tm_wday;
    now->hour = tm.tm_hour;
    now->minute = tm.tm_min;
    now->second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
    now->hundredths = static_cast<int32_t>(ts.tv_nsec / 10000000);
}

void PosixSleep(uint32_t ms) {
    ForgetOpening();
    struct timespec ts;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void PosixConsoleWrite(const void* buffer, uint32_t count) {
    ForgetOpening();
    const char* p = static_cast<const char*>(buffer);
    while (count > 0) {
        ssize_t n = write(1, p, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        count -= static_cast<uint32_t>(n);
    }
}

void PosixExit(int32_t status) { exit(status); }

}  // namespace

const OsBackend NativeOs = {
    .Open = PosixOpen,
    .ReadAt = PosixReadAt,
    .WriteAt = PosixWriteAt,
    .Size = PosixSize,
    .Truncate = PosixTruncate,
    .Sync = PosixSync,
    .Close = PosixClose,
    .ModifiedTime = PosixModifiedTime,
    .PathTime = PosixPathTime,
    .Delete = PosixDelete,
    .Rename = PosixRename,
    .Replace = PosixReplace,
    .replacedFileStaysReadable = true,
    .Exists = PosixExists,
    .ListDirectory = PosixListDirectory,
    .ReadLink = PosixReadLink,
    .Lock = PosixLock,
    .LocalTime = PosixLocalTime,
    .Sleep = PosixSleep,
    .ConsoleWrite = PosixConsoleWrite,
    .Exit = PosixExit,
};

const OsBackend* Os = &NativeOs;
