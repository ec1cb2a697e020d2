// The handful of operating-system primitives that the file, clock and
// console services rest on.  A backend (posix, windows, os2) fills one
// OsBackend; tests may point Os at another one, for example one that fails
// the Nth operation.  Everything above this interface is shared by all
// platforms.
#pragma once

#include "platform/short_str.h"

using OsHandle = intptr_t;

enum class OsOpenMode : uint8_t {
    ReadOnly,        // an existing file, for reading
    ReadWrite,       // an existing file, for reading and writing
    CreateTruncate,  // create the file, or empty an existing one; read and write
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

// Every primitive that can fail returns 0 on success and a non-zero code on
// failure.  Names are the program's own names (backslashes as separators);
// the backend maps them to its file system.  Files are shared with other
// readers and writers.
struct OsBackend {
    int32_t (*Open)(const Str255& name, OsOpenMode mode, OsHandle* handle);
    int32_t (*ReadAt)(OsHandle handle, uint32_t offset, void* buffer, uint32_t count, uint32_t* got);
    int32_t (*WriteAt)(OsHandle handle, uint32_t offset, const void* buffer, uint32_t count);
    int32_t (*Size)(OsHandle handle, uint32_t* size);
    int32_t (*Truncate)(OsHandle handle, uint32_t size);
    int32_t (*Sync)(OsHandle handle);  // the file's data reaches the disk
    int32_t (*Close)(OsHandle handle);
    int32_t (*ModifiedTime)(OsHandle handle, uint32_t* packedLocalTime);
    int32_t (*Delete)(const Str255& name);
    int32_t (*Rename)(const Str255& from, const Str255& to);   // fails when `to` exists
    int32_t (*Replace)(const Str255& from, const Str255& to);  // one step, over an existing `to`
    bool (*Exists)(const Str255& name);                        // any entry: hidden, system, directory
    void (*LocalTime)(OsDateTime* now);
    void (*Sleep)(uint32_t milliseconds);
    void (*ConsoleWrite)(const void* buffer, uint32_t count);
    void (*Exit)(int32_t status);  // does not return
};

// The backend in use; constant-initialized to the build's native backend.
extern const OsBackend* Os;
extern const OsBackend NativeOs;
