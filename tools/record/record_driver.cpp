// One recorded run of the program, on a file system of its own in memory
// (tools/memfs):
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

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "memfs/memfs.h"
#include "platform/os.h"
#include "run/run.h"

namespace {

constexpr OsResult InjectedFault = OsFailure(1784);
constexpr uint32_t MaxFileSize = 16u << 20;

std::vector<std::string> unopenable;  // as given
time_t clockSeconds = 0;  // the still clock, in seconds since 1970 (UTC)
int32_t clockHundredths = 0;
std::string console;
uint32_t operations = 0, failAt = 0;

bool Unopenable(const std::string& key) {
    for (const std::string& entry : unopenable) {
        std::string e = memfs::CaseBlindKey(entry);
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

// The node: its files keep the names they were made under, and nothing is
// opened under an unopenable name.
memfs::FileSystem node(PackedNow, {.maxFileSize = MaxFileSize, .separator = '\\', .listsKeys = false,
                                   .refuses = Unopenable});
const OsBackend Files = memfs::FilePrimitives();

// Counts one file operation; true when it is the one to fail.
bool Fails() { return ++operations == failAt; }

OsResult RecordedOpen(const Str255& name, OsOpenMode mode, OsLinkRule links, OsHandle* handle) {
    return Fails() ? InjectedFault : Files.Open(name, mode, links, handle);
}

OsResult RecordedReadAt(OsHandle h, uint32_t offset, void* buffer, uint32_t count, uint32_t* got) {
    *got = 0;
    return Fails() ? InjectedFault : Files.ReadAt(h, offset, buffer, count, got);
}

OsResult RecordedWriteAt(OsHandle h, uint32_t offset, const void* buffer, uint32_t count) {
    return Fails() ? InjectedFault : Files.WriteAt(h, offset, buffer, count);
}

OsResult RecordedSize(OsHandle h, uint32_t* size) { return Fails() ? InjectedFault : Files.Size(h, size); }

OsResult RecordedTruncate(OsHandle h, uint32_t size) { return Fails() ? InjectedFault : Files.Truncate(h, size); }

OsResult RecordedSync(OsHandle h) { return Fails() ? InjectedFault : Files.Sync(h); }

// A failing close still gives the handle back, as a system close does.
OsResult RecordedClose(OsHandle h) {
    bool fail = Fails();
    OsResult r = Files.Close(h);
    return fail ? InjectedFault : r;
}

OsResult RecordedModifiedTime(OsHandle h, uint32_t* packed) {
    return Fails() ? InjectedFault : Files.ModifiedTime(h, packed);
}

OsResult RecordedPathTime(const Str255& name, uint32_t* packed) {
    return Fails() ? InjectedFault : Files.PathTime(name, packed);
}

OsResult RecordedDelete(const Str255& name) { return Fails() ? InjectedFault : Files.Delete(name); }

OsResult RecordedReplace(const Str255& from, const Str255& to) {
    return Fails() ? InjectedFault : Files.Replace(from, to);
}

OsResult RecordedRename(const Str255& from, const Str255& to) {
    return Fails() ? InjectedFault : Files.Rename(from, to);
}

OsResult RecordedListDirectory(const Str255& name, bool (*visit)(void*, const Str255&), void* context) {
    return Fails() ? InjectedFault : Files.ListDirectory(name, visit, context);
}

// The run's lock is granted without a file, so that a recording shows the
// node's files alone.
constexpr OsHandle LockHandle = -2;
OsResult RecordedLock(const Str255&, OsHandle* handle) {
    *handle = LockHandle;
    return OsOk;
}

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
    for (const auto& [key, file] : node.Files()) {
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
            std::shared_ptr<memfs::File> file = node.Make(memfs::CaseBlindKey(name), name);
            file->bytes = bytes;
            file->time = static_cast<uint32_t>(time);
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
    .replacedFileStaysReadable = Files.replacedFileStaysReadable,
    .Exists = Files.Exists,
    .ListDirectory = RecordedListDirectory,
    .ReadLink = Files.ReadLink,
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
    memfs::Serve(&node);
    Os = &MemoryBackend;
    GrimtokMain(ProgramArguments{});
    Fail("the program returned instead of ending");
}
