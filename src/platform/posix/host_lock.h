// A write lock of a whole host file that belongs to the open file, not to
// the process: closing another handle of the same file does not let go of
// it, and the system lets go of it when the process ends.
#pragma once

#include <fcntl.h>

// 0 when the lock is taken; -1 otherwise, with errno EAGAIN or EACCES when
// another open file holds it.
inline int LockWholeFile(int fd) {
#if defined(F_OFD_SETLK)
    constexpr int LockOfTheOpenFile = F_OFD_SETLK;
#else
    constexpr int LockOfTheOpenFile = F_SETLK;
#endif
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return fcntl(fd, LockOfTheOpenFile, &whole);
}
