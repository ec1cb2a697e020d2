// How a host file is opened as one of the program's files, for the POSIX
// backend and for grimtok-report's view of a node, so that both take, and
// refuse, the same files.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include "platform/os.h"

// Opens the host file at path with open(2)'s flags, and the permissions
// for a file it makes.  The opening never waits (as a named pipe's would)
// and takes only a regular file below 4 GiB (else EISDIR or EFBIG); a
// symbolic link in the place of path is taken as links says (one refused
// gives ELOOP, EACCES or ENOENT), and nothing of a refused file is made or
// changed.  The descriptor, or -1 with errno; *size, when asked for, gets
// the file's size as the opening found it.
int OpenHostFile(const char* path, int flags, mode_t permissions, OsLinkRule links, uint32_t* size = nullptr);

// For a caller that only looks, as the opening would: 0 when an opening of
// path by links may go on (no link there, or one the rule takes), else the
// errno with which OpenHostFile refuses the link.
int HostLinkRefusal(const char* path, OsLinkRule links);

// Whether the entry at path is a symbolic link.
bool IsHostLink(const char* path);
