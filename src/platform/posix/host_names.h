// File names on the host.  The program writes names with backslashes and
// matches them without regard to case, as its original platforms do; here
// every backslash becomes a slash, and a name that does not exist exactly
// is resolved case-blind (ASCII letters), component by component.  A
// component that does not exist at all is kept as written, so a new file
// is created under the name as given.
#pragma once

#include <stddef.h>

constexpr size_t HostPathRoom = 1024;

// The program's name with slashes for backslashes; out: HostPathRoom bytes.
void ToHostName(const char* name, char* out);

// The directories a name is resolved in, as a view: the host's own, or
// one over them (grimtok-report lays the files a run has made or erased in
// memory over the real ones).
struct HostDirectories {
    // Whether an entry of any kind has this path.
    bool (*Exists)(const char* path);
    // Finds component in directory dir (empty: the current directory)
    // without regard to ASCII case; writes the entry's real name to out,
    // the entry of that very name when there is one.
    bool (*FindCaseless)(const char* dir, const char* component, char* out, size_t room);
};

// name: NUL-terminated program name; out: HostPathRoom bytes.
void ResolveHostName(const char* name, char* out);
// The same over a view of the directories.
void ResolveHostNameIn(const HostDirectories& view, const char* name, char* out);

// given: a host name (slashes) that does not exist as written.  Each of its
// components is looked up without regard to case in its directory; out
// gets the real names of those found and the others as written.  The
// directories are read once and kept in fixed tables while they do not
// change (a full table makes a lookup read its directory instead).
void ResolveMissingName(const char* given, char* out);

// For a host name in a directory that a lookup resolved before: Found (out
// gets the name as it is on the disk, which the caller looks at), Missing
// (no such entry when the directory was last read or looked at, at some
// moment of this process: an entry another process made since is not seen)
// or Unknown (the directory is not known, or the tables are full: look the
// name up as usual).  A name found or missing costs no look at the
// directory, but for the first missing one after the process made a file.
enum class HostLookup { Found, Missing, Unknown };
HostLookup LookUpInKnownDirectory(const char* given, char* out);

// Tells the lookups that this process has made a file (or given one a new
// name), which a listing read before may lack.
void NoteFileMade();
