/*
 * Serves the program's file, clock, console and exit calls from memory. The file primitives come
 * from memfs and work on the file system handed to memfs::Serve, while the functions here reach
 * the instance through MemoryOs::current. Both are single pointers, so one MemoryOs can be in use
 * at a time.
 */
#include "support/memory_os.h"

#include <cstdio>
#include <cstdlib>

#include "support/test_os.h"

namespace grimtok_test {

MemoryOs* MemoryOs::current = nullptr;

namespace {

MemoryOs& M() { return *MemoryOs::current; }

// The lock is a file like any other; another process holds it while the
// test says so.
OsResult MemLock(const Str255& name, OsHandle* handle) {
    // Checked first, so a refused lock does not create the file.
    if (M().lockHeldElsewhere) return {OsStatus::InUse, 0};
    const std::string key = MemoryOs::Key(name.ch, name.len);
    std::shared_ptr<memfs::File> file = M().fs_.Find(key);
    if (!file) file = M().fs_.Make(key, std::string(reinterpret_cast<const char*>(name.ch), name.len));
    *handle = M().fs_.Open(file, true);
    return OsOk;
}

void MemLocalTime(OsDateTime* now) { *now = M().now; }

// Sleeping moves the still clock on, so code that waits for the next tenth
// of a second sees it come.
void MemSleep(uint32_t milliseconds) { AdvanceClock(M().now, milliseconds); }

void MemConsoleWrite(const void* buffer, uint32_t count) {
    M().console.append(static_cast<const char*>(buffer), count);
}

void MemExit(int32_t status) {
    // Goes to the real stderr, not the captured console, so it is seen before the abort.
    fprintf(stderr, "the code under test ended the process with status %d\n", status);
    abort();
}

}  // namespace

// The file system asks for the time through the lambda, so file times follow now as a test or a
// sleep changes it.
MemoryOs::MemoryOs()
    : fs_([this] { return PackedNow(); }, {.maxFileSize = MaxFileSize, .separator = '\\', .listsKeys = true, .refuses = nullptr}) {
    OsBackend& t = layer_.table;
    // Replaces the whole table, so it must come before the five entries set below.
    t = memfs::FilePrimitives();
    t.Lock = MemLock;
    t.LocalTime = MemLocalTime;
    t.Sleep = MemSleep;
    t.ConsoleWrite = MemConsoleWrite;
    t.Exit = MemExit;
    memfs::Serve(&fs_);
    current = this;
}

MemoryOs::~MemoryOs() {
    // Detaches the primitives before fs_ is destroyed.
    memfs::Serve(nullptr);
    current = nullptr;
}

// lockHeldElsewhere keeps its value. A test that changes start moves the time returned to here.
void MemoryOs::Reset() {
    fs_.Clear();
    console.clear();
    now = start;
}

// The date is in the high half, so later times are larger numbers. 2026-12-16 10:20:30 gives 23952
// and 21135, together 0x5D90528F; an odd second is rounded down. The year must be 1980 or later.
uint32_t MemoryOs::PackedNow() const {
    uint32_t date = static_cast<uint32_t>((now.year - 1980) * 512 + now.month * 32 + now.day);
    uint32_t clock = static_cast<uint32_t>(now.hour * 2048 + now.minute * 32 + now.second / 2);
    return date << 16 | clock;
}

void MemoryOs::WriteFile(const std::string& name, const std::string& bytes) { fs_.Make(Key(name), name)->bytes = bytes; }

bool MemoryOs::HasFile(const std::string& name) const { return fs_.Find(Key(name)) != nullptr; }

// A missing file and an empty one look the same here; HasFile tells them apart.
std::string MemoryOs::ReadFile(const std::string& name) const {
    std::shared_ptr<memfs::File> file = fs_.Find(Key(name));
    return file ? file->bytes : std::string();
}

void MemoryOs::SetFileTime(const std::string& name, uint32_t packed) {
    // A name with no file is passed over silently.
    if (std::shared_ptr<memfs::File> file = fs_.Find(Key(name))) file->time = packed;
}

std::vector<std::string> MemoryOs::FileNames() const {
    std::vector<std::string> names;
    for (const auto& [key, file] : fs_.Files()) names.push_back(key);
    return names;
}

}  // namespace grimtok_test
