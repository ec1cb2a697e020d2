#include "support/memory_os.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "support/test_os.h"

namespace grimtok_test {

MemoryOs* MemoryOs::current = nullptr;

namespace {

MemoryOs& M() { return *MemoryOs::current; }

MemoryOs::Handle* Find(OsHandle h) {
    auto it = M().handles_.find(h);
    return it == M().handles_.end() ? nullptr : &it->second;
}

OsResult MemOpen(const Str255& name, OsOpenMode mode, OsLinkRule links, OsHandle* handle) {
    std::string key = MemoryOs::Key(name.ch, name.len);
    if (key.empty()) return OsMissing(ENOENT);
    auto it = M().files_.find(key);
    std::shared_ptr<MemoryOs::File> file;
    if (it != M().files_.end()) file = it->second;
    switch (mode) {
        case OsOpenMode::ReadOnly:
        case OsOpenMode::ReadWrite:
            if (!file) return OsMissing(ENOENT);
            break;
        case OsOpenMode::CreateNew:
        case OsOpenMode::CreatePrivate:
            if (file) return OsFailure(EEXIST);
            [[fallthrough]];
        case OsOpenMode::CreateTruncate:
            if (!file) {
                file = std::make_shared<MemoryOs::File>();
                M().files_[key] = file;
            }
            file->bytes.clear();
            file->time = M().PackedNow();
            break;
    }
    OsHandle h = M().nextHandle_++;
    M().handles_[h] = {file, mode != OsOpenMode::ReadOnly};
    *handle = h;
    return OsOk;
}

OsResult MemReadAt(OsHandle h, uint32_t offset, void* buffer, uint32_t count, uint32_t* got) {
    *got = 0;
    MemoryOs::Handle* hd = Find(h);
    if (hd == nullptr) return OsFailure(EBADF);
    const std::string& bytes = hd->file->bytes;
    if (offset >= bytes.size()) return OsOk;
    size_t n = bytes.size() - offset < count ? bytes.size() - offset : count;
    bytes.copy(static_cast<char*>(buffer), n, offset);
    *got = static_cast<uint32_t>(n);
    return OsOk;
}

OsResult MemWriteAt(OsHandle h, uint32_t offset, const void* buffer, uint32_t count) {
    MemoryOs::Handle* hd = Find(h);
    if (hd == nullptr || !hd->writable) return OsFailure(EBADF);
    if (static_cast<uint64_t>(offset) + count > MemoryOs::MaxFileSize) return OsFailure(ENOSPC);
    std::string& bytes = hd->file->bytes;
    if (bytes.size() < offset + count) bytes.resize(offset + count, '\0');
    bytes.replace(offset, count, static_cast<const char*>(buffer), count);
    hd->file->time = M().PackedNow();
    return OsOk;
}

OsResult MemSize(OsHandle h, uint32_t* size) {
    MemoryOs::Handle* hd = Find(h);
    if (hd == nullptr) return OsFailure(EBADF);
    *size = static_cast<uint32_t>(hd->file->bytes.size());
    return OsOk;
}

OsResult MemTruncate(OsHandle h, uint32_t size) {
    MemoryOs::Handle* hd = Find(h);
    if (hd == nullptr || !hd->writable) return OsFailure(EBADF);
    if (size > MemoryOs::MaxFileSize) return OsFailure(ENOSPC);
    hd->file->bytes.resize(size, '\0');
    hd->file->time = M().PackedNow();
    return OsOk;
}

OsResult MemSync(OsHandle h) { return Find(h) == nullptr ? OsFailure(EBADF) : OsOk; }

OsResult MemClose(OsHandle h) { return M().handles_.erase(h) == 1 ? OsOk : OsFailure(EBADF); }

OsResult MemModifiedTime(OsHandle h, uint32_t* packed) {
    MemoryOs::Handle* hd = Find(h);
    if (hd == nullptr) return OsFailure(EBADF);
    *packed = hd->file->time;
    return OsOk;
}

OsResult MemPathTime(const Str255& name, uint32_t* packed) {
    auto it = M().files_.find(MemoryOs::Key(name.ch, name.len));
    if (it == M().files_.end()) return OsMissing(ENOENT);
    *packed = it->second->time;
    return OsOk;
}

OsResult MemDelete(const Str255& name) {
    return M().files_.erase(MemoryOs::Key(name.ch, name.len)) == 1 ? OsOk : OsMissing(ENOENT);
}

// Moves the file `from` to the name `to`, replacing an existing `to`.
OsResult Move(const Str255& from, const Str255& to) {
    std::string a = MemoryOs::Key(from.ch, from.len), b = MemoryOs::Key(to.ch, to.len);
    auto it = M().files_.find(a);
    if (it == M().files_.end() || b.empty()) return OsMissing(ENOENT);
    if (a == b) return OsOk;
    std::shared_ptr<MemoryOs::File> file = it->second;
    M().files_.erase(it);
    M().files_[b] = file;
    return OsOk;
}

OsResult MemReplace(const Str255& from, const Str255& to) { return Move(from, to); }

OsResult MemRename(const Str255& from, const Str255& to) {
    if (M().files_.count(MemoryOs::Key(to.ch, to.len)) != 0) return OsFailure(EEXIST);
    return Move(from, to);
}

// The lock is a file like any other; another process holds it while the
// test says so.
OsResult MemLock(const Str255& name, OsHandle* handle) {
    if (M().lockHeldElsewhere) return {OsStatus::InUse, 0};
    std::shared_ptr<MemoryOs::File>& file = M().files_[MemoryOs::Key(name.ch, name.len)];
    if (!file) {
        file = std::make_shared<MemoryOs::File>();
        file->time = M().PackedNow();
    }
    *handle = M().nextHandle_++;
    M().handles_[*handle] = {file, true};
    return OsOk;
}

bool MemExists(const Str255& name) { return M().files_.count(MemoryOs::Key(name.ch, name.len)) != 0; }

// The files whose names lie in the directory: there are no directories,
// so every directory is there, the current one holding the names without
// a "\".
OsResult MemListDirectory(const Str255& name, bool (*visit)(void*, const Str255&), void* context) {
    std::string prefix = MemoryOs::Key(name.ch, name.len);
    while (!prefix.empty() && prefix.back() == '\\') prefix.pop_back();
    if (!prefix.empty()) prefix += '\\';
    std::vector<std::string> leaves;
    for (const auto& [key, file] : M().files_) {
        if (key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0 &&
            key.find('\\', prefix.size()) == std::string::npos) {
            leaves.push_back(key.substr(prefix.size()));
        }
    }
    for (const std::string& leaf : leaves) {
        Str255 entry;
        entry.len = static_cast<uint8_t>(leaf.size());
        leaf.copy(reinterpret_cast<char*>(entry.ch), leaf.size());
        if (!visit(context, entry)) break;
    }
    return OsOk;
}
// Files in memory are never links.
OsResult MemReadLink(const Str255&, Str255*) { return OsMissing(ENOENT); }

void MemLocalTime(OsDateTime* now) { *now = M().now; }

// Sleeping moves the still clock on, so code that waits for the next tenth
// of a second sees it come.
void MemSleep(uint32_t milliseconds) { AdvanceClock(M().now, milliseconds); }

void MemConsoleWrite(const void* buffer, uint32_t count) {
    M().console.append(static_cast<const char*>(buffer), count);
}

void MemExit(int32_t status) {
    fprintf(stderr, "the code under test ended the process with status %d\n", status);
    abort();
}

}  // namespace

MemoryOs::MemoryOs() {
    OsBackend& t = layer_.table;
    t.Open = MemOpen;
    t.ReadAt = MemReadAt;
    t.WriteAt = MemWriteAt;
    t.Size = MemSize;
    t.Truncate = MemTruncate;
    t.Sync = MemSync;
    t.Close = MemClose;
    t.ModifiedTime = MemModifiedTime;
    t.PathTime = MemPathTime;
    t.Delete = MemDelete;
    t.Replace = MemReplace;
    t.replacedFileStaysReadable = false;
    t.Exists = MemExists;
    t.ListDirectory = MemListDirectory;
    t.ReadLink = MemReadLink;
    t.LocalTime = MemLocalTime;
    t.Sleep = MemSleep;
    t.ConsoleWrite = MemConsoleWrite;
    t.Exit = MemExit;
    t.Rename = MemRename;
    t.Lock = MemLock;
    current = this;
}

MemoryOs::~MemoryOs() { current = nullptr; }

void MemoryOs::Reset() {
    files_.clear();
    handles_.clear();
    console.clear();
    now = start;
}

std::string MemoryOs::Key(const uint8_t* name, unsigned len) {
    std::string key(reinterpret_cast<const char*>(name), len);
    for (char& c : key) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == '/') c = '\\';
    }
    return key;
}

std::string MemoryOs::Key(const std::string& name) {
    return Key(reinterpret_cast<const uint8_t*>(name.data()), static_cast<unsigned>(name.size()));
}

uint32_t MemoryOs::PackedNow() const {
    uint32_t date = static_cast<uint32_t>((now.year - 1980) * 512 + now.month * 32 + now.day);
    uint32_t clock = static_cast<uint32_t>(now.hour * 2048 + now.minute * 32 + now.second / 2);
    return date << 16 | clock;
}

void MemoryOs::WriteFile(const std::string& name, const std::string& bytes) {
    auto file = std::make_shared<File>();
    file->bytes = bytes;
    file->time = PackedNow();
    files_[Key(name)] = file;
}

bool MemoryOs::HasFile(const std::string& name) const { return files_.count(Key(name)) != 0; }

std::string MemoryOs::ReadFile(const std::string& name) const {
    auto it = files_.find(Key(name));
    return it == files_.end() ? std::string() : it->second->bytes;
}

void MemoryOs::SetFileTime(const std::string& name, uint32_t packed) {
    auto it = files_.find(Key(name));
    if (it != files_.end()) it->second->time = packed;
}

std::vector<std::string> MemoryOs::FileNames() const {
    std::vector<std::string> names;
    for (const auto& [name, file] : files_) names.push_back(name);
    return names;
}

}  // namespace grimtok_test
