// File names on the host.  The program writes names with backslashes and
// matches them without regard to case, as its original platforms do; here
// every backslash becomes a slash, and a name that does not exist exactly
// is resolved case-blind (ASCII letters), component by component.  A
// component that does not exist at all is kept as written, so a new file
// is created under the name as given.
#pragma once

#include <stddef.h>

constexpr size_t HostPathRoom = 1024;

// The directories a name is resolved in: the host's own, or a view of them
// (grimtok-report lays the files a run has made or erased in memory over
// the real ones).
struct HostDirectories {
    // Whether an entry of any kind has this path.
    bool (*Exists)(const char* path);
    // Finds component in directory dir (empty: the current directory)
    // without regard to ASCII case; writes the entry's real name to out.
    bool (*FindCaseless)(const char* dir, const char* component, char* out, size_t room);
};

extern const HostDirectories HostFileSystem;

// name: NUL-terminated program name; out: HostPathRoom bytes.
void ResolveHostName(const char* name, char* out);
void ResolveHostNameIn(const HostDirectories& directories, const char* name, char* out);
