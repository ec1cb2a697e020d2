/*
 * Keeps files in two maps: one from key to file, the other from handle number to an open file and
 * its write permission. Both share ownership of the same File, so a file erased or replaced by key
 * lives on while a handle holds it. A file with something below it is read through until its first
 * write or truncation, when Hold brings the bytes in; emptying it drops what is below unread. The
 * Mem functions put these operations behind backend function pointers: they turn names into keys
 * and act on the one file system last given to Serve, which must come before any call to them.
 */
#include "memfs/memfs.h"

#include <cerrno>
#include <vector>

namespace memfs {

namespace {

// Shared by all file systems in the process and not reset by Clear, so a number from before a
// Clear finds no handle afterwards.
OsHandle nextHandle = 1;
uint64_t nextFile = 1;

constexpr OsResult BadHandle = OsFailure(EBADF);
constexpr OsResult DiskFull = OsFailure(ENOSPC);

}  // namespace

FileSystem::FileSystem(std::function<uint32_t()> clock, Options rules)
    : options(std::move(rules)), clock_(std::move(clock)) {}

// ---- files by key ----------------------------------------------------------

std::shared_ptr<File> FileSystem::Find(const std::string& key) const {
    auto it = files_.find(key);
    return it == files_.end() ? nullptr : it->second;
}

// The stamp set here is not what Status reports while below is set: that comes from below, and
// Hold later overwrites the stamp with it.
std::shared_ptr<File> FileSystem::NewFile(const std::string& name, std::unique_ptr<Below> below) const {
    auto file = std::make_shared<File>();
    file->id = nextFile++;
    file->name = name;
    file->time = Now();
    file->below = std::move(below);
    return file;
}

std::shared_ptr<File> FileSystem::Make(const std::string& key, const std::string& name) {
    std::shared_ptr<File> file = NewFile(name);
    files_[key] = file;
    return file;
}

void FileSystem::Put(const std::string& key, std::shared_ptr<File> file) { files_[key] = std::move(file); }

bool FileSystem::Erase(const std::string& key) { return files_.erase(key) == 1; }

bool FileSystem::Move(const std::string& from, const std::string& to, const std::string& name) {
    auto it = files_.find(from);
    if (it == files_.end()) return false;
    // Held here because the erase destroys the map's own reference. Erasing before inserting also
    // keeps the file when `from` and `to` are equal. Open handles follow the move, since the File
    // object stays the same.
    std::shared_ptr<File> file = it->second;
    files_.erase(it);
    file->name = name;
    files_[to] = std::move(file);
    return true;
}

void FileSystem::ForEachIn(const std::string& prefix,
                           const std::function<bool(const std::string& leaf, const File& file)>& visit) const {
    // What the visit is handed is gathered first: it may change the files.
    std::vector<std::pair<std::string, std::shared_ptr<File>>> found;
    // The map is sorted, so keys with the prefix lie together and the first one without it ends
    // the scan. With prefix "A\", the key "A\B" gives the leaf "B", while "A\C\D" is passed over
    // because another separator follows the prefix.
    for (auto it = files_.lower_bound(prefix); it != files_.end(); ++it) {
        const std::string& key = it->first;
        if (key.compare(0, prefix.size(), prefix) != 0) break;
        if (key.size() == prefix.size() || key.find(options.separator, prefix.size()) != std::string::npos) continue;
        found.emplace_back(key.substr(prefix.size()), it->second);
    }
    for (const auto& [leaf, file] : found) {
        if (!visit(leaf, *file)) break;
    }
}

void FileSystem::Clear() {
    files_.clear();
    handles_.clear();
}

// ---- open files ------------------------------------------------------------

OsHandle FileSystem::Open(std::shared_ptr<File> file, bool writable) {
    OsHandle h = nextHandle++;
    handles_[h] = {std::move(file), writable};
    return h;
}

// The pointer owns nothing: it is good only while a handle, a key or another holder keeps the
// file.
File* FileSystem::FileOf(OsHandle h) const {
    auto it = handles_.find(h);
    return it == handles_.end() ? nullptr : it->second.file.get();
}

FileSystem::Handle* FileSystem::Writable(OsHandle h) {
    auto it = handles_.find(h);
    return it == handles_.end() || !it->second.writable ? nullptr : &it->second;
}

OsResult FileSystem::ReadAt(OsHandle h, uint32_t offset, void* buffer, uint32_t count, uint32_t* got) {
    *got = 0;
    File* f = FileOf(h);
    if (f == nullptr) return BadHandle;
    if (f->below) return f->below->ReadAt(offset, buffer, count, got);
    // A read past the end succeeds with *got at 0; the test is needed because std::string::copy
    // throws when offset exceeds the size. A read across the end is cut short: 10 bytes held,
    // offset 8 and count 5 give 2.
    if (offset < f->bytes.size()) *got = static_cast<uint32_t>(f->bytes.copy(static_cast<char*>(buffer), count, offset));
    return OsOk;
}

OsResult FileSystem::WriteAt(OsHandle h, uint32_t offset, const void* buffer, uint32_t count) {
    Handle* hd = Writable(h);
    if (hd == nullptr) return BadHandle;
    // Summed in 64 bits, since offset 0xFFFFFFF0 plus count 0x20 would wrap to 0x10 in 32. Tested
    // before Hold, so a refused write leaves the file still read from below.
    if (uint64_t{offset} + count > options.maxFileSize) return DiskFull;
    File& f = *hd->file;
    if (OsResult r = Hold(f); Failed(r)) return r;
    // A gap between the old end and offset is filled with zeros: with 4 bytes held, writing 2 at
    // offset 6 makes 8, of which bytes 4 and 5 are zero.
    if (f.bytes.size() < size_t{offset} + count) f.bytes.resize(size_t{offset} + count, '\0');
    f.bytes.replace(offset, count, static_cast<const char*>(buffer), count);
    f.time = Now();
    return OsOk;
}

OsResult FileSystem::Size(OsHandle h, uint32_t* size) {
    File* f = FileOf(h);
    if (f == nullptr) return BadHandle;
    uint32_t time = 0;
    return Status(*f, *size, time);
}

OsResult FileSystem::Truncate(OsHandle h, uint32_t size) {
    Handle* hd = Writable(h);
    if (hd == nullptr) return BadHandle;
    if (size > options.maxFileSize) return DiskFull;
    File& f = *hd->file;
    // Needed even when the new size is 0: while below is set, reads and Status go there and would
    // not see the change.
    if (OsResult r = Hold(f); Failed(r)) return r;
    f.bytes.resize(size, '\0');
    f.time = Now();
    return OsOk;
}

OsResult FileSystem::Sync(OsHandle h) { return FileOf(h) == nullptr ? BadHandle : OsOk; }

OsResult FileSystem::Close(OsHandle h) { return handles_.erase(h) == 1 ? OsOk : BadHandle; }

OsResult FileSystem::ModifiedTime(OsHandle h, uint32_t* time) {
    File* f = FileOf(h);
    if (f == nullptr) return BadHandle;
    uint32_t size = 0;
    return Status(*f, size, *time);
}

OsResult FileSystem::Hold(File& file) {
    if (!file.below) return OsOk;
    // Loaded into locals first, so a failed Load leaves the file as it was, still backed by below.
    std::string bytes;
    uint32_t time = 0;
    if (OsResult r = file.below->Load(bytes, time); Failed(r)) return r;
    file.bytes = std::move(bytes);
    file.time = time;
    // Detached before the callback, which thus sees a file that already holds its bytes. What was
    // below is destroyed on return, so the callback must not keep a reference to it.
    std::unique_ptr<Below> was = std::move(file.below);
    if (heldFromBelow) heldFromBelow(file, *was);
    return OsOk;
}

OsResult FileSystem::Status(File& file, uint32_t& size, uint32_t& time) {
    if (file.below) return file.below->Status(size, time);
    size = static_cast<uint32_t>(file.bytes.size());
    time = file.time;
    return OsOk;
}

// Unlike Hold, this loads nothing and does not call heldFromBelow. The id and name stay, and
// handles already open on the file see it empty.
void FileSystem::Empty(File& file) {
    file.below.reset();
    file.bytes.clear();
    file.time = Now();
}

// ---- the primitives by name -------------------------------------------------

std::string CaseBlindKey(const uint8_t* name, unsigned len) {
    // Each character is replaced by exactly one, so "dir/a.txt" becomes "DIR\A.TXT" at the same
    // length; MemListDirectory depends on this.
    std::string key(reinterpret_cast<const char*>(name), len);
    for (char& c : key) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == '/') c = '\\';
    }
    return key;
}

std::string CaseBlindKey(const std::string& name) {
    return CaseBlindKey(reinterpret_cast<const uint8_t*>(name.data()), static_cast<unsigned>(name.size()));
}

namespace {

// Not owned: it must outlive its use by the primitives, and Fs dereferences it without a test.
FileSystem* served = nullptr;

FileSystem& Fs() { return *served; }

std::string Text(const Str255& s) { return std::string(reinterpret_cast<const char*>(s.ch), s.len); }
std::string Key(const Str255& name) { return CaseBlindKey(name.ch, name.len); }

bool Refused(const std::string& key) { return Fs().options.refuses && Fs().options.refuses(key); }

constexpr OsResult NoFile = OsMissing(ENOENT);
constexpr OsResult NameTaken = OsFailure(EEXIST);

OsResult MemOpen(const Str255& name, OsOpenMode mode, OsLinkRule, OsHandle* handle) {
    const std::string key = Key(name);
    if (key.empty() || Refused(key)) return NoFile;
    std::shared_ptr<File> file = Fs().Find(key);
    // Comes before the branch that empties an existing file, so a failed exclusive creation leaves
    // that file's contents alone.
    if (CreatesNewFile(mode) && file) return NameTaken;
    if (CreatesFile(mode)) {
        if (file) {
            Fs().Empty(*file);
        } else {
            file = Fs().Make(key, Text(name));
        }
    } else if (!file) {
        return NoFile;
    }
    *handle = Fs().Open(file, mode != OsOpenMode::ReadOnly);
    return OsOk;
}

OsResult MemReadAt(OsHandle h, uint32_t offset, void* buffer, uint32_t count, uint32_t* got) {
    return Fs().ReadAt(h, offset, buffer, count, got);
}
OsResult MemWriteAt(OsHandle h, uint32_t offset, const void* buffer, uint32_t count) {
    return Fs().WriteAt(h, offset, buffer, count);
}
OsResult MemSize(OsHandle h, uint32_t* size) { return Fs().Size(h, size); }
OsResult MemTruncate(OsHandle h, uint32_t size) { return Fs().Truncate(h, size); }
OsResult MemSync(OsHandle h) { return Fs().Sync(h); }
OsResult MemClose(OsHandle h) { return Fs().Close(h); }
OsResult MemModifiedTime(OsHandle h, uint32_t* time) { return Fs().ModifiedTime(h, time); }

OsResult MemPathTime(const Str255& name, uint32_t* time) {
    const std::string key = Key(name);
    std::shared_ptr<File> file = Fs().Find(key);
    if (!file || Refused(key)) return NoFile;
    uint32_t size = 0;
    return Fs().Status(*file, size, *time);
}

// Handles open on the file go on reading and writing it; only the key is gone.
OsResult MemDelete(const Str255& name) { return Fs().Erase(Key(name)) ? OsOk : NoFile; }

// Moves the file `from` to the name `to`; with over, in the place of a
// file there, else only where no file has that name.
OsResult MoveFile(const Str255& from, const Str255& to, bool over) {
    const std::string a = Key(from), b = Key(to);
    if (!Fs().Find(a) || b.empty() || Refused(b)) return NoFile;
    if (!over && Fs().Find(b)) return NameTaken;
    // Names that differ only in case or slashes share a key; with over, that succeeds and the file
    // keeps its old name.
    if (a != b) Fs().Move(a, b, Text(to));
    return OsOk;
}

OsResult MemReplace(const Str255& from, const Str255& to) { return MoveFile(from, to, true); }
OsResult MemRename(const Str255& from, const Str255& to) { return MoveFile(from, to, false); }

bool MemExists(const Str255& name) { return Fs().Find(Key(name)) != nullptr; }

// There are no directories: every one is there, unless it is refused, and
// holds the files whose names lie in it; the current one holds the names
// without a "\".
OsResult MemListDirectory(const Str255& name, bool (*visit)(void*, const Str255&), void* context) {
    std::string prefix = Key(name);
    while (!prefix.empty() && prefix.back() == '\\') prefix.pop_back();
    // Trailing separators are reduced to one, so "dir//" gives "DIR\" and "\" alone gives the
    // empty prefix of the current directory. ForEachIn splits keys at options.separator, which
    // must therefore be "\" here.
    if (!prefix.empty()) prefix += '\\';
    if (!prefix.empty() && Refused(prefix)) return NoFile;
    const bool keys = Fs().options.listsKeys;
    // The leaf's length picks the end of the name: "Dir/a.txt" under "DIR\A.TXT" has the leaf
    // "A.TXT", so its last 5 characters, "a.txt", are shown. A file added by Put needs a name as
    // long as its key for this to hold.
    Fs().ForEachIn(prefix, [&](const std::string& leaf, const File& file) {
        // A name has the length of its key.
        const std::string shown = keys ? leaf : file.name.substr(file.name.size() - leaf.size());
        Str255 entry;
        // The length is cut to one byte, so a leaf must not exceed 255 characters. Names that came
        // in through a Str255 fit.
        entry.len = static_cast<uint8_t>(shown.size());
        shown.copy(reinterpret_cast<char*>(entry.ch), shown.size());
        return visit(context, entry);
    });
    return OsOk;
}

OsResult MemReadLink(const Str255&, Str255*) { return OsMissing(0); }

}  // namespace

void Serve(FileSystem* fs) { served = fs; }

OsBackend FilePrimitives() {
    // Value-initialized, so the members not set below are null. The functions look up the served
    // file system at each call, so a later Serve also redirects a backend already made.
    OsBackend b{};
    b.Open = MemOpen;
    b.ReadAt = MemReadAt;
    b.WriteAt = MemWriteAt;
    b.Size = MemSize;
    b.Truncate = MemTruncate;
    b.Sync = MemSync;
    b.Close = MemClose;
    b.ModifiedTime = MemModifiedTime;
    b.PathTime = MemPathTime;
    b.Delete = MemDelete;
    b.Rename = MemRename;
    b.Replace = MemReplace;
    b.replacedFileStaysReadable = false;
    b.Exists = MemExists;
    b.ListDirectory = MemListDirectory;
    b.ReadLink = MemReadLink;
    return b;
}

}  // namespace memfs
