// Names of files: the check that a name names a file at all, the openings
// and erasures by name that the file services share, and the look at the
// directory entry of a name.  Nothing here touches the pending result.
#pragma once

#include "platform/os.h"
#include "platform/short_str.h"

// A name is all of its bytes.  The system would end it at a NUL byte and so
// reach another file ("base<NUL>.sqd" would erase "base"): such a name names
// no file at all.
bool NamesAFile(const Str255& name);

// What a name that names no file gives: no file of that name is found
// (and the system is never asked).
inline constexpr OsResult NoSuchName = {OsStatus::NotFound, 0};

// Os->Open and Os->Delete for a name that names a file; any other gives
// NoSuchName.
OsResult OsOpenNamed(const Str255& name, OsOpenMode mode, OsLinkRule links, OsHandle* handle);
OsResult OsDeleteNamed(const Str255& name);

// Tells whether a directory entry with the name exists; any attribute
// matches.  Touches no pending result.
bool FindEntry(const Str255& name, uint8_t attributes);
constexpr uint8_t AnyAttribute = 0x3F;
// Hands take the name of each entry of the directory ("" for the current
// one), hidden and system entries included, until take gives false; false
// when the directory could not be read through.  Touches no pending
// result.
bool ListEntries(const Str255& directory, bool (*take)(void* context, const Str255& entry), void* context);
// Whether the entry of that name is a symbolic link (never where the system
// has none).  Touches no pending result.
bool IsLinkEntry(const Str255& name);
// The name of the file that name leads to through symbolic links: name
// itself when it is no link.  False when a link cannot be read, more than
// eight follow one another, or a name would be longer than 255 bytes.
// Touches no pending result.
bool FinalFileName(const Str255& name, Str255& final);

// The last-write local time of the plain file `name` in the packed layout,
// looked up without opening the file; false when there is no such file or
// it cannot be looked at.  Touches no pending result.
bool NamedFileTime(const Str255& name, int32_t& time);
