// The OS/2 base services the OS/2 program uses, declared from their
// documented behaviour.  On OS/2 they come from DOSCALLS, imported by
// ordinal; on this project's host a small layer of our own provides them
// (host/doscalls_host.cpp) so that the OS/2 backend runs in the test suite.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The services are _System procedures: the arguments are pushed from right
// to left and removed by the caller, the result comes in EAX, and EAX, ECX
// and EDX are not preserved.  On the i386 that is the C convention; an
// OS/2 compiler knows it by its name.
#if defined(__OS2__)
#define GRIMTOK_APIENTRY _System
#elif defined(__i386__)
#define GRIMTOK_APIENTRY __attribute__((cdecl))
#else
#define GRIMTOK_APIENTRY
#endif

typedef uint32_t ULONG;
typedef int32_t LONG;
typedef uint16_t USHORT;
typedef int16_t SHORT;
typedef uint8_t UCHAR;
typedef ULONG APIRET;
typedef ULONG HFILE;
typedef ULONG HDIR;
typedef const char* PCSZ;

// Results.
constexpr APIRET NO_ERROR = 0;
constexpr APIRET ERROR_FILE_NOT_FOUND = 2;
constexpr APIRET ERROR_PATH_NOT_FOUND = 3;
constexpr APIRET ERROR_ACCESS_DENIED = 5;
constexpr APIRET ERROR_INVALID_HANDLE = 6;
constexpr APIRET ERROR_NO_MORE_FILES = 18;
constexpr APIRET ERROR_WRITE_FAULT = 29;
constexpr APIRET ERROR_READ_FAULT = 30;
constexpr APIRET ERROR_SHARING_VIOLATION = 32;
constexpr APIRET ERROR_NO_MORE_SEARCH_HANDLES = 113;

// DosOpen: what to do when the file exists or not (fsOpenFlags).
constexpr ULONG OPEN_ACTION_FAIL_IF_EXISTS = 0x0000;
constexpr ULONG OPEN_ACTION_OPEN_IF_EXISTS = 0x0001;
constexpr ULONG OPEN_ACTION_REPLACE_IF_EXISTS = 0x0002;
constexpr ULONG OPEN_ACTION_FAIL_IF_NEW = 0x0000;
constexpr ULONG OPEN_ACTION_CREATE_IF_NEW = 0x0010;
// DosOpen: access and sharing (fsOpenMode).
constexpr ULONG OPEN_ACCESS_READONLY = 0x0000;
constexpr ULONG OPEN_ACCESS_READWRITE = 0x0002;
constexpr ULONG OPEN_SHARE_DENYREADWRITE = 0x0010;
constexpr ULONG OPEN_SHARE_DENYNONE = 0x0040;
constexpr ULONG OPEN_FLAGS_FAIL_ON_ERROR = 0x2000;
constexpr ULONG FILE_NORMAL = 0x0000;

// File attributes (attrFile).
constexpr ULONG FILE_READONLY = 0x0001;
constexpr ULONG FILE_HIDDEN = 0x0002;
constexpr ULONG FILE_SYSTEM = 0x0004;
constexpr ULONG FILE_DIRECTORY = 0x0010;
constexpr ULONG FILE_ARCHIVED = 0x0020;

// DosQueryHType: the kind of object a handle stands for (low byte).
constexpr ULONG HANDTYPE_FILE = 0x0000;
constexpr ULONG HANDTYPE_DEVICE = 0x0001;
constexpr ULONG HANDTYPE_PIPE = 0x0002;

// DosSetFilePtr methods.
constexpr ULONG FILE_BEGIN = 0;
constexpr ULONG FILE_CURRENT = 1;
constexpr ULONG FILE_END = 2;

// DosQueryFileInfo / DosFindFirst information level.
constexpr ULONG FIL_STANDARD = 1;
constexpr HDIR HDIR_CREATE = 0xFFFFFFFFu;
constexpr ULONG FILE_ANY_ATTRIBUTE = 0x0037;  // read-only, hidden, system, directory, archived

// DosExit action.
constexpr ULONG EXIT_PROCESS = 1;

// The standard output handle.
constexpr HFILE STDOUT_HANDLE = 1;

// Dates and times of directory entries, in the FAT packing: the date
// (day 5 bits, month 4, year - 1980 7) and time (two-second units 5 bits,
// minutes 6, hours 5).
struct FILESTATUS3 {
    USHORT fdateCreation;
    USHORT ftimeCreation;
    USHORT fdateLastAccess;
    USHORT ftimeLastAccess;
    USHORT fdateLastWrite;
    USHORT ftimeLastWrite;
    ULONG cbFile;
    ULONG cbFileAlloc;
    ULONG attrFile;
};

struct FILEFINDBUF3 {
    ULONG oNextEntryOffset;
    USHORT fdateCreation;
    USHORT ftimeCreation;
    USHORT fdateLastAccess;
    USHORT ftimeLastAccess;
    USHORT fdateLastWrite;
    USHORT ftimeLastWrite;
    ULONG cbFile;
    ULONG cbFileAlloc;
    ULONG attrFile;
    UCHAR cchName;
    char achName[256];
};

struct DATETIME {
    UCHAR hours;
    UCHAR minutes;
    UCHAR seconds;
    UCHAR hundredths;
    UCHAR day;
    UCHAR month;
    USHORT year;
    SHORT timezone;
    UCHAR weekday;
};

// Where the system reads and writes the fields.
static_assert(offsetof(FILESTATUS3, fdateLastWrite) == 8 && offsetof(FILESTATUS3, cbFile) == 12 &&
                  offsetof(FILESTATUS3, attrFile) == 20,
              "FILESTATUS3 as the system lays it out");
static_assert(offsetof(FILEFINDBUF3, fdateLastWrite) == 12 && offsetof(FILEFINDBUF3, attrFile) == 24 &&
                  offsetof(FILEFINDBUF3, cchName) == 28 && offsetof(FILEFINDBUF3, achName) == 29,
              "FILEFINDBUF3 as the system lays it out");
static_assert(offsetof(DATETIME, year) == 6 && offsetof(DATETIME, timezone) == 8 &&
                  offsetof(DATETIME, weekday) == 10,
              "DATETIME as the system lays it out");

extern "C" {
APIRET GRIMTOK_APIENTRY DosOpen(PCSZ fileName, HFILE* handle, ULONG* action, ULONG size, ULONG attribute,
                                ULONG openFlags, ULONG openMode, void* extendedAttributes);
APIRET GRIMTOK_APIENTRY DosRead(HFILE handle, void* buffer, ULONG count, ULONG* actual);
APIRET GRIMTOK_APIENTRY DosWrite(HFILE handle, const void* buffer, ULONG count, ULONG* actual);
APIRET GRIMTOK_APIENTRY DosSetFilePtr(HFILE handle, LONG distance, ULONG method, ULONG* position);
APIRET GRIMTOK_APIENTRY DosSetFileSize(HFILE handle, ULONG size);
APIRET GRIMTOK_APIENTRY DosResetBuffer(HFILE handle);
APIRET GRIMTOK_APIENTRY DosClose(HFILE handle);
APIRET GRIMTOK_APIENTRY DosDelete(PCSZ fileName);
APIRET GRIMTOK_APIENTRY DosMove(PCSZ oldName, PCSZ newName);
APIRET GRIMTOK_APIENTRY DosQueryFileInfo(HFILE handle, ULONG level, void* info, ULONG infoSize);
APIRET GRIMTOK_APIENTRY DosQueryHType(HFILE handle, ULONG* type, ULONG* deviceAttribute);
APIRET GRIMTOK_APIENTRY DosQueryPathInfo(PCSZ path, ULONG level, void* info, ULONG infoSize);
// Level FIL_STANDARD: dates and times of 0 are left as they are.
APIRET GRIMTOK_APIENTRY DosSetPathInfo(PCSZ path, ULONG level, void* info, ULONG infoSize, ULONG options);
APIRET GRIMTOK_APIENTRY DosFindFirst(PCSZ fileSpec, HDIR* dir, ULONG attributes, void* buffer, ULONG bufferSize,
                                     ULONG* count, ULONG level);
APIRET GRIMTOK_APIENTRY DosFindNext(HDIR dir, void* buffer, ULONG bufferSize, ULONG* count);
APIRET GRIMTOK_APIENTRY DosFindClose(HDIR dir);
APIRET GRIMTOK_APIENTRY DosGetDateTime(DATETIME* now);
APIRET GRIMTOK_APIENTRY DosSleep(ULONG milliseconds);
void GRIMTOK_APIENTRY DosExit(ULONG action, ULONG result);
}
