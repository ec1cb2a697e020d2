// One recorded run of the program, on a file system of its own in memory:
//
//   record_driver YYYYMMDDHHMMSS FAIL_AT < STATE > RESULT
//
// STATE is the node before the run, RESULT what the run left: its exit
// status, its file operations, its console bytes and the node after it, for
// tools/record/record.py to keep and compare.  The clock stands still at the
// given second and moves on only when the program sleeps, and a file gets
// the clock's time when it is created or written, so the same state and
// clock always give the same bytes.  File operation FAIL_AT fails (0: none).
// The counted operations are Open, ReadAt, WriteAt, Size, Truncate, Sync,
// Close, ModifiedTime, PathTime, Delete, Replace, Rename and ListDirectory;
// the existence test, the link test, the run's lock, the clock, the
// console and the exit are not counted.  The lock is granted without a
// file, so that a recording shows the node's files alone.
//
// A state is a list of entries, in any order:
//
//   unopenable NAME\n                          every Open of NAME fails; a NAME
//                                             ending in "\" stands for every
//                                             name it begins (a directory that
//                                             does not exist)
//   file TTTTTTTT SIZE NAME\n BYTES \n        a file: its packed time (hex),
//                                             size and bytes
//
// A result starts with "exit STATUS", "operations N", "fault FAIL_AT REACHED"
// and "console SIZE\n BYTES \n" and goes on with the state after the run
// (files in the order of their names, upper case).  Names are matched
// without regard to case, "/" standing for "\"; a file keeps the spelling of
// the name it was created under.  There are no directories: any name can be
// created unless it is unopenable.
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os.h"
#include "run/run.h"

namespace {

// The failures, with the numbers a system gives them.
constexpr OsResult NoFile = OsMissing(2), BadHandle = OsFailure(9), NameTaken = OsFailure(17),
                   DiskFull = OsFailure(28), InjectedFault = OsFailure(1784);
constexpr size_t MaxFileSize = 16u << 20;

struct File {
    std::string name;  // as first created
    std::string bytes;
    uint32_t time = 0;
};

struct Handle {
    std::shared_ptr<File> file;
    bool writable = false;
};

std::map<std::string, std::shared_ptr<File>> files;  // by Key
std::vector<std::string> unopenable;                 // as given
std::map<OsHandle, Handle> handles;
OsHandle nextHandle = 1;
time_t clockSeconds = 0;  // the still clock, in seconds since 1970 (UTC)
int32_t clockHundredths = 0;
std::string console;
uint32_t operations = 0, failAt = 0;

std::string Text(const Str255& s) { return std::string(reinterpret_cast<const char*>(s.ch), s.len); }

std::string Key(std::string name) {
    for (char& c : name) c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

bool Unopenable(const std::string& key) {
    for (const std::string& entry : unopenable) {
        std::string e = Key(entry);
        if (key == e || (e.back() == '\\' && key.compare(0, e.size(), e) == 0)) return true;
    }
    return false;
}

OsDateTime Now() {
    std::tm t{};
    gmtime_r(&clockSeconds, &t);
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday, t.tm_hour, t.tm_min, t.tm_sec, clockHundredths};
}

uint32_t PackedNow() {
    OsDateTime now = Now();
    uint32_t date = static_cast<uint32_t>((now.year - 1980) * 512 + now.month * 32 + now.day);
    uint32_t clock = static_cast<uint32_t>(now.hour * 2048 + now.minute * 32 + now.second / 2);
    return date << 16 | clock;
}

// Counts one file operation; true when it is the one to fail.
bool Fails() { return ++operations == failAt; }

Handle* Find(OsHandle h) {
    auto it = handles.find(h);
    return it == handles.end() ? nullptr : &it->second;
}

OsResult RecordedOpen(const Str255& name, OsOpenMode mode, OsLinkRule links, OsHandle* handle) {
    if (Fails()) return InjectedFault;
    std::string key = Key(Text(name));
    if (key.empty() || Unopenable(key)) return NoFile;
    std::shared_ptr<File>& file = files[key];
    if (CreatesNewFile(mode) && file) return NameTaken;
    if (CreatesFile(mode)) {
        if (!file) file = std::make_shared<File>(File{Text(name), "", 0});
        file->bytes.clear();
        file->time = PackedNow();
    } else if (!file) {
        files.erase(key);
        return NoFile;
    }
    *handle = nextHandle++;
    handles[*handle] = {file, mode != OsOpenMode::ReadOnly};
    return OsOk;
}

OsResult RecordedReadAt(OsHandle h, uint32_t offset, void* buffer, uint32_t count, uint32_t* got) {
    *got = 0;
    if (Fails()) return InjectedFault;
    Handle* hd = Find(h);
    if (hd == nullptr) return BadHandle;
    const std::string& bytes = hd->file->bytes;
    if (offset < bytes.size()) *got = static_cast<uint32_t>(bytes.copy(static_cast<char*>(buffer), count, offset));
    return OsOk;
}

OsResult RecordedWriteAt(OsHandle h, uint32_t offset, const void* buffer, uint32_t count) {
    if (Fails()) return InjectedFault;
    Handle* hd = Find(h);
    if (hd == nullptr || !hd->writable) return BadHandle;
    if (size_t{offset} + count > MaxFileSize) return DiskFull;
    std::string& bytes = hd->file->bytes;
    if (bytes.size() < size_t{offset} + count) bytes.resize(size_t{offset} + count, '\0');
    bytes.replace(offset, count, static_cast<const char*>(buffer), count);
    hd->file->time = PackedNow();
    return OsOk;
}

OsResult RecordedSize(OsHandle h, uint32_t* size) {
    if (Fails()) return InjectedFault;
    Handle* hd = Find(h);
    if (hd == nullptr) return BadHandle;
    *size = static_cast<uint32_t>(hd->file->bytes.size());
    return OsOk;
}

OsResult RecordedTruncate(OsHandle h, uint32_t size) {
    if (Fails()) return InjectedFault;
    Handle* hd = Find(h);
    if (hd == nullptr || !hd->writable) return BadHandle;
    if (size > MaxFileSize) return DiskFull;
    hd->file->bytes.resize(size, '\0');
    hd->file->time = PackedNow();
    return OsOk;
}

OsResult RecordedSync(OsHandle h) {
    if (Fails()) return InjectedFault;
    return Find(h) == nullptr ? BadHandle : OsOk;
}

// A failing close still gives the handle back, as a system close does.
OsResult RecordedClose(OsHandle h) {
    bool fail = Fails();
    OsResult r = handles.erase(h) == 1 ? OsOk : BadHandle;
    return fail ? InjectedFault : r;
}

OsResult RecordedModifiedTime(OsHandle h, uint32_t* packed) {
    if (Fails()) return InjectedFault;
    Handle* hd = Find(h);
    if (hd == nullptr) return BadHandle;
    *packed = hd->file->time;
    return OsOk;
}

OsResult RecordedPathTime(const Str255& name, uint32_t* packed) {
    if (Fails()) return InjectedFault;
    std::string key = Key(Text(name));
    auto it = files.find(key);
    if (key.empty() || Unopenable(key) || it == files.end()) return NoFile;
    *packed = it->second->time;
    return OsOk;
}

OsResult RecordedDelete(const Str255& name) {
    if (Fails()) return InjectedFault;
    return files.erase(Key(Text(name))) == 1 ? OsOk : NoFile;
}

// Moves the file `from` to the name `to`, in the place of an existing `to`.
OsResult RecordedReplace(const Str255& from, const Str255& to) {
    if (Fails()) return InjectedFault;
    std::string a = Key(Text(from)), b = Key(Text(to));
    auto it = files.find(a);
    if (it == files.end() || b.empty() || Unopenable(b)) return NoFile;
    if (a == b) return OsOk;
    std::shared_ptr<File> file = it->second;
    files.erase(it);
    file->name = Text(to);
    files[b] = file;
    return OsOk;
}

// Gives the file `from` the name `to`, which must not be taken.
OsResult RecordedRename(const Str255& from, const Str255& to) {
    if (Fails()) return InjectedFault;
    std::string a = Key(Text(from)), b = Key(Text(to));
    auto it = files.find(a);
    if (it == files.end() || b.empty() || Unopenable(b)) return NoFile;
    if (files.count(b) != 0) return NameTaken;
    std::shared_ptr<File> file = it->second;
    files.erase(it);
    file->name = Text(to);
    files[b] = file;
    return OsOk;
}

OsResult RecordedLock(const Str255&, OsHandle* handle) {
    *handle = nextHandle++;
    return OsOk;
}

bool RecordedExists(const Str255& name) { return files.count(Key(Text(name))) != 0; }

// The files whose names lie in the directory, under the names they were
// created with; every directory is there unless it is unopenable.
OsResult RecordedListDirectory(const Str255& name, bool (*visit)(void*, const Str255&), void* context) {
    if (Fails()) return InjectedFault;
    std::string prefix = Key(Text(name));
    while (!prefix.empty() && prefix.back() == '\\') prefix.pop_back();
    if (!prefix.empty()) prefix += '\\';
    if (!prefix.empty() && Unopenable(prefix)) return NoFile;
    std::vector<std::string> leaves;
    for (const auto& [key, file] : files) {
        if (key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0 &&
            key.find('\\', prefix.size()) == std::string::npos) {
            leaves.push_back(file->name.substr(file->name.size() - (key.size() - prefix.size())));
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
// The recorded node has files only, no links.
OsResult RecordedReadLink(const Str255&, Str255*) { return OsMissing(0); }

void RecordedLocalTime(OsDateTime* t) { *t = Now(); }

// Sleeping moves the still clock on, by a hundredth at least.
void RecordedSleep(uint32_t milliseconds) {
    int64_t h = clockHundredths + (milliseconds + 9) / 10;
    clockHundredths = static_cast<int32_t>(h % 100);
    clockSeconds += static_cast<time_t>(h / 100);
}

void RecordedConsoleWrite(const void* buffer, uint32_t count) { console.append(static_cast<const char*>(buffer), count); }

[[noreturn]] void RecordedExit(int32_t status) {
    std::ostringstream out;
    out << "exit " << status << "\noperations " << operations << "\nfault " << failAt << ' '
        << (failAt != 0 && operations >= failAt ? 1 : 0) << "\nconsole " << console.size() << '\n'
        << console << '\n';
    for (const std::string& name : unopenable) out << "unopenable " << name << '\n';
    for (const auto& [key, file] : files) {
        char time[9];
        std::snprintf(time, sizeof time, "%08X", static_cast<unsigned>(file->time));
        out << "file " << time << ' ' << file->bytes.size() << ' ' << file->name << '\n' << file->bytes << '\n';
    }
    std::cout << out.str() << std::flush;
    _exit(0);
}

[[noreturn]] void Fail(const std::string& why) {
    std::cerr << "record_driver: " << why << '\n';
    _exit(2);
}

void LoadState(const std::string& state) {
    std::istringstream in(state);
    for (std::string word; in >> word;) {
        in.get();
        std::string name;
        if (word == "unopenable") {
            std::getline(in, name);
            unopenable.push_back(name);
        } else if (word == "file") {
            unsigned long time = 0;
            size_t size = 0;
            in >> std::hex >> time >> std::dec >> size;
            in.get();
            std::getline(in, name);
            std::string bytes(size, '\0');
            in.read(bytes.data(), static_cast<std::streamsize>(size));
            if (!in || in.get() != '\n') Fail("a short file in the state: " + name);
            files[Key(name)] = std::make_shared<File>(File{name, bytes, static_cast<uint32_t>(time)});
        } else {
            Fail("not a state entry: " + word);
        }
    }
}

void SetClock(const std::string& digits) {
    if (digits.size() != 14) Fail("the clock is YYYYMMDDHHMMSS");
    auto part = [&](size_t at, size_t n) { return std::atoi(digits.substr(at, n).c_str()); };
    std::tm t{};
    t.tm_year = part(0, 4) - 1900;
    t.tm_mon = part(4, 2) - 1;
    t.tm_mday = part(6, 2);
    t.tm_hour = part(8, 2);
    t.tm_min = part(10, 2);
    t.tm_sec = part(12, 2);
    clockSeconds = timegm(&t);
}

const OsBackend MemoryBackend = {
    .Open = RecordedOpen,
    .ReadAt = RecordedReadAt,
    .WriteAt = RecordedWriteAt,
    .Size = RecordedSize,
    .Truncate = RecordedTruncate,
    .Sync = RecordedSync,
    .Close = RecordedClose,
    .ModifiedTime = RecordedModifiedTime,
    .PathTime = RecordedPathTime,
    .Delete = RecordedDelete,
    .Rename = RecordedRename,
    .Replace = RecordedReplace,
    .replacedFileStaysReadable = false,
    .Exists = RecordedExists,
    .ListDirectory = RecordedListDirectory,
    .ReadLink = RecordedReadLink,
    .Lock = RecordedLock,
    .LocalTime = RecordedLocalTime,
    .Sleep = RecordedSleep,
    .ConsoleWrite = RecordedConsoleWrite,
    .Exit = RecordedExit,
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) Fail("usage: record_driver YYYYMMDDHHMMSS FAIL_AT < STATE > RESULT");
    SetClock(argv[1]);
    failAt = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    LoadState(std::string(std::istreambuf_iterator<char>(std::cin), {}));
    Os = &MemoryBackend;
    GrimtokMain();
    Fail("the program returned instead of ending");
}
