// Runs the program in the directory it is started in, over the fault
// backend and a still clock, for the fault injection and crash tests:
//
//   fault_driver FAIL_AT YYYYMMDDHHMM RESULT_FILE [TRACE_FILE]
//
// File operation FAIL_AT fails (0: none; the operations are only counted).
// FAIL_AT may instead stop the run at the Nth call that changes a file (a
// create, WriteAt, Truncate, Delete, Replace or Rename), before it is made:
//
//   kill:N   the process kills itself (SIGKILL), as a crash ends a run;
//   tear:N   the same, but a WriteAt of more than one byte first writes
//            half of its bytes, as a write cut short by a crash does;
//   stop:N   the process stops itself (SIGSTOP) and goes on when continued.
//
// The clock stands at the given minute; sleeping moves it on.  When the
// program ends, RESULT_FILE gets "<operations> <1 when the failure came>
// <the failed operation and its file>" and a second line "changes <calls
// that change a file>", and TRACE_FILE, when named, every file operation of
// the run, one a line ("ReadAt grimtok.let").  A third line of RESULT_FILE
// names the calls that changed a file, in order ("Open WriteAt ...").
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os.h"
#include "run/run.h"
#include "support/fault_os.h"
#include "support/layered_os.h"
#include "support/test_os.h"

namespace {

OsDateTime now{};
const OsBackend* below = nullptr;
uint32_t count = 0;
uint32_t failAt = 0;
// The stop at a call that changes a file.
enum class Stop { None, Kill, Tear, Pause };
Stop stop = Stop::None;
uint32_t stopAt = 0;
uint32_t changes = 0;
std::vector<std::string> changeOps;  // the calls that changed a file, in order
std::string failed;
const char* resultPath = nullptr;
const char* tracePath = nullptr;
std::vector<std::string> traced;

// The names of the open handles (small descriptors on this host).
constexpr OsHandle NamedHandles = 1024;
std::string handleNames[NamedHandles];

std::string Text(const Str255& s) { return std::string(reinterpret_cast<const char*>(s.ch), s.len); }

std::string NameOf(OsHandle h) { return h >= 0 && h < NamedHandles ? handleNames[h] : "?"; }

void Count(const char* op, const std::string& file) {
    ++count;
    if (count == failAt) failed = std::string(op) + " " + file;
    if (tracePath != nullptr) traced.push_back(std::string(op) + " " + file);
}

// Counts one call that changes a file; at the chosen one the run stops
// before the call is made (a torn write makes half of it first).
void Change(const char* op, OsHandle h = -1, uint32_t offset = 0, const void* buffer = nullptr, uint32_t n = 0) {
    changeOps.push_back(op);
    if (++changes != stopAt || stop == Stop::None) return;
    if (stop == Stop::Pause) {
        raise(SIGSTOP);
        return;
    }
    if (stop == Stop::Tear && buffer != nullptr && n > 1) below->WriteAt(h, offset, buffer, n / 2);
    raise(SIGKILL);
}

// GRIMTOK_APPEND_TO and GRIMTOK_APPEND_LINE: the line is appended to the
// file (a program name) once, as the program begins a copy in grimtok.tmp,
// as the echo processor may do while a removal copies its file.
void AppendAsTheCopyBegins(const std::string& name, OsOpenMode mode) {
    static bool appended = false;
    const char* to = std::getenv("GRIMTOK_APPEND_TO");
    const char* line = std::getenv("GRIMTOK_APPEND_LINE");
    if (appended || to == nullptr || line == nullptr || name != "grimtok.tmp" || mode != OsOpenMode::CreatePrivate) return;
    appended = true;
    std::string file = to;
    for (char& c : file) c = c == '\\' ? '/' : c;
    std::ofstream(file, std::ios::binary | std::ios::app) << line;
}

OsResult Open(const Str255& name, OsOpenMode mode, OsLinkRule links, OsHandle* handle) {
    Count("Open", Text(name));
    if (CreatesFile(mode)) Change("Open");
    AppendAsTheCopyBegins(Text(name), mode);
    OsResult r = below->Open(name, mode, links, handle);
    if (!Failed(r) && *handle >= 0 && *handle < NamedHandles) handleNames[*handle] = Text(name);
    return r;
}
OsResult ReadAt(OsHandle h, uint32_t offset, void* buffer, uint32_t n, uint32_t* got) {
    Count("ReadAt", NameOf(h));
    return below->ReadAt(h, offset, buffer, n, got);
}
OsResult WriteAt(OsHandle h, uint32_t offset, const void* buffer, uint32_t n) {
    Count("WriteAt", NameOf(h));
    Change("WriteAt", h, offset, buffer, n);
    return below->WriteAt(h, offset, buffer, n);
}
OsResult Size(OsHandle h, uint32_t* size) {
    Count("Size", NameOf(h));
    return below->Size(h, size);
}
OsResult Truncate(OsHandle h, uint32_t size) {
    Count("Truncate", NameOf(h));
    Change("Truncate");
    return below->Truncate(h, size);
}
OsResult Sync(OsHandle h) {
    Count("Sync", NameOf(h));
    return below->Sync(h);
}
OsResult Close(OsHandle h) {
    Count("Close", NameOf(h));
    return below->Close(h);
}
OsResult ModifiedTime(OsHandle h, uint32_t* packed) {
    Count("ModifiedTime", NameOf(h));
    return below->ModifiedTime(h, packed);
}
OsResult PathTime(const Str255& name, uint32_t* packed) {
    Count("PathTime", Text(name));
    return below->PathTime(name, packed);
}
OsResult Delete(const Str255& name) {
    Count("Delete", Text(name));
    Change("Delete");
    return below->Delete(name);
}
OsResult Replace(const Str255& from, const Str255& to) {
    Count("Replace", Text(from) + " " + Text(to));
    Change("Replace");
    return below->Replace(from, to);
}
OsResult Rename(const Str255& from, const Str255& to) {
    Count("Rename", Text(from) + " " + Text(to));
    Change("Rename");
    return below->Rename(from, to);
}
OsResult ListDirectory(const Str255& name, bool (*visit)(void*, const Str255&), void* context) {
    Count("ListDirectory", Text(name));
    return below->ListDirectory(name, visit, context);
}
OsResult Lock(const Str255& name, OsHandle* handle) {
    Count("Lock", Text(name));
    return below->Lock(name, handle);
}
void LocalTime(OsDateTime* t) { *t = now; }

void Sleep(uint32_t ms) { grimtok_test::AdvanceClock(now, ms); }

[[noreturn]] void Finish(int32_t status) {
    if (tracePath != nullptr) {
        std::ofstream out(tracePath, std::ios::binary | std::ios::trunc);
        for (const std::string& t : traced) out << t << '\n';
    }
    std::ofstream(resultPath, std::ios::binary | std::ios::trunc)
        << grimtok_test::FaultOsOperationCount() << ' ' << (grimtok_test::FaultOsFired() ? 1 : 0) << ' ' << failed
        << "\nchanges " << changes << '\n';
    std::ofstream changed(resultPath, std::ios::binary | std::ios::app);
    for (const std::string& op : changeOps) changed << op << ' ';
    changed.close();
    _exit(status);
}

void Exit(int32_t status) { Finish(status); }

int32_t Part(const std::string& digits, size_t at, size_t n) { return std::atoi(digits.substr(at, n).c_str()); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string at = argv[1];
    const size_t colon = at.find(':');
    if (colon == std::string::npos) {
        failAt = static_cast<uint32_t>(std::strtoul(at.c_str(), nullptr, 10));
    } else {
        const std::string how = at.substr(0, colon);
        stop = how == "kill" ? Stop::Kill : how == "tear" ? Stop::Tear : how == "stop" ? Stop::Pause : Stop::None;
        if (stop == Stop::None) return 2;
        stopAt = static_cast<uint32_t>(std::strtoul(at.c_str() + colon + 1, nullptr, 10));
    }
    const std::string clock = argv[2];
    resultPath = argv[3];
    tracePath = argc > 4 ? argv[4] : nullptr;
    now = {Part(clock, 0, 4), Part(clock, 4, 2), Part(clock, 6, 2), 0, Part(clock, 8, 2), Part(clock, 10, 2), 0, 0};
    std::tm day{};
    day.tm_year = now.year - 1900;
    day.tm_mon = now.month - 1;
    day.tm_mday = now.day;
    day.tm_hour = 12;
    time_t t = timegm(&day);
    gmtime_r(&t, &day);
    now.dayOfWeek = day.tm_wday;

    // The native backend with a still clock, the fault backend over it, and
    // the trace over both.
    grimtok_test::LayeredOs base(&NativeOs);
    base.table.LocalTime = LocalTime;
    base.table.Sleep = Sleep;
    base.table.Exit = Exit;
    grimtok_test::InstallFaultOs(failAt);
    grimtok_test::LayeredOs trace;
    below = trace.below;
    trace.table.Open = Open;
    trace.table.ReadAt = ReadAt;
    trace.table.WriteAt = WriteAt;
    trace.table.Size = Size;
    trace.table.Truncate = Truncate;
    trace.table.Sync = Sync;
    trace.table.Close = Close;
    trace.table.ModifiedTime = ModifiedTime;
    trace.table.PathTime = PathTime;
    trace.table.Delete = Delete;
    trace.table.Replace = Replace;
    trace.table.Rename = Rename;
    trace.table.Lock = Lock;
    trace.table.ListDirectory = ListDirectory;
    GrimtokMain(ProgramArguments{});
    Finish(99);  // the program returned instead of ending
}
