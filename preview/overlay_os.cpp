#include "preview/overlay_os.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "platform/posix/host_names.h"
#include "platform/posix/host_open.h"
#include "platform/posix/host_times.h"

namespace preview {

// The backend's functions take no object, so this pointer is how they reach their state. One
// instance may live at a time: the destructor sets it to nullptr, not back to an earlier instance.
OverlayOs* OverlayOs::current = nullptr;

namespace {

OverlayOs& O() { return *OverlayOs::current; }

// The failure that errno tells of, as the host backend reads it.
OsResult Failure() {
    if (errno == ENOENT || errno == ENOTDIR) return OsMissing(errno);
    return OsFailure(errno != 0 ? errno : EIO);
}

OsResult Failure(int error) {
    errno = error;
    return Failure();
}

// Opens for reading without changing the file's access time where the
// system lets this process do so.
int OpenQuietly(const char* path, int flags) {
    int fd = open(path, flags | O_RDONLY | O_CLOEXEC | O_NOATIME);
    // O_NOATIME is refused with EPERM on a file this process does not own, unless it is
    // privileged. The second try then accepts that the access time may move.
    if (fd < 0 && errno == EPERM) fd = open(path, flags | O_RDONLY | O_CLOEXEC);
    return fd;
}

// The same for a real file of the node, which is opened as the run opens
// its files: never waiting, a regular file below 4 GiB, a link taken as
// links says.
int OpenFileQuietly(const char* path, OsLinkRule links) {
    int fd = OpenHostFile(path, O_RDONLY | O_NOATIME, 0, links);
    if (fd < 0 && errno == EPERM) fd = OpenHostFile(path, O_RDONLY, 0, links);
    return fd;
}

// "/a/b" gives "/a", and "/a" gives "/", not an empty string.
std::string ParentOf(const std::string& key) {
    size_t slash = key.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : key.substr(0, slash);
}

// Without a slash, npos + 1 wraps to 0 and the whole text is the leaf. A text ending in a slash
// gives an empty leaf, which KeyOf tests for.
std::string LeafOf(const std::string& key) { return key.substr(key.rfind('/') + 1); }

// The directory a host path lies in, as the path names it.
std::string DirectoryOf(const std::string& hostPath) {
    // "a.txt" gives ".", "/a.txt" gives "/", and "sub/a.txt" gives "sub".
    size_t slash = hostPath.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : hostPath.substr(0, slash);
}

// Creating, erasing or moving a file needs a directory this process may
// write in.
OsResult DirectoryWritable(const std::string& hostPath) {
    std::string dir = DirectoryOf(hostPath);
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) return Failure();
    if (!S_ISDIR(st.st_mode)) return OsMissing(ENOTDIR);
    return access(dir.c_str(), W_OK | X_OK) == 0 ? OsOk : Failure();
}

// A real file of the node, read until the run changes it.
class RealFile : public memfs::Below {
  public:
    RealFile(int fd, std::string sharedKey) : key(std::move(sharedKey)), fd_(fd) {}
    ~RealFile() override { close(fd_); }
    RealFile(const RealFile&) = delete;
    RealFile& operator=(const RealFile&) = delete;

    OsResult ReadAt(uint32_t offset, void* buffer, uint32_t count, uint32_t* got) override {
        uint32_t done = 0;
        while (done < count) {
            ssize_t n = pread(fd_, static_cast<char*>(buffer) + done, count - done, static_cast<off_t>(offset) + done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                *got = done;
                return Failure();
            }
            if (n == 0) break;
            done += static_cast<uint32_t>(n);
        }
        *got = done;
        return OsOk;
    }

    OsResult Status(uint32_t& size, uint32_t& time) override {
        struct stat st;
        if (fstat(fd_, &st) != 0) return Failure();
        if (st.st_size > 0xFFFFFFFFll) return OsFailure(EFBIG);  // grown past what 32-bit offsets reach
        size = static_cast<uint32_t>(st.st_size);
        time = PackedLocalTime(st.st_mtime);
        return OsOk;
    }

    OsResult Load(std::string& bytes, uint32_t& time) override {
        struct stat st;
        if (fstat(fd_, &st) != 0) return Failure();
        bytes.assign(static_cast<size_t>(st.st_size), '\0');
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return Failure();
            if (n == 0) break;
            done += static_cast<size_t>(n);
        }
        bytes.resize(done);
        time = PackedLocalTime(st.st_mtime);
        return OsOk;
    }

    std::string key;  // the key it is shared under while only read; "" once it no longer is

  private:
    int fd_;
};

// ---- the directories of the view, for the host's name resolution ---------

bool ViewExists(const char* path) {
    // Links are not followed, so a link whose target is gone still counts as an existing name.
    return O().Look(O().KeyOf(path), path, false) != OverlayOs::Kind::None;
}

bool ViewFindCaseless(const char* dir, const char* component, char* out, size_t room) {
    return O().FindInDirectory(dir, component, out, room);
}

constexpr HostDirectories ViewDirectories = {ViewExists, ViewFindCaseless};

// ---- the primitives ---------------------------------------------------------

OsResult OverlayOpen(const Str255& name, OsOpenMode mode, OsLinkRule links, OsHandle* handle) {
    OverlayOs& o = O();
    std::string path = o.Resolve(name);
    if (path.empty()) return OsMissing(ENOENT);
    std::string key = o.KeyOf(path);
    bool untouched = !o.Touched(key);
    // A link of the real node is taken as the run's opening would take it.
    if (untouched) {
        if (int refused = HostLinkRefusal(path.c_str(), links); refused != 0) return Failure(refused);
    }
    if (CreatesNewFile(mode) && o.Look(key, path, false) != OverlayOs::Kind::None) return OsFailure(EEXIST);
    OverlayOs::Kind kind = o.Look(key, path, true);
    if (kind == OverlayOs::Kind::Directory || kind == OverlayOs::Kind::Other) return OsFailure(EISDIR);
    std::shared_ptr<Inode> inode;
    const bool creating = CreatesFile(mode);
    if (kind == OverlayOs::Kind::None) {
        if (!creating) return OsMissing(ENOENT);
        if (OsResult r = DirectoryWritable(path); Failed(r)) return r;
        inode = o.files_.NewFile(key);
        o.Put(key, inode);
    } else {
        if (OsResult r = o.FileAt(key, path, inode); Failed(r)) return r;
        if (mode != OsOpenMode::ReadOnly && untouched && access(path.c_str(), W_OK) != 0) return Failure();
    }
    if (creating) {
        if (OsResult r = o.files_.Hold(*inode); Failed(r)) return r;
        o.files_.Empty(*inode);
        o.createdSeq_[inode->id] = o.Record({TimelineEvent::Create, 0, inode->id, 0, 0, key, {}});
    }
    *handle = o.files_.Open(inode, mode != OsOpenMode::ReadOnly);
    return OsOk;
}

OsResult OverlayReadAt(OsHandle h, uint32_t offset, void* buffer, uint32_t count, uint32_t* got) {
    return O().files_.ReadAt(h, offset, buffer, count, got);
}

OsResult OverlayWriteAt(OsHandle h, uint32_t offset, const void* buffer, uint32_t count) {
    OverlayOs& o = O();
    if (OsResult r = o.files_.WriteAt(h, offset, buffer, count); Failed(r)) return r;
    o.Record({TimelineEvent::Write, 0, o.files_.FileOf(h)->id, offset, count, {}, {}});
    return OsOk;
}

OsResult OverlaySize(OsHandle h, uint32_t* size) { return O().files_.Size(h, size); }

OsResult OverlayTruncate(OsHandle h, uint32_t size) { return O().files_.Truncate(h, size); }

OsResult OverlaySync(OsHandle h) { return O().files_.Sync(h); }

OsResult OverlayClose(OsHandle h) { return O().files_.Close(h); }

OsResult OverlayModifiedTime(OsHandle h, uint32_t* packed) { return O().files_.ModifiedTime(h, packed); }

// The time of a plain file by its name: held here, or the real file's.
OsResult OverlayPathTime(const Str255& name, uint32_t* packed) {
    OverlayOs& o = O();
    std::string path = o.Resolve(name);
    if (path.empty()) return OsMissing(ENOENT);
    std::string key = o.KeyOf(path);
    OverlayOs::Kind kind = o.Look(key, path, true);
    if (kind == OverlayOs::Kind::None) return OsMissing(ENOENT);
    if (kind != OverlayOs::Kind::File) return OsFailure(EISDIR);
    if (std::shared_ptr<Inode> f = o.files_.Find(key)) {
        *packed = f->time;  // a file of the view is held
        return OsOk;
    }
    // Looked at, not opened, as the run looks at it.
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return Failure();
    *packed = PackedLocalTime(st.st_mtime);
    return OsOk;
}

OsResult OverlayDelete(const Str255& name) {
    OverlayOs& o = O();
    std::string path = o.Resolve(name);
    if (path.empty()) return OsMissing(ENOENT);
    std::string key = o.KeyOf(path);
    OverlayOs::Kind kind = o.Look(key, path, false);
    if (kind == OverlayOs::Kind::None) return OsMissing(ENOENT);
    if (kind == OverlayOs::Kind::Directory) return OsFailure(EISDIR);
    if (OsResult r = DirectoryWritable(path); Failed(r)) return r;
    o.Record({TimelineEvent::Delete, 0, 0, 0, 0, key, {}});
    o.Drop(key, path);
    return OsOk;
}

// Moves the file `from` to the name `to`; with over, in the place of an
// existing `to`, else only where no entry has that name.
OsResult Move(const Str255& from, const Str255& to, bool over) {
    OverlayOs& o = O();
    std::string a = o.Resolve(from), b = o.Resolve(to);
    if (a.empty() || b.empty()) return OsMissing(ENOENT);
    std::string ka = o.KeyOf(a), kb = o.KeyOf(b);
    OverlayOs::Kind source = o.Look(ka, a, false);
    if (source == OverlayOs::Kind::None) return OsMissing(ENOENT);
    OverlayOs::Kind target = o.Look(kb, b, false);
    if (!over && target != OverlayOs::Kind::None) return OsFailure(EEXIST);
    if (source == OverlayOs::Kind::Directory || target == OverlayOs::Kind::Directory) return OsFailure(EISDIR);
    if (OsResult r = DirectoryWritable(a); Failed(r)) return r;
    if (OsResult r = DirectoryWritable(b); Failed(r)) return r;
    if (ka == kb) return OsOk;
    std::shared_ptr<Inode> inode;
    if (OsResult r = o.FileAt(ka, a, inode); Failed(r)) return r;
    if (OsResult r = o.files_.Hold(*inode); Failed(r)) return r;
    o.Drop(ka, a);
    o.Uncache(kb);
    o.Put(kb, inode);
    o.Record({over ? TimelineEvent::Replace : TimelineEvent::Rename, 0, inode->id, 0, 0, kb, ka});
    return OsOk;
}

OsResult OverlayReplace(const Str255& from, const Str255& to) { return Move(from, to, true); }

OsResult OverlayRename(const Str255& from, const Str255& to) { return Move(from, to, false); }

// The run's lock is granted without a file: the preview is the only run it
// knows of, and it makes no file.
constexpr OsHandle LockHandle = -2;
OsResult OverlayLock(const Str255&, OsHandle* handle) {
    *handle = LockHandle;
    return OsOk;
}

bool OverlayExists(const Str255& name) {
    std::string path = O().Resolve(name);
    return !path.empty() && O().Look(O().KeyOf(path), path, false) != OverlayOs::Kind::None;
}

// The entries of a directory in the view: the real ones less those the run
// erased, and those it made.
OsResult OverlayListDirectory(const Str255& name, bool (*visit)(void*, const Str255&), void* context) {
    OverlayOs& o = O();
    std::string path = o.Resolve(name);
    if (path.empty()) path = ".";
    const std::string dirKey = o.KeyOf(path + "/.");
    auto keyOf = [&](const std::string& leaf) { return dirKey + (dirKey == "/" ? "" : "/") + leaf; };
    int fd = OpenQuietly(path.c_str(), O_DIRECTORY);
    if (fd < 0) return Failure();
    DIR* d = fdopendir(fd);
    if (d == nullptr) {
        OsResult r = Failure();
        close(fd);
        return r;
    }
    std::set<std::string> leaves;
    while (struct dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (o.erased_.count(keyOf(e->d_name)) == 0) leaves.insert(e->d_name);
    }
    closedir(d);
    o.files_.ForEachIn(OverlayOs::InDirectory(dirKey), [&](const std::string& leaf, const Inode&) {
        leaves.insert(leaf);
        return true;
    });
    for (const std::string& leaf : leaves) {
        if (leaf.size() > 255) continue;
        Str255 entry;
        entry.len = static_cast<uint8_t>(leaf.size());
        std::memcpy(entry.ch, leaf.data(), leaf.size());
        if (!visit(context, entry)) break;
    }
    return OsOk;
}

// A link of the real node, unless the run has put a file there or erased
// it; read as the host backend reads it.
OsResult OverlayReadLink(const Str255& name, Str255* target) {
    std::string path = O().Resolve(name);
    if (path.empty() || O().Touched(O().KeyOf(path))) return OsMissing(ENOENT);
    if (target == nullptr) return IsHostLink(path.c_str()) ? OsOk : OsMissing(0);
    char text[4096];
    ssize_t n = readlink(path.c_str(), text, sizeof text - 1);
    if (n < 0) return errno == EINVAL || errno == ENOENT || errno == ENOTDIR ? OsMissing(errno) : Failure();
    std::string link(text, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    std::string full = link[0] == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
    if (full.size() > 255) return OsFailure(ENAMETOOLONG);
    std::memcpy(target->ch, full.data(), full.size());
    target->len = static_cast<uint8_t>(full.size());
    return OsOk;
}

void OverlayLocalTime(OsDateTime* now) { *now = O().Now(); }

// Sleeping moves the still clock on: a run that waits for the next tenth
// of a second sees it come at once.
void OverlaySleep(uint32_t milliseconds) { O().sleptNs_ += static_cast<uint64_t>(milliseconds) * 1000000u; }

void OverlayConsoleWrite(const void* buffer, uint32_t count) {
    OverlayOs& o = O();
    // Taken before the append, so the event points at the first byte of this piece within the
    // whole console text.
    uint32_t at = static_cast<uint32_t>(o.console_.size());
    o.console_.append(static_cast<const char*>(buffer), count);
    o.Record({TimelineEvent::Console, 0, 0, at, count, {}, {}});
}

// A preview runs the run without its end: the end of the process is never
// asked for.
[[noreturn]] void OverlayExit(int32_t status) {
    std::fprintf(stderr, "grimtok-report: the run asked to end the process (status %d)\n", static_cast<int>(status));
    std::abort();
}

constexpr OsBackend OverlayBackend = {
    .Open = OverlayOpen,
    .ReadAt = OverlayReadAt,
    .WriteAt = OverlayWriteAt,
    .Size = OverlaySize,
    .Truncate = OverlayTruncate,
    .Sync = OverlaySync,
    .Close = OverlayClose,
    .ModifiedTime = OverlayModifiedTime,
    .PathTime = OverlayPathTime,
    .Delete = OverlayDelete,
    .Rename = OverlayRename,
    .Replace = OverlayReplace,
    .replacedFileStaysReadable = true,
    .Exists = OverlayExists,
    .ListDirectory = OverlayListDirectory,
    .ReadLink = OverlayReadLink,
    .Lock = OverlayLock,
    .LocalTime = OverlayLocalTime,
    .Sleep = OverlaySleep,
    .ConsoleWrite = OverlayConsoleWrite,
    .Exit = OverlayExit,
};

}  // namespace

OverlayOs::OverlayOs(const timespec& start)
    : start_(start),
      files_([this] { return PackedNow(); },
             {.maxFileSize = UINT64_MAX, .separator = '/', .listsKeys = false, .refuses = nullptr}),
      previous_(Os) {
    files_.heldFromBelow = [this](Inode& inode, memfs::Below& was) { Joined(inode, was); };
    char here[PATH_MAX];
    cwd_ = getcwd(here, sizeof here) != nullptr ? here : ".";
    current = this;
    nodeKey_ = KeyOf(".");
    Os = &OverlayBackend;
}

OverlayOs::~OverlayOs() {
    // The table goes out before current is cleared, so a call through Os does not meet a null
    // state.
    Os = previous_;
    current = nullptr;
}

// ---- names ------------------------------------------------------------------

std::string OverlayOs::Resolve(const Str255& name) const {
    // The program's string carries a length and no terminator; 256 bytes hold the longest one,
    // 255, and the closing zero.
    char given[256];
    std::memcpy(given, name.ch, name.len);
    given[name.len] = '\0';
    char out[HostPathRoom];
    ResolveHostNameIn(ViewDirectories, given, out);
    return out;
}

std::string OverlayOs::HostPath(const std::string& programName) const {
    Str255 name;
    // The length has to fit in one byte, so a name of 300 characters is cut to its first 255.
    name.len = static_cast<uint8_t>(std::min<size_t>(programName.size(), 255));
    std::memcpy(name.ch, programName.data(), name.len);
    return Resolve(name);
}

// A key is the absolute path with its directory resolved (links, "." and
// ".."), so that every name of one file gives one key.  Directories are
// never made or erased by a run: the real ones are the view's.
std::string OverlayOs::KeyOf(const std::string& hostPath) const {
    std::string path = !hostPath.empty() && hostPath[0] == '/' ? hostPath : cwd_ + "/" + hostPath;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    auto directoryKey = [this](const std::string& dir) {
        // Results are kept for the life of the object, which holds good because the run does not
        // change directories. Where realpath fails, the path is only tidied as text: "/a/x/../b"
        // becomes "/a/b".
        auto it = directoryKeys_.find(dir);
        if (it != directoryKeys_.end()) return it->second;
        char real[PATH_MAX];
        std::string key = realpath(dir.c_str(), real) != nullptr
                              ? std::string(real)
                              : std::filesystem::path(dir).lexically_normal().string();
        directoryKeys_[dir] = key;
        return key;
    };
    std::string leaf = LeafOf(path);
    // Such a path names a directory, so it is resolved whole.
    if (leaf.empty() || leaf == "." || leaf == "..") return directoryKey(path);
    // Only the parent is resolved, so a link to a file keeps a key of its own. With "/n" as
    // working directory and "sub" a plain directory in it, "sub/../a.txt" gives "/n/a.txt".
    std::string dir = directoryKey(ParentOf(path));
    return dir == "/" ? "/" + leaf : dir + "/" + leaf;
}

std::string OverlayOs::Shown(const std::string& key) const {
    // The slash test keeps a neighbour with the same beginning whole: for node "/n", "/n/a" is
    // shown as "a" but "/nb/a" stays as it is.
    if (key.size() > nodeKey_.size() && key.compare(0, nodeKey_.size(), nodeKey_) == 0 &&
        key[nodeKey_.size()] == '/') {
        return key.substr(nodeKey_.size() + 1);
    }
    return key;
}

bool OverlayOs::FindInDirectory(const char* dir, const char* component, char* out, size_t room) const {
    std::string hostDir = dir[0] != '\0' ? dir : ".";
    std::string dirKey = KeyOf(hostDir + "/.");
    int fd = OpenQuietly(hostDir.c_str(), O_DIRECTORY);
    if (fd >= 0) {
        DIR* d = fdopendir(fd);
        if (d == nullptr) close(fd);
        bool found = false;
        while (d != nullptr && !found) {
            struct dirent* e = readdir(d);
            if (e == nullptr) break;
            if (strcasecmp(e->d_name, component) != 0 || std::strlen(e->d_name) >= room) continue;
            if (erased_.count(InDirectory(dirKey) + e->d_name) != 0) continue;
            std::strcpy(out, e->d_name);
            found = true;
        }
        if (d != nullptr) closedir(d);
        if (found) return true;
    }
    bool found = false;
    files_.ForEachIn(InDirectory(dirKey), [&](const std::string& leaf, const Inode&) {
        if (strcasecmp(leaf.c_str(), component) != 0 || leaf.size() >= room) return true;
        std::strcpy(out, leaf.c_str());
        found = true;
        return false;
    });
    return found;
}

// ---- the view -----------------------------------------------------------------

OverlayOs::Kind OverlayOs::Look(const std::string& key, const std::string& hostPath, bool followLinks) const {
    if (files_.Find(key)) return Kind::File;
    if (erased_.count(key) != 0) return Kind::None;
    struct stat st;
    if ((followLinks ? stat(hostPath.c_str(), &st) : lstat(hostPath.c_str(), &st)) != 0) return Kind::None;
    if (S_ISREG(st.st_mode)) return Kind::File;
    return S_ISDIR(st.st_mode) ? Kind::Directory : Kind::Other;
}

OsResult OverlayOs::FileAt(const std::string& key, const std::string& hostPath, std::shared_ptr<Inode>& inode) {
    if ((inode = files_.Find(key))) return OsOk;
    if (erased_.count(key) != 0) return OsMissing(ENOENT);
    auto shared = reading_.find(key);
    if (shared != reading_.end()) {
        if ((inode = shared->second.lock())) return OsOk;
        reading_.erase(shared);
    }
    // The link rule was the opening's to apply: here the file is only read.
    int fd = OpenFileQuietly(hostPath.c_str(), OsLinkRule::Follow);
    if (fd < 0) return Failure();
    inode = files_.NewFile(key, std::make_unique<RealFile>(fd, key));
    reading_[key] = inode;
    return OsOk;
}

void OverlayOs::Joined(Inode&, memfs::Below& was) {
    const std::string key = static_cast<RealFile&>(was).key;
    if (key.empty()) return;
    std::shared_ptr<Inode> self = reading_[key].lock();
    Uncache(key);
    Put(key, self);
}

void OverlayOs::Put(const std::string& key, std::shared_ptr<Inode> inode) {
    erased_.erase(key);
    files_.Put(key, std::move(inode));
}

// The file at key goes: a real file there is hidden, a made one forgotten.
void OverlayOs::Drop(const std::string& key, const std::string& hostPath) {
    Uncache(key);
    files_.Erase(key);
    struct stat st;
    if (lstat(hostPath.c_str(), &st) == 0) {
        erased_.insert(key);
    } else {
        erased_.erase(key);
    }
}

// A real file being read stops standing for its name: what is written to it
// afterwards stays with it and out of the view.
void OverlayOs::Uncache(const std::string& key) {
    auto it = reading_.find(key);
    if (it == reading_.end()) return;
    std::shared_ptr<Inode> inode = it->second.lock();
    if (inode && inode->below) static_cast<RealFile&>(*inode->below).key.clear();
    reading_.erase(it);
}

std::shared_ptr<Inode> OverlayOs::Changed(const std::string& key, bool& real, bool& erased) const {
    struct stat st;
    real = lstat(key.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    erased = erased_.count(key) != 0;
    return files_.Find(key);
}

bool OverlayOs::ReadReal(const std::string& key, OsLinkRule links, std::string& bytes) {
    int fd = OpenFileQuietly(key.c_str(), links);
    if (fd < 0) return false;
    bytes.clear();
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

std::vector<std::string> OverlayOs::ChangedKeys() const {
    std::set<std::string> keys = erased_;
    for (const auto& [key, file] : files_.Files()) keys.insert(key);
    return {keys.begin(), keys.end()};
}

uint64_t OverlayOs::CreatedSeq(const Inode& file) const {
    auto it = createdSeq_.find(file.id);
    return it == createdSeq_.end() ? 0 : it->second;
}

// ---- the clock and the timeline ------------------------------------------------

uint64_t OverlayOs::Record(TimelineEvent e) {
    // Numbers start at 1, replacing the 0 the callers pass, so 0 in createdSeq or erasedSeq means
    // no such event.
    e.seq = ++seq_;
    timeline_.push_back(std::move(e));
    return seq_;
}

static timespec Moment(const timespec& start, uint64_t sleptNs) {
    // Both parts are added in nanoseconds and the whole seconds carried over: a start of 10 s and
    // 900,000,000 ns with 250 ms slept gives 1,150,000,000, so 11 s and 150,000,000 ns.
    uint64_t ns = static_cast<uint64_t>(start.tv_nsec) + sleptNs;
    timespec t;
    t.tv_sec = start.tv_sec + static_cast<time_t>(ns / 1000000000u);
    t.tv_nsec = static_cast<long>(ns % 1000000000u);
    return t;
}

OsDateTime OverlayOs::Now() const {
    timespec t = Moment(start_, sleptNs_);
    struct tm tm;
    localtime_r(&t.tv_sec, &tm);
    OsDateTime now;
    now.year = tm.tm_year + 1900;
    now.month = tm.tm_mon + 1;
    now.day = tm.tm_mday;
    now.dayOfWeek = tm.tm_wday;
    now.hour = tm.tm_hour;
    now.minute = tm.tm_min;
    // The C library allows 60 for a leap second; it is shown as 59.
    now.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
    // 150,000,000 ns gives 15 hundredths; the rest is dropped.
    now.hundredths = static_cast<int32_t>(t.tv_nsec / 10000000);
    return now;
}

// Built from the same moment as Now, so file times agree with the clock the run reads.
uint32_t OverlayOs::PackedNow() const { return PackedLocalTime(Moment(start_, sleptNs_).tv_sec); }

}  // namespace preview
