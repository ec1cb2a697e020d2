#include "platform/posix/host_open.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr off_t LargestFile = 0xFFFFFFFFll;  // what 32-bit offsets reach

// The rule for a link that is followed only by its owner's leave: the link
// and the file it leads to have one owner (so a link made by one user
// never leads a run of another into that other's files).
bool OwnersAgree(const struct stat& link, const struct stat& file) { return link.st_uid == file.st_uid; }

// The link in the place of path, followed when the rule allows it; nothing
// is made through it.  The link is looked at after the opening, so a link
// put there meanwhile is the one judged, with the file actually opened.
int OpenThroughOwnersLink(const char* path, int flags) {
    int fd = open(path, flags & ~(O_CREAT | O_EXCL));
    if (fd < 0) return -1;
    struct stat link, file;
    if (lstat(path, &link) != 0 || fstat(fd, &file) != 0 || !S_ISLNK(link.st_mode) || !OwnersAgree(link, file)) {
        close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

}  // namespace

int OpenHostFile(const char* path, int flags, mode_t permissions, OsLinkRule links, uint32_t* size) {
    // Never blocking: the opening of a named pipe would wait for a writer.
    // (The flag stays: it changes nothing in the reads and writes of a
    // regular file, the only kind that stays open.)
    flags |= O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int fd = open(path, links == OsLinkRule::Follow ? flags : flags | O_NOFOLLOW, permissions);
    if (fd < 0 && errno == ELOOP && links == OsLinkRule::SameOwner) fd = OpenThroughOwnersLink(path, flags);
    if (fd < 0) return -1;
    // Only plain files below 4 GiB are files here; nothing else is emptied.
    struct stat st;
    int error = 0;
    if (fstat(fd, &st) != 0) {
        error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        error = EISDIR;
    } else if (st.st_size > LargestFile) {
        error = EFBIG;
    }
    if (error != 0) {
        close(fd);
        errno = error;
        return -1;
    }
    if (size != nullptr) *size = static_cast<uint32_t>(st.st_size);
    return fd;
}

int HostLinkRefusal(const char* path, OsLinkRule links) {
    struct stat link;
    if (links == OsLinkRule::Follow || lstat(path, &link) != 0 || !S_ISLNK(link.st_mode)) return 0;
    if (links == OsLinkRule::Refuse) return ELOOP;
    struct stat file;
    if (stat(path, &file) != 0) return errno;
    return OwnersAgree(link, file) ? 0 : EACCES;
}

bool IsHostLink(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}
