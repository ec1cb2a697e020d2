// File names on the host.  The program writes names with backslashes and
// matches them without regard to case, as its original platforms do; here
// every backslash becomes a slash, and a name that does not exist exactly
// is resolved case-blind (ASCII letters), component by component.  A
// component that does not exist at all is kept as written, so a new file
// is created under the name as given.
#pragma once

#include <stddef.h>

constexpr size_t HostPathRoom = 1024;

// name: NUL-terminated program name; out: HostPathRoom bytes.
void ResolveHostName(const char* name, char* out);
