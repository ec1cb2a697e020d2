// The handful of operating-system primitives that the file, clock and
// console services rest on.  A backend (posix, windows, os2) fills one
// OsBackend; tests may point Os at another one, for example one that fails
// the Nth operation.  Everything above this interface is shared by all
// platforms.
#pragma once

#include "platform/cp866.h"
#include "platform/short_str.h"

using OsHandle = intptr_t;

enum class OsOpenMode : uint8_t {
    ReadOnly,        // an existing file, for reading
    ReadWrite,       // an existing file, for reading and writing
    CreateTruncate,  // create the file, or empty an existing one; read and write
    // A temporary: create a file that does not exist yet (nothing is made
    // through a link of that name); read and write.  The caller erases an
    // old one first.
    CreateNew,
    // A temporary as CreateNew, readable and writable by its owner alone
    // where the system has owners, until Replace gives it the protection of
    // the file it takes the place of: the copy of a configuration file.
    CreatePrivate,
};

// Whether an opening in the mode makes a new file only, failing on an
// existing one; whether it makes the file when it is missing.
constexpr bool CreatesNewFile(OsOpenMode mode) {
    return mode == OsOpenMode::CreateNew || mode == OsOpenMode::CreatePrivate;
}
constexpr bool CreatesFile(OsOpenMode mode) { return mode == OsOpenMode::CreateTruncate || CreatesNewFile(mode); }

// What an opening does with a symbolic link in the place of the file, where
// the system has such links.
enum class OsLinkRule : uint8_t {
    // Opens the file it leads to: a file the configuration names.
    Follow,
    // Opens the file it leads to only when the link and that file have one
    // owner, and makes no file through it: the log and the flag, whose names
    // the operator sets, in a folder others may write in.
    SameOwner,
    // Never opens, makes or empties anything through it: the program's own
    // files.
    Refuse,
};

struct OsDateTime {
    int32_t year;        // full year, such as 2001
    int32_t month;       // 1 to 12
    int32_t day;         // 1 to 31
    int32_t dayOfWeek;   // 0 = Sunday
    int32_t hour;
    int32_t minute;
    int32_t second;
    int32_t hundredths;  // 0 to 99
};

// How a primitive ended, in the program's own terms.
enum class OsStatus : uint8_t {
    Ok,
    NotFound,  // no such file, or no such directory on the way to it
    InUse,     // Lock only: another process holds the lock
    Failed,    // any other failure
};

// The result of a primitive: its status and, for a failure the system gave
// a number to, that number as the system has it (errno, GetLastError,
// APIRET), 0 where there is none.  The number is only ever kept, never
// read as a status: every system numbers its failures its own way.
struct OsResult {
    OsStatus status;
    int32_t system;

    friend constexpr bool operator==(const OsResult&, const OsResult&) = default;
};

inline constexpr OsResult OsOk = {OsStatus::Ok, 0};
constexpr OsResult OsFailure(int32_t system) { return {OsStatus::Failed, system}; }
constexpr OsResult OsMissing(int32_t system) { return {OsStatus::NotFound, system}; }
constexpr bool Failed(const OsResult& r) { return r.status != OsStatus::Ok; }

// A primitive that can fail gives OsOk on success.  Names are the
// program's own (backslashes as separators, any letter case, at most 255
// bytes, no NUL); the backend maps them to its file system.  Files are
// shared with other readers and writers.  Offsets and sizes are 32-bit: a
// file of 4 GiB or more is not opened.  A file the backend makes gets what
// the process's file creation mask leaves of read and write for everyone
// (0666), where the system has such permissions.
struct OsBackend {
    // Opens name in mode; *handle is set on success only.  A missing file
    // (ReadOnly, ReadWrite) is NotFound.  Only regular files are opened,
    // never waiting for anything (as a named pipe would have an opening
    // wait): a directory, a pipe, a device or a file of 4 GiB or more
    // fails otherwise, and nothing of it is changed.  A symbolic link in
    // the place of name is taken as links says; one it does not take fails
    // otherwise, and nothing behind it is made or changed.
    OsResult (*Open)(const Str255& name, OsOpenMode mode, OsLinkRule links, OsHandle* handle);
    // Reads up to count bytes at offset; *got is the number placed in
    // buffer, fewer at the end of the file, also when the read fails.
    OsResult (*ReadAt)(OsHandle handle, uint32_t offset, void* buffer, uint32_t count, uint32_t* got);
    // Writes all count bytes at offset, growing the file; a failure may
    // leave part of them written.
    OsResult (*WriteAt)(OsHandle handle, uint32_t offset, const void* buffer, uint32_t count);
    // The file's size in bytes; a file grown to 4 GiB or more fails.
    OsResult (*Size)(OsHandle handle, uint32_t* size);
    // Cuts or extends the file to size bytes.
    OsResult (*Truncate)(OsHandle handle, uint32_t size);
    // Returns when the file's data is on the disk.
    OsResult (*Sync)(OsHandle handle);
    // Gives the handle back; it is given back also when the close fails.
    OsResult (*Close)(OsHandle handle);
    // The last-write time as packed local time (FAT layout, 1980 to 2107).
    OsResult (*ModifiedTime)(OsHandle handle, uint32_t* packedLocalTime);
    // The same for the plain file name, found with one look at its
    // directory entry and not opened; a missing file is NotFound, anything
    // but a plain file another failure.  A file another process made after
    // this one last read or looked at its directory may be NotFound.
    OsResult (*PathTime)(const Str255& name, uint32_t* packedLocalTime);
    // Deletes a file (never a directory); a missing one is NotFound.
    OsResult (*Delete)(const Str255& name);
    // Gives the closed file `from` the name `to` in one step; fails, moving
    // nothing, when an entry named `to` exists.
    OsResult (*Rename)(const Str255& from, const Str255& to);
    // Puts the closed file `from` in the place of `to`, also when `to`
    // exists, and brings the change to the disk.  The new file takes what
    // the system keeps of the old one's protection: its mode and, where the
    // process may, its owner and group (POSIX); its read-only, hidden,
    // system and archive attributes (Windows, OS/2).  Where the system
    // moves in one step, `to` is the old or the new file at every moment.
    // Where it cannot (OS/2), the old file is first kept as KeptOldName in
    // its directory and the new one moved in, after which the kept one is
    // deleted; a failed move puts the old one back.  The kept file is only
    // ever deleted while `to` holds a whole file: when the old one cannot
    // be put back, it stays there and Replace fails, `to` missing (a
    // Replace from the kept file onto the missing `to` puts it back).  When
    // only the deletion of the kept file fails, `to` holds the new file and
    // Replace fails.  A kept file found at the start (`to` standing) is
    // left by an earlier replacement: it is deleted first.  Onto a missing
    // `to`, Replace moves `from` there.
    OsResult (*Replace)(const Str255& from, const Str255& to);
    // Whether a file this process holds open is still read through its
    // handle, as it was, after Replace put another in the place of its
    // name.  Where it is not, a file held open may keep Replace from
    // working, and the caller closes it first.
    bool replacedFileStaysReadable;
    // Whether any directory entry has the name (hidden, system and
    // directories included).
    bool (*Exists)(const Str255& name);
    // Hands visit the name of each entry of the directory `name` ("" for
    // the current one; hidden, system and directories included, "." and
    // ".." not, none longer than 255 bytes), in no set order, until visit
    // gives false; a missing directory is NotFound.
    OsResult (*ListDirectory)(const Str255& name, bool (*visit)(void* context, const Str255& entry), void* context);
    // The file a symbolic link in the place of name leads to, whether or
    // not it exists: OsOk, and its name in *target (the text of a relative
    // link taken from the link's directory).  NotFound where name is no
    // link (or nothing at all); another failure when the link cannot be
    // read or the name it gives is longer than 255 bytes.  With a null
    // target only whether name is a link is told, and the link itself is
    // not read (its access time stays).
    OsResult (*ReadLink)(const Str255& name, Str255* target);
    // Opens name (created when missing) as this process's lock: InUse
    // while another process holds it; Close or the end of the process,
    // however it ends, lets go of it.  Never through a symbolic link: one
    // there gives another failure, and nothing behind it is made.
    OsResult (*Lock)(const Str255& name, OsHandle* handle);
    void (*LocalTime)(OsDateTime* now);
    void (*Sleep)(uint32_t milliseconds);
    // Writes to standard output; what cannot be written is dropped.
    void (*ConsoleWrite)(const void* buffer, uint32_t count);
    // Ends the process with status; does not return.
    void (*Exit)(int32_t status);
};

// Where a system cannot replace a file in one step, the name under which
// Replace keeps the old file in its directory meanwhile.
inline constexpr auto& KeptOldName = "grimtok.old"_cp;

// The backend in use; constant-initialized to the build's native backend.
extern const OsBackend* Os;
extern const OsBackend NativeOs;
