// Fault injection: runs of the program in which one file operation fails.
// A scenario's run is repeated once for every file operation it performs,
// with that operation failing.  After each faulty run the node must be
// whole (exit status 0; a run that ended on an error report leaves no
// compiled store; the echo processor's files are the old text or the new;
// grimtok.trp, grimtok.let and the letters hold no part records), and
// clean runs after it must finish the work.
//
// Each run is a run of the fault driver: the host build's program over the
// fault backend and a still clock.  These tests run once, not again for
// every program of the end-to-end suite.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/os.h"
#include "support/corpses_records.h"
#include "report/reports.h"
#include "support/harness.h"
#include "support/letters_fixture.h"
#include "support/store_files.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace grimtok_test;
using corpses_test::Corpse;
using corpses_test::FromRecordBytes;
using corpses_test::RecordBytes;
using corpses_test::RecordSize;

namespace {

// ---- one run of the program -------------------------------------------------

struct Outcome {
    int exitStatus = -1;  // -1: the program did not exit by itself
    int signal = 0;
    std::string console;  // raw bytes
    uint32_t operations = 0;
    bool fired = false;
    std::string failed;  // the failed operation and its file: "ReadAt grimtok.let"
    uint32_t changes = 0;  // the calls that changed a file
    std::vector<std::string> changedBy;  // each of them: "WriteAt", "Rename"...
};

OsDateTime At(int year, int month, int day, int hour = 10, int minute = 0) {
    return {year, month, day, 0, hour, minute, 0, 0};
}

OsDateTime Later(OsDateTime t, int minutes) {
    t.minute += minutes;
    t.hour += t.minute / 60;
    t.minute %= 60;
    return t;
}

std::string ReadAllFrom(int fd) {
    std::string out;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

// Runs the program in dir with the clock standing at `clock`; `at` is the
// fault driver's FAIL_AT: the number of the operation that fails (0: none),
// or kill:N, tear:N, stop:N.  With trace, it gets the file operations of
// the run in order.  With appendTo, the echo processor appends appendLine
// to that file as the run begins a copy in grimtok.tmp.
Outcome RunProgram(const fs::path& dir, const OsDateTime& clock, const std::string& at,
                   std::vector<std::string>* trace = nullptr, const std::string& appendTo = "",
                   const std::string& appendLine = "") {
    const std::string resultFile = dir.string() + ".result", traceFile = dir.string() + ".operations";
    char minute[16];
    std::snprintf(minute, sizeof minute, "%04d%02d%02d%02d%02d", clock.year, clock.month, clock.day, clock.hour,
                  clock.minute);
    std::vector<std::string> args = {GRIMTOK_FAULT_DRIVER, at, minute, resultFile};
    if (trace != nullptr) args.push_back(traceFile);
    std::vector<std::string> env = {"TZ=UTC", "ASAN_OPTIONS=detect_leaks=0"};
    if (!appendTo.empty()) {
        env.push_back("GRIMTOK_APPEND_TO=" + appendTo);
        env.push_back("GRIMTOK_APPEND_LINE=" + appendLine);
    }
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "TZ=", 3) != 0 && std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) env.push_back(*e);
    }
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int con[2];
    if (pipe(con) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, con[1], 1);
    posix_spawn_file_actions_addclose(&actions, con[0]);
    posix_spawn_file_actions_addclose(&actions, con[1]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, GRIMTOK_FAULT_DRIVER, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(con[1]);
    if (spawned != 0) {
        close(con[0]);
        throw std::runtime_error("cannot start the fault driver");
    }
    Outcome o;
    o.console = ReadAllFrom(con[0]);
    close(con[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) o.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
    if (fs::exists(resultFile)) {
        std::istringstream in(ReadFileBytes(resultFile));
        std::string first, word;
        std::getline(in, first);
        std::istringstream line(first);
        int fired = 0;
        line >> o.operations >> fired;
        o.fired = fired != 0;
        std::getline(line >> std::ws, o.failed);
        in >> word >> o.changes;
        while (in >> word) o.changedBy.push_back(word);
        fs::remove(resultFile);
    }
    if (trace != nullptr) {
        std::istringstream lines(ReadFileBytes(traceFile));
        trace->clear();
        for (std::string line; std::getline(lines, line);) trace->push_back(line);
        fs::remove(traceFile);
    }
    return o;
}

Outcome RunProgram(const fs::path& dir, const OsDateTime& clock, uint32_t failAt,
                   std::vector<std::string>* trace = nullptr, const std::string& appendTo = "",
                   const std::string& appendLine = "") {
    return RunProgram(dir, clock, std::to_string(failAt), trace, appendTo, appendLine);
}

// The number of the operation that comes as the `occurrence`th of its kind
// (1 the first, -1 the last) in a run's trace; 0 when there is none.
uint32_t OperationNumber(const std::vector<std::string>& trace, const std::string& operation, int occurrence) {
    std::vector<uint32_t> at;
    for (size_t i = 0; i < trace.size(); ++i) {
        if (trace[i] == operation) at.push_back(static_cast<uint32_t>(i + 1));
    }
    int k = occurrence > 0 ? occurrence - 1 : static_cast<int>(at.size()) + occurrence;
    return k >= 0 && k < static_cast<int>(at.size()) ? at[static_cast<size_t>(k)] : 0;
}

// The fault driver is the host build's program: the tests run once, not
// again for each other program the suite is run against.
bool ForOtherProgram() {
    const char* program = std::getenv("GRIMTOK_PROGRAM");
    return program != nullptr && *program != '\0';
}

// ---- nodes and what they hold --------------------------------------------------

// The day of the nodes' first runs.
OsDateTime FirstDay() { return At(2026, 3, 10); }

// Copies a node with the modification times of its files, which the store
// check compares.
void CopyNode(const fs::path& from, const fs::path& to) {
    for (const auto& e : fs::recursive_directory_iterator(from)) {
        fs::path target = to / fs::relative(e.path(), from);
        if (e.is_directory()) {
            fs::create_directories(target);
        } else {
            fs::copy_file(e.path(), target, fs::copy_options::overwrite_existing);
            fs::last_write_time(target, fs::last_write_time(e.path()));
        }
    }
}

// The letters of a directory, each checked whole: a stored message is 190
// bytes of header and a text ended by one zero; a packet holds its header,
// one packed message and three closing zeros.  A letter that is not whole
// is a problem.
std::vector<letters_test::Letter> LettersOf(const fs::path& dir, std::vector<std::string>& problems) {
    std::vector<letters_test::Letter> letters;
    if (!fs::exists(dir)) return letters;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        std::string ext = e.path().extension().string();
        if (ext != ".msg" && ext != ".pkt") continue;
        std::string b = ReadFileBytes(e.path());
        if (ext == ".msg") {
            if (b.size() < 191 || b.find('\0', 190) != b.size() - 1) {
                problems.push_back("half-written letter " + name + " (" + std::to_string(b.size()) + " bytes)");
                continue;
            }
            letters.push_back(letters_test::ParseStoredMessage(b));
        } else {
            // After the two headers: the addressee, the sender, the
            // subject, the text, each ended by a zero, then two zeros.
            std::vector<letters_test::Letter> in = letters_test::ParsePacketMessages(b);
            size_t end = 58 + 34;
            for (int zeros = 0; end < b.size() && zeros < 4; ++end) zeros += b[end] == '\0' ? 1 : 0;
            if (in.size() != 1 || b.size() != end + 2 || b.compare(end - 1, 3, std::string(3, '\0')) != 0) {
                problems.push_back("half-written packet " + name + " (" + std::to_string(b.size()) + " bytes)");
                continue;
            }
            letters.push_back(in.front());
        }
        letters.back().file = name;
    }
    return letters;
}

// The letters of the node's netmail directory, sorted, as "destination
// addressee [subject] first word of the text"; then the problems.
std::vector<std::string> LetterLines(const Node& node) {
    std::vector<std::string> problems, lines;
    for (const auto& l : LettersOf(node / "fido" / "netmail", problems)) {
        lines.push_back(l.dest + " " + Utf8(l.to) + " [" + l.subject + "] " + Utf8(l.line.substr(0, l.line.find(' '))));
    }
    std::sort(lines.begin(), lines.end());
    lines.insert(lines.end(), problems.begin(), problems.end());
    return lines;
}

// ---- single faults -------------------------------------------------------------------

// The faulty run and the clean run after it.
struct FaultRuns {
    Outcome faulty, clean;
};

// Runs the node's first run with the `occurrence`th operation of its kind
// failing (as a clean run of a copy shows them), then a clean run.
FaultRuns FailOperation(Node& node, const std::string& operation, int occurrence) {
    Node probe;
    CopyNode(node.Dir(), probe.Dir());
    std::vector<std::string> trace;
    RunProgram(probe.Dir(), FirstDay(), 0, &trace);
    uint32_t n = OperationNumber(trace, operation, occurrence);
    EXPECT_NE(n, 0u) << operation << " #" << occurrence;
    FaultRuns r;
    r.faulty = RunProgram(node.Dir(), FirstDay(), n);
    EXPECT_EQ(r.faulty.failed, operation);
    EXPECT_EQ(r.faulty.exitStatus, 0);
    r.clean = RunProgram(node.Dir(), Later(FirstDay(), 10), 0);
    return r;
}

const std::string DiskErrorLine = Cp866("Ошибка работы с диком!\r\n");

TEST(FaultInjection, AQueueThatCannotBeReadInTheLinkPassServesNoAddress) {
    if (ForOtherProgram()) GTEST_SKIP() << "the fault driver is the host build's";
    // Letters made from what is in hand after a failed read would miss the
    // link's password, and the record written back would land on another.
    struct Case {
        const char* what;
        std::string operation;
        int occurrence;
    } cases[] = {
        {"the link pass cannot read ventrix.cfg", "ReadAt fido\\ventrix.cfg", 3},
        {"the link's opening of the queue fails", "Open grimtok.let", 2},
        {"the link's reading of the queue fails", "ReadAt grimtok.let", 1},
        {"the last call's reading of the queue fails", "ReadAt grimtok.let", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node node;
        node.Write("grimtok.cfg", "PATH fido\r\nWHEREPUT fido\\netmail\r\n");
        node.Write("fido/ventrix.cfg", "ADDRESS 2:5020/1234\r\nLINK 2:5020/1 ~\"Иван\" #UpLink\r\n");
        fs::create_directories(node / "fido" / "netmail");
        const std::string queue =
            QueueRecordBytes("#&0") + QueueRecordBytes("GONE.AREA") + QueueRecordBytes("2:5020/1 2:5020/7 ");
        node.WriteRaw("grimtok.let", queue);

        FaultRuns r = FailOperation(node, c.operation, c.occurrence);
        // The run ends on the disk error before a letter is written; the
        // next run serves the queue, the link with its password.
        EXPECT_EQ(AfterBanner(r.faulty.console), DiskErrorLine);
        EXPECT_EQ(AfterBanner(r.clean.console), "");
        EXPECT_EQ(LetterLines(node), (std::vector<std::string>{
                                         "2:5020/1 AreaFix [UpLink] -GONE.AREA",
                                         "2:5020/1 Иван [Echoarea killed.] GONE.AREA",
                                         "2:5020/7 AreaFix [] -GONE.AREA",
                                         "2:5020/7 SysOp [Echoarea killed.] GONE.AREA",
                                     }));
        EXPECT_FALSE(node.Exists("grimtok.let"));
    }
}

// ---- corpses ------------------------------------------------------------------------

// A message base last written `age` days before `today`: its four files, or
// only the .sqp file that the survey looks at (fewer files to copy).
void MakeBase(Node& node, const std::string& base, const OsDateTime& today, int age, bool whole = false) {
    LocalDay d = AddDays({today.year, today.month, today.day}, -age);
    for (const char* ext : {".sqd", ".sqp", ".sql", ".sqi"}) {
        if (!whole && std::string(ext) != ".sqp") continue;
        node.WriteRaw(base + ext, "base");
        node.SetTime(base + ext, d.year, d.month, d.day);
    }
}

std::vector<Corpse> CorpsesOf(const Node& node, std::vector<std::string>& problems) {
    std::vector<Corpse> corpses;
    if (!node.Exists("grimtok.trp")) return corpses;
    std::string b = node.Read("grimtok.trp");
    if (b.size() % RecordSize != 0) problems.push_back("grimtok.trp holds a part record: " + std::to_string(b.size()));
    for (size_t at = 0; at + RecordSize <= b.size(); at += RecordSize) {
        corpses.push_back(FromRecordBytes(b.substr(at, RecordSize)));
    }
    return corpses;
}

const std::string RemovalHead = "ADDRESS 2:5020/1234\r\nINCLUDE fido\\areas.cfg\r\nLINK 2:5020/1 ~\"Иван\" #UpLink\r\n";
const std::string RemovalOne = "ECHOAREA ONE b\\one 1\r\n", RemovalTwo = "ECHOAREA TWO b\\two 2\r\n";
const std::string RemovalMid = "; areas\r\nECHOAREA KEEP b\\keep 1\r\nECHOAREA LATER b\\later 1\r\n";
const std::string RemovalInc = "ECHOAREA INC b\\inc 1\r\n", RemovalStay = "ECHOAREA STAY b\\stay 1\r\n";
const Corpse LaterCorpse{"fido\\ventrix.cfg", "b\\later", "LATER", 20260320};

// A node without a store: three due corpses in two files, one corpse not
// yet due, and a queue an earlier run left half served; letters as packets.
void LayOutRemovalNode(Node& node) {
    node.Write("grimtok.cfg", "PATH fido\r\nALLDAY 30\r\nHOWMANY 3\r\nWHEREPUT fido\\netmail\r\nMAKEPKT\r\n");
    node.Write("fido/ventrix.cfg", RemovalHead + RemovalOne + RemovalMid + RemovalTwo);
    node.Write("fido/areas.cfg", RemovalInc + RemovalStay);
    fs::create_directories(node / "fido" / "netmail");
    for (const char* b : {"b/one", "b/two", "b/inc"}) MakeBase(node, b, FirstDay(), 2, true);
    for (const char* b : {"b/keep", "b/later", "b/stay"}) MakeBase(node, b, FirstDay(), 2);
    const std::string cfg = "fido\\ventrix.cfg", areas = "fido\\areas.cfg";
    std::string list;
    for (const Corpse& c : {Corpse{cfg, "b\\one", "ONE", 20260301}, LaterCorpse,
                            Corpse{areas, "b\\inc", "INC", 20260310}, Corpse{cfg, "b\\two", "TWO", 20260309}}) {
        list += RecordBytes(c);
    }
    node.WriteRaw("grimtok.trp", list);
    node.WriteRaw("grimtok.let", QueueRecordBytes("#&0") + QueueRecordBytes("GONE.AREA") + QueueRecordBytes("") +
                                     QueueRecordBytes("2:5020/1 2:5020/7 "));
}

TEST(FaultInjection, RemovedAreasLeftMarkedInTheCorpseListGoAtTheNextRun) {
    if (ForOtherProgram()) GTEST_SKIP() << "the fault driver is the host build's";
    // A failure after the configuration files were rewritten leaves the
    // removed areas in grimtok.trp, marked; they would stand for the areas
    // at every survey (an area set up again under the same name and base
    // would never be taken for dead) until another corpse came due.
    struct Case {
        const char* what;
        std::string operation;
        std::string console;
    } cases[] = {
        {"the compaction cannot open the list", "Open grimtok.trp", ""},
        {"the last removal cannot be logged", "WriteAt grimtok.log", DiskErrorLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node node;
        LayOutRemovalNode(node);
        FaultRuns r = FailOperation(node, c.operation, -1);
        EXPECT_EQ(AfterBanner(r.faulty.console), c.console);
        EXPECT_EQ(node.Read("fido/ventrix.cfg"), Cp866(RemovalHead + RemovalMid));
        EXPECT_EQ(AfterBanner(r.clean.console), "");
        std::vector<std::string> problems;
        EXPECT_EQ(CorpsesOf(node, problems), std::vector<Corpse>{LaterCorpse});
        EXPECT_EQ(problems, std::vector<std::string>{});
    }
}

// ---- what a run shows --------------------------------------------------------------

// The numbered messages (code page 866) by code, as the program's table has
// them, and the other lines an error report shows.
std::map<int, std::string> ProgramMessages() {
    std::map<int, std::string> messages;
    for (unsigned n = 1; n <= LastReportNumber; ++n) {
        if (const ReportKind* k = KindOfReport(static_cast<uint8_t>(n))) {
            messages[static_cast<int>(n)] = std::string(reinterpret_cast<const char*>(k->message), k->messageLength);
        }
    }
    return messages;
}
const std::map<int, std::string> Messages = ProgramMessages();
const std::string RetryNotice(reinterpret_cast<const char*>(RerunNotice.text), RerunNotice.length);
const std::string RetryDiskError(reinterpret_cast<const char*>(RerunNoticeFailed.text), RerunNoticeFailed.length);
constexpr int RetryCode = -1, RetryDiskErrorCode = -2;

// A warning lets the run go on: the program's table says which.
bool IsWarning(int code) {
    const ReportKind* k = code > 0 ? KindOfReport(static_cast<uint8_t>(code)) : nullptr;
    return k != nullptr && k->warning;
}

// Reports about what a configuration file says (a statement, a value, a
// setting not given), as opposed to a file that cannot be opened or used.
bool IsContentError(int code) {
    return code == 1 || code == 3 || code == 6 || (code >= 8 && code <= 28) || code == 36 || code == 37;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = std::min(text.find("\r\n", at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// The reports the console shows after the banner, as codes in order.  A
// line that is none of them is a problem.
std::vector<int> Reports(const std::string& console, std::vector<std::string>& problems) {
    std::vector<int> codes;
    for (const std::string& line : Lines(AfterBanner(console))) {
        int found = 0;
        size_t longest = 0;
        for (const auto& [code, message] : Messages) {
            if (line.rfind(message, 0) == 0 && message.size() > longest) {
                found = code;
                longest = message.size();
            }
        }
        if (line == RetryNotice) found = RetryCode;
        if (line == RetryDiskError) found = RetryDiskErrorCode;
        if (found == 0) {
            problems.push_back("unknown console line: " + Utf8(line));
        } else {
            codes.push_back(found);
        }
    }
    return codes;
}

bool EndedOnError(const std::vector<int>& codes) {
    return std::any_of(codes.begin(), codes.end(),
                       [](int c) { return c == RetryDiskErrorCode || (c > 0 && !IsWarning(c)); });
}

std::string CodesText(const std::vector<int>& codes) {
    std::string s;
    for (int c : codes) s += (s.empty() ? "" : ",") + (c == RetryCode ? std::string("retry") : std::to_string(c));
    return s.empty() ? "no report" : "error " + s;
}

// ---- the sweep of a scenario ----------------------------------------------------------

using LetterKey = std::tuple<std::string, std::string, std::string, std::string>;  // dest, to, subject, text
using CorpseKey = std::tuple<std::string, std::string, std::string>;              // config file, base, area
using ListedCorpse = std::tuple<std::string, std::string, std::string, int32_t>;

struct Scenario {
    Scenario(const std::string& what, const Node& before, const OsDateTime& when)
        : name(what), start(&before), clock(when) {}

    std::string name;
    const Node* start;  // the node before the run
    OsDateTime clock;   // when the run happens
    // The echo processor's files (node-relative): the text before the run
    // and after the finished work.
    std::map<std::string, std::string> oldText, newText;
    std::vector<std::string> ownFiles;      // never written: grimtok.cfg, list files
    std::vector<std::string> basesRemoved;  // base files the work erases
    std::set<CorpseKey> areas;              // every area that may be listed
    std::set<int32_t> removalDays;          // the removal days grimtok.trp may hold
    std::set<std::string> addresses;        // every address that may be queued
    std::set<std::string> queuedAreas;      // areas of the groups queued before the run
    std::string netmail = "fido/netmail";
    std::string flag;  // the flag file, when the node has one
    // A line the echo processor appends to one of its files (program name)
    // as the faulty run begins a copy of it; never lost.
    std::string appendTo, appendLine;
    std::vector<std::string> livingBases;   // base files no run may erase

    // From the clean run.
    std::set<LetterKey> letters;
    std::set<ListedCorpse> corpsesAfter;
};

struct Tally {
    uint32_t points = 0;
    std::map<std::string, int> outcomes;      // "error 30": runs
    std::map<std::string, int> observations;  // what is worth a word in the output
    std::vector<std::string> problems;
};

LetterKey KeyOf(const letters_test::Letter& l) { return {l.dest, l.to, l.subject, l.line}; }

std::map<std::string, std::string> Snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = ReadFileBytes(e.path());
    }
    return files;
}

// grimtok.trp: whole records, each an area of the scenario.
void CheckCorpseList(const Node& node, const Scenario& s, std::vector<std::string>& problems) {
    for (const Corpse& c : CorpsesOf(node, problems)) {
        bool known = std::any_of(s.areas.begin(), s.areas.end(), [&](const CorpseKey& k) {
            return std::get<1>(k) == c.basePath && std::get<2>(k) == c.areaName &&
                   (c.configFile.empty() || std::get<0>(k) == c.configFile);
        });
        if (!known || s.removalDays.count(c.removeOn) == 0) {
            std::ostringstream o;
            o << "grimtok.trp holds a strange record " << c;
            problems.push_back(o.str());
        }
    }
}

// grimtok.let: whole records in groups of the marker, an area's name and
// one or more address records, each address a known one followed by one
// blank (a served record is empty).
void CheckQueue(const Node& node, const Scenario& s, std::vector<std::string>& problems) {
    if (!node.Exists("grimtok.let")) return;
    std::string b = node.Read("grimtok.let");
    if (b.size() % 256 != 0) problems.push_back("grimtok.let holds a part record: " + std::to_string(b.size()));
    std::vector<std::string> records;
    for (size_t at = 0; at + 256 <= b.size(); at += 256) records.push_back(StoredString(b.substr(at, 256)));
    std::set<std::string> areaNames = s.queuedAreas;
    for (const CorpseKey& k : s.areas) areaNames.insert(std::get<2>(k));
    for (size_t i = 0; i < records.size();) {
        if (records[i] != "#&0" || i + 1 >= records.size() || areaNames.count(records[i + 1]) == 0) {
            problems.push_back("grimtok.let: no group of an area at record " + std::to_string(i));
            return;
        }
        size_t addressRecords = 0;
        for (i += 2; i < records.size() && records[i] != "#&0"; ++i, ++addressRecords) {
            const std::string& r = records[i];
            for (size_t at = 0; at < r.size();) {
                size_t blank = r.find(' ', at);
                std::string address = r.substr(at, blank - at);
                if (blank == std::string::npos || s.addresses.count(address) == 0) {
                    problems.push_back("grimtok.let: a broken address record \"" + r + "\"");
                    break;
                }
                at = blank + 1;
            }
        }
        if (addressRecords == 0) problems.push_back("grimtok.let: a group without an address record");
    }
}

// What must hold after every run, faulty or not.
// The text of an echo processor's file without the appended line, and
// whether it held it.
std::string WithoutAppended(const Scenario& s, const std::string& name, std::string text, bool& held) {
    held = false;
    std::string file = s.appendTo;
    std::replace(file.begin(), file.end(), '\\', '/');
    size_t at = s.appendLine.empty() || file != name ? std::string::npos : text.find(s.appendLine);
    if (at == std::string::npos) return text;
    held = true;
    return text.erase(at, s.appendLine.size());
}

void CheckWhole(const Node& node, const Scenario& s, std::vector<std::string>& problems) {
    for (const auto& [name, old] : s.oldText) {
        bool held = false;
        const std::string text = node.Exists(name) ? WithoutAppended(s, name, node.Read(name), held) : "";
        if (!node.Exists(name)) {
            problems.push_back(name + " is missing");
        } else if (text != old && text != s.newText.at(name)) {
            problems.push_back(name + " is neither the old text nor the new");
        } else if (!held && text != node.Read(name)) {
            problems.push_back(name + " lost the appended line");
        }
    }
    for (const std::string& b : s.livingBases) {
        if (!node.Exists(b)) problems.push_back("the living area's base file " + b + " was erased");
    }
    for (const std::string& name : s.ownFiles) {
        if (!node.Exists(name) || node.Read(name) != s.start->Read(name)) problems.push_back(name + " was changed");
    }
    CheckCorpseList(node, s, problems);
    CheckQueue(node, s, problems);
    LettersOf(node / s.netmail, problems);
}

bool StoreComplete(const Node& node) {
    for (const char* f : StoreFileNames) {
        if (!node.Exists(f)) return false;
    }
    return StoredString(StoreRecord(node, "kill.cre", 256, 0)) == "nor";
}

bool StoreGone(const Node& node) {
    return std::none_of(std::begin(StoreFileNames), std::end(StoreFileNames),
                        [&](const char* f) { return node.Exists(f); });
}

// The work is finished: the new text of the echo processor's files, the
// bases gone, the corpses of the clean run listed and no queue left, every letter of the clean run written and
// no other.
void CheckFinished(const Node& node, const Scenario& s, Tally& tally,
                   std::vector<std::string>& problems) {
    for (const auto& [name, text] : s.newText) {
        bool held = false;
        if (!node.Exists(name) || WithoutAppended(s, name, node.Read(name), held) != text) {
            problems.push_back(name + " lacks the new text");
        }
    }
    for (const std::string& b : s.basesRemoved) {
        if (node.Exists(b)) problems.push_back("base file " + b + " is left");
    }
    // Every area whose base went is logged as removed.
    const std::string log = node.Exists("grimtok.log") ? node.Read("grimtok.log") : "";
    for (const CorpseKey& k : s.areas) {
        std::string base = std::get<1>(k);
        std::replace(base.begin(), base.end(), '\\', '/');
        if (std::find(s.basesRemoved.begin(), s.basesRemoved.end(), base + ".sqd") == s.basesRemoved.end()) continue;
        if (log.find(Cp866("    Удалена мертвая эха ") + std::get<2>(k) + "\r\n") == std::string::npos) {
            problems.push_back("the removal of " + std::get<2>(k) + " is not logged");
        }
    }
    if (node.Exists("grimtok.jrn")) problems.push_back("grimtok.jrn is left");
    // A compaction that failed at its cut leaves a corpse listed twice; it
    // is removed once all the same.
    std::vector<Corpse> listed = CorpsesOf(node, problems);
    std::set<ListedCorpse> corpses;
    for (const Corpse& c : listed) corpses.insert({c.configFile, c.basePath, c.areaName, c.removeOn});
    if (corpses != s.corpsesAfter) problems.push_back("grimtok.trp does not list the corpses of the clean run");
    if (listed.size() > corpses.size()) ++tally.observations["a corpse listed twice after a failed compaction"];
    if (node.Exists("grimtok.let")) problems.push_back("grimtok.let is left");
    for (const char* f : {"grimtok.tmp", "grimtok.new", "fido/grimtok.new"}) {
        if (node.Exists(f)) problems.push_back(std::string(f) + " is left");
    }
    std::map<LetterKey, int> written;
    for (const auto& l : LettersOf(node / s.netmail, problems)) ++written[KeyOf(l)];
    for (const LetterKey& k : s.letters) {
        if (written.count(k) == 0) {
            problems.push_back("no letter to " + std::get<0>(k) + " \"" + Utf8(std::get<3>(k)) + "\"");
        }
    }
    for (const auto& [k, n] : written) {
        if (s.letters.count(k) == 0) problems.push_back("a strange letter to " + std::get<0>(k));
        if (n > 1) ++tally.observations["a letter written twice"];
    }
    if (!StoreComplete(node)) problems.push_back("the store is not complete after a clean run");
}

// The clean run of the scenario: what the finished work looks like, and how
// many file operations the run takes.
uint32_t LearnCleanRun(Scenario& s) {
    Node node;
    CopyNode(s.start->Dir(), node.Dir());
    Outcome o = RunProgram(node.Dir(), s.clock, 0);
    EXPECT_EQ(o.exitStatus, 0);
    EXPECT_EQ(AfterBanner(o.console), "") << Utf8(o.console);
    std::vector<std::string> problems;
    for (const auto& l : LettersOf(node / s.netmail, problems)) s.letters.insert(KeyOf(l));
    for (const Corpse& c : CorpsesOf(node, problems)) {
        s.corpsesAfter.insert({c.configFile, c.basePath, c.areaName, c.removeOn});
    }
    Tally ignored;
    CheckWhole(node, s, problems);
    CheckFinished(node, s, ignored, problems);
    for (const std::string& p : problems) ADD_FAILURE() << s.name << ", clean run: " << p;
    return o.operations;
}

// An area passed over because its base could not be looked at is judged at
// the next survey: the run of the stored next survey day finds it dead and
// writes its letters.
void CheckPassedOverArea(Node& node, const Scenario& s, const std::string& sqp, std::vector<std::string>& problems) {
    const std::string base = sqp.substr(0, sqp.size() - 4);
    const int32_t next = KolldayRecord(node, 6);
    Outcome o = RunProgram(node.Dir(), At(next / 10000, next / 100 % 100, next % 100), 0);
    std::vector<int> codes = Reports(o.console, problems);
    if (o.exitStatus != 0 || !codes.empty()) problems.push_back("the run of the next survey day: " + CodesText(codes));
    std::string area;
    for (const CorpseKey& k : s.areas) {
        if (std::get<1>(k) == base) area = std::get<2>(k);
    }
    std::vector<Corpse> listed = CorpsesOf(node, problems);
    if (std::count_if(listed.begin(), listed.end(), [&](const Corpse& c) { return c.basePath == base; }) != 1) {
        problems.push_back("the passed-over area " + area + " is not listed once");
    }
    std::set<LetterKey> written;
    for (const auto& l : LettersOf(node / s.netmail, problems)) written.insert(KeyOf(l));
    for (const LetterKey& k : s.letters) {
        const std::string& text = std::get<3>(k);
        bool ofArea = text == "-" + area || text.rfind(area + " ", 0) == 0;
        if (ofArea && written.count(k) == 0) problems.push_back("no letter to " + std::get<0>(k) + " for " + area);
    }
}

bool IsBaseFile(const std::string& name) {
    for (const char* ext : {".sqd", ".sqp", ".sql", ".sqi"}) {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ext) == 0) return true;
    }
    return false;
}

// One faulty run and the clean runs after it.
void SweepPoint(const Scenario& s, uint32_t n, const std::map<std::string, std::string>& before, Tally& tally) {
    Node node;
    CopyNode(s.start->Dir(), node.Dir());
    std::vector<std::string> problems;
    const size_t lettersBefore = LettersOf(node / s.netmail, problems).size();
    Outcome o = RunProgram(node.Dir(), s.clock, n, nullptr, s.appendTo, s.appendLine);
    const std::string op = o.failed.substr(0, o.failed.find(' '));
    const std::string file = o.failed.substr(o.failed.find(' ') + 1);

    if (o.exitStatus != 0) {
        problems.push_back("exit status " + std::to_string(o.exitStatus) + ", signal " + std::to_string(o.signal));
    }
    if (!o.fired) problems.push_back("the operation never came");
    std::vector<int> codes = Reports(o.console, problems);
    ++tally.outcomes[CodesText(codes)];
    // The node's files are well formed: blaming what one of them says
    // would send the sysop looking for a fault that is not there.
    // A report that names a file names the one that failed.
    const std::map<int, std::string> fileOf = {
        {2, "grimtok.cfg"}, {4, "ventrix.cfg"}, {5, ".cfg"},       {29, "grimtok.flg"}, {31, ".cfg"},
        {32, "grimtok.flg"}, {33, "grimtok.log"}, {35, "grimtok.tmp"}, {38, ".LST"}, {41, ".sq"},
    };
    for (int c : codes) {
        auto named = fileOf.find(c);
        bool misnamed = named != fileOf.end() && file.find(named->second) == std::string::npos;
        if (IsContentError(c) || misnamed) problems.push_back("the failure reported as error " + std::to_string(c));
    }
    if (std::getenv("GRIMTOK_FAULT_VERBOSE") != nullptr) {
        std::cout << "  N=" << n << " " << o.failed << ": " << CodesText(codes) << "\n";
    }
    bool error = EndedOnError(codes);
    if (error && codes.front() == 2) {
        // grimtok.cfg could not be opened: the run touched nothing.
        if (Snapshot(node.Dir()) != before) problems.push_back("error 2 changed files");
    } else if (error) {
        if (!StoreGone(node)) problems.push_back("the store is left after an error");
    } else if (!StoreComplete(node)) {
        problems.push_back("the run went on but left no complete store");
    }
    // What the run passes over by design: a base that cannot be looked at
    // waits for the next survey; a base file that cannot be erased is named
    // in a warning and waits for the next run.
    const bool passedOver = IsBaseFile(file) && op == "PathTime";
    if (passedOver && !codes.empty()) problems.push_back("the run did not go on");
    if (IsBaseFile(file) && op == "Delete" && codes != std::vector<int>{41}) {
        problems.push_back("an unerasable base file not warned of alone");
    }
    CheckWhole(node, s, problems);
    // Letters made are flagged, whatever ended the run.
    if (!s.flag.empty() && LettersOf(node / s.netmail, problems).size() > lettersBefore && !node.Exists(s.flag)) {
        problems.push_back("letters were made and the flag was not raised");
    }

    // A clean run finishes the work; a second one when the first reported
    // something (it had to rebuild the store).
    Outcome f = RunProgram(node.Dir(), Later(s.clock, 10), 0);
    std::vector<int> followCodes = Reports(f.console, problems);
    if (f.exitStatus != 0) problems.push_back("the clean run after it: exit status " + std::to_string(f.exitStatus));
    if (!followCodes.empty()) {
        ++tally.observations["the clean run after it reported " + CodesText(followCodes)];
        f = RunProgram(node.Dir(), Later(s.clock, 20), 0);
        std::vector<int> again = Reports(f.console, problems);
        if (!again.empty()) problems.push_back("the second clean run reported " + CodesText(again));
    }
    CheckWhole(node, s, problems);
    // A base file whose erasure failed is erased by the clean run.
    std::vector<std::string> unfinished;
    CheckFinished(node, s, tally, unfinished);
    if (!unfinished.empty() && passedOver) {
        ++tally.observations["an area passed over for its base waits for the next survey"];
        CheckPassedOverArea(node, s, file, problems);
    } else {
        problems.insert(problems.end(), unfinished.begin(), unfinished.end());
    }
    for (const std::string& p : problems) {
        tally.problems.push_back("N=" + std::to_string(n) + " (" + o.failed + ", " + CodesText(codes) + "): " + p);
    }
}

// Fails every file operation of the scenario's run in turn.  For a closer
// look, GRIMTOK_FAULT_AT=N tries only the Nth and GRIMTOK_FAULT_VERBOSE
// shows every faulty run's outcome.
void Sweep(Scenario& s) {
    for (const auto& [name, bytes] : Snapshot(s.start->Dir())) {
        if (IsBaseFile(name) && std::find(s.basesRemoved.begin(), s.basesRemoved.end(), name) == s.basesRemoved.end()) {
            s.livingBases.push_back(name);
        }
    }
    uint32_t count = LearnCleanRun(s);
    ASSERT_GT(count, 0u);
    const std::map<std::string, std::string> before = Snapshot(s.start->Dir());
    Tally tally;
    uint32_t from = 1, to = count;
    if (const char* only = std::getenv("GRIMTOK_FAULT_AT")) from = to = static_cast<uint32_t>(std::atoi(only));
    for (uint32_t n = from; n <= to; ++n, ++tally.points) SweepPoint(s, n, before, tally);

    std::cout << s.name << ": " << tally.points << " failure points of " << count << " file operations\n";
    for (const auto& [what, runs] : tally.outcomes) std::cout << "  " << Utf8(what) << ": " << runs << " runs\n";
    for (const auto& [what, times] : tally.observations) std::cout << "  " << what << ": " << times << "\n";
    // Each failure point that did not hold, with its first problem.
    std::string last;
    for (const std::string& p : tally.problems) {
        std::string point = p.substr(0, p.find(' '));
        if (point != last) std::cout << "  " << Utf8(p) << "\n";
        last = point;
    }
    for (size_t i = 0; i < tally.problems.size() && i < 40; ++i) ADD_FAILURE() << s.name << ": " << tally.problems[i];
    EXPECT_EQ(tally.problems.size(), 0u);
}

// ---- the scenarios ---------------------------------------------------------------------

int32_t DayOf(const OsDateTime& t) { return t.year * 10000 + t.month * 100 + t.day; }

const std::string OwnConfig =
    "PATH fido\r\nALLDAY 30\r\nHOWMANY 3\r\nDAY 60 SLOW.AREA\r\nFOREVER ever.lst\r\nKILLNOW kill.lst\r\n"
    "WHEREPUT fido\\netmail\r\nLOGFILE grimtok.log\r\nSETFLAG fido\\grimtok.flg\r\n";
const std::string Head =
    "ADDRESS 2:5020/1234\r\n"
    "LINK 2:5020/1 ~\"Иван Петров\" #UpLink\r\n"
    "LINK 2:5020/2 ~Сергей #Sekret2\r\n";
const std::string OldArea = "ECHOAREA OLD.AREA b\\old -d \"Старая\" 1 2 463/10\r\n";
const std::string SpamArea = "ECHOAREA SPAM.AREA b\\spam 2:5020/1 .1\r\n";
const std::string Tail =
    "ECHOAREA SLOW.AREA b\\slow 1\r\n"
    "ECHOAREA KEEP.AREA b\\keep 1 2\r\n"
    "ECHOAREA SOON.AREA b\\soon 2:5020/2\r\n"
    "INCLUDE fido\\areas.cfg\r\n";
const std::string IncLink = "LINK 2:463/10 ~Ольга #olga\r\n";
const std::string IncDead = "ECHOAREA INC.DEAD b\\incdead 2:5020/1 2:5020/3\r\n";
const std::string IncLive = "ECHOAREA INC.LIVE b\\inclive 2:5020/1\r\n";

// A node's first run: three areas dead (one of KILLNOW, one in the include
// file), one living by its DAY rule, one of FOREVER and two that live but
// die soon, links in both files, a log and a flag.
void LayOutFirstRunNode(Node& node) {
    node.Write("grimtok.cfg", OwnConfig);
    node.Write("ever.lst", "KEEP.AREA\r\n");
    node.Write("kill.lst", "SPAM.AREA\r\n");
    node.Write("fido/ventrix.cfg", Head + OldArea + SpamArea + Tail);
    node.Write("fido/areas.cfg", IncLink + IncDead + IncLive);
    fs::create_directories(node / "fido" / "netmail");
    MakeBase(node, "b/old", FirstDay(), 40, true);
    MakeBase(node, "b/spam", FirstDay(), 1, true);
    MakeBase(node, "b/slow", FirstDay(), 40);
    MakeBase(node, "b/keep", FirstDay(), 400);
    MakeBase(node, "b/soon", FirstDay(), 28);
    MakeBase(node, "b/incdead", FirstDay(), 31, true);
    MakeBase(node, "b/inclive", FirstDay(), 5);
}

void DescribeFirstRunNode(Scenario& s) {
    s.oldText = {{"fido/ventrix.cfg", Cp866(Head + OldArea + SpamArea + Tail)},
                 {"fido/areas.cfg", Cp866(IncLink + IncDead + IncLive)}};
    s.ownFiles = {"grimtok.cfg", "ever.lst", "kill.lst"};
    s.flag = "fido/grimtok.flg";
    const std::string cfg = "fido\\ventrix.cfg", inc = "fido\\areas.cfg";
    s.areas = {{cfg, "b\\old", "OLD.AREA"},   {cfg, "b\\spam", "SPAM.AREA"}, {cfg, "b\\slow", "SLOW.AREA"},
               {cfg, "b\\keep", "KEEP.AREA"}, {cfg, "b\\soon", "SOON.AREA"}, {inc, "b\\incdead", "INC.DEAD"},
               {inc, "b\\inclive", "INC.LIVE"}};
    s.addresses = {"2:5020/1", "2:5020/2", "2:463/10", "2:5020/1.1", "2:5020/3"};
}

// ---- crashes ----------------------------------------------------------------------------
//
// A run is killed at a call that changes a file, before the call is made;
// a write is also cut in half.  Clean runs at later dates follow.  After
// them: every letter of the same runs without a crash is written (no area
// was removed without its letters), none twice but the request and the
// notice of one address, no letter file is empty or part of one, no letter
// was made for a marker, and the clean runs reported nothing (no error 30
// over what the killed run left).

struct CrashScenario {
    std::string name;
    const Node* start;
    OsDateTime clock;               // the run that is killed
    std::vector<OsDateTime> later;  // the clean runs after it
    std::vector<std::string> configFiles;
    std::string netmail = "fido/netmail";
};

// What the runs of a scenario leave: the letters, the echo processor's
// files, whether the lists are there.
struct RunsLeft {
    std::map<LetterKey, int> letters;
    std::map<std::string, std::string> texts;
    bool corpseList = false, queue = false;
};

RunsLeft LeftIn(const Node& node, const CrashScenario& s, std::vector<std::string>& problems) {
    RunsLeft left;
    for (const auto& l : LettersOf(node / s.netmail, problems)) ++left.letters[KeyOf(l)];
    for (const std::string& f : s.configFiles) left.texts[f] = node.Exists(f) ? node.Read(f) : "<none>";
    left.corpseList = node.Exists("grimtok.trp");
    left.queue = node.Exists("grimtok.let");
    return left;
}

// The clean runs after the killed one (or after a clean one); each must
// report nothing.
void RunLater(const Node& node, const CrashScenario& s, std::vector<std::string>& problems) {
    for (const OsDateTime& when : s.later) {
        Outcome f = RunProgram(node.Dir(), when, 0);
        std::vector<int> codes = Reports(f.console, problems);
        if (f.exitStatus != 0 || !codes.empty()) {
            char day[32];
            std::snprintf(day, sizeof day, "%04d-%02d-%02d %02d:%02d", when.year, when.month, when.day, when.hour,
                          when.minute);
            problems.push_back(std::string("the clean run of ") + day + ": " + CodesText(codes));
        }
    }
}

// The area a letter's text line names: "-AREA" or the area and the
// notice's sentence.
std::string AreaOfLine(const std::string& line) {
    std::string area = line.substr(0, line.find(' '));
    return !area.empty() && area[0] == '-' ? area.substr(1) : area;
}

struct CrashTally {
    uint32_t kills = 0, tears = 0, failedPoints = 0;
    uint32_t doubledRuns = 0, doubledLetters = 0;
    std::vector<std::string> problems;
};

void CrashPoint(const CrashScenario& s, const RunsLeft& reference, const std::string& at, CrashTally& tally) {
    Node node;
    CopyNode(s.start->Dir(), node.Dir());
    std::vector<std::string> problems;
    Outcome killed = RunProgram(node.Dir(), s.clock, at);
    if (killed.signal != SIGKILL) problems.push_back("the run was not killed");
    // What the killed run left: no letter file empty or cut short.
    LettersOf(node / s.netmail, problems);
    RunLater(node, s, problems);
    RunsLeft left = LeftIn(node, s, problems);
    uint32_t doubled = 0;
    // A crash may bring again the letters of the one address whose letters
    // were being written (its request, its notice or both), no others.
    std::set<std::pair<std::string, std::string>> doubledPairs;  // address and area
    for (const auto& [key, n] : reference.letters) {
        auto it = left.letters.find(key);
        if (it == left.letters.end()) {
            problems.push_back("a letter lost: to " + std::get<0>(key) + " \"" + Utf8(std::get<3>(key)) + "\"");
        } else if (it->second > n) {
            doubled += static_cast<uint32_t>(it->second - n);
            if (it->second > n + 1) problems.push_back("a letter written three times: to " + std::get<0>(key));
            doubledPairs.insert({std::get<0>(key), AreaOfLine(std::get<3>(key))});
        }
    }
    if (doubledPairs.size() > 1) {
        std::string pairs;
        for (const auto& [address, area] : doubledPairs) pairs += " " + address + " (" + Utf8(area) + ")";
        problems.push_back("letters written twice for more than one address:" + pairs);
    }
    for (const auto& [key, n] : left.letters) {
        if (reference.letters.count(key) == 0) {
            problems.push_back("a strange letter to " + std::get<0>(key) + " \"" + Utf8(std::get<3>(key)) + "\"");
        }
        if (std::get<3>(key).find("#&0") != std::string::npos) problems.push_back("a letter for a marker");
    }
    if (left.texts != reference.texts) problems.push_back("the echo processor's files are not those of clean runs");
    if (left.corpseList != reference.corpseList) problems.push_back("grimtok.trp is not as after clean runs");
    if (left.queue) problems.push_back("grimtok.let is left");
    if (node.Exists(s.netmail + "/grimtok.tmp")) problems.push_back("an unfinished letter is left");
    if (doubled != 0) {
        ++tally.doubledRuns;
        tally.doubledLetters += doubled;
    }
    if (!problems.empty()) ++tally.failedPoints;
    for (const std::string& p : problems) tally.problems.push_back(at + ": " + p);
}

// Kills the scenario's run at every call that changes a file, and cuts
// every write in half; GRIMTOK_CRASH_AT=kill:N (or tear:N) tries one.
void CrashSweep(const CrashScenario& s) {
    // The same runs without a crash.
    Node clean;
    CopyNode(s.start->Dir(), clean.Dir());
    Outcome first = RunProgram(clean.Dir(), s.clock, 0);
    ASSERT_EQ(AfterBanner(first.console), "");
    ASSERT_GT(first.changes, 0u);
    ASSERT_EQ(first.changedBy.size(), first.changes);
    std::vector<std::string> problems;
    RunLater(clean, s, problems);
    const RunsLeft reference = LeftIn(clean, s, problems);
    ASSERT_EQ(problems, std::vector<std::string>{});

    CrashTally tally;
    std::vector<std::string> points;
    if (const char* only = std::getenv("GRIMTOK_CRASH_AT")) {
        points.push_back(only);
    } else {
        for (uint32_t n = 1; n <= first.changes; ++n) {
            points.push_back("kill:" + std::to_string(n));
            if (first.changedBy[n - 1] == "WriteAt") points.push_back("tear:" + std::to_string(n));
        }
    }
    for (const std::string& at : points) {
        ++(at.rfind("tear", 0) == 0 ? tally.tears : tally.kills);
        CrashPoint(s, reference, at, tally);
    }
    std::cout << s.name << ": " << first.changes << " calls that change a file; " << tally.kills << " kills, "
              << tally.tears << " torn writes; " << tally.failedPoints << " points that did not hold; letters "
              << "written twice after " << tally.doubledRuns << " crashes (" << tally.doubledLetters << " letters)\n";
    for (size_t i = 0; i < tally.problems.size() && i < 40; ++i) ADD_FAILURE() << s.name << ": " << tally.problems[i];
    EXPECT_EQ(tally.failedPoints, 0u);
}

bool FullCrashSweep() { return std::getenv("GRIMTOK_CRASH_FULL") != nullptr; }

// The node of LayOutRemovalNode: its texts before and after, the bases its
// removal erases, the areas, removal days and addresses it may list.
void DescribeRemovalNode(Scenario& s) {
    s.oldText = {{"fido/ventrix.cfg", Cp866(RemovalHead + RemovalOne + RemovalMid + RemovalTwo)},
                 {"fido/areas.cfg", Cp866(RemovalInc + RemovalStay)}};
    s.newText = {{"fido/ventrix.cfg", Cp866(RemovalHead + RemovalMid)}, {"fido/areas.cfg", Cp866(RemovalStay)}};
    s.ownFiles = {"grimtok.cfg"};
    for (const char* b : {"b/one", "b/two", "b/inc"}) {
        for (const char* ext : {".sqd", ".sqp", ".sql", ".sqi"}) s.basesRemoved.push_back(std::string(b) + ext);
    }
    const std::string cfg = "fido\\ventrix.cfg", areas = "fido\\areas.cfg";
    s.areas = {{cfg, "b\\one", "ONE"},     {cfg, "b\\two", "TWO"},   {cfg, "b\\keep", "KEEP"},
               {cfg, "b\\later", "LATER"}, {areas, "b\\inc", "INC"}, {areas, "b\\stay", "STAY"}};
    s.queuedAreas = {"GONE.AREA"};
    s.removalDays = {20260301, 20260320, 20260310, 20260309, DayOf(At(2026, 3, 13))};
    s.addresses = {"2:5020/1", "2:5020/7"};
}

TEST(FaultInjection, FirstRunWithDeadAreasAndLetters) {
    if (ForOtherProgram()) GTEST_SKIP() << "the fault driver is the host build's";
    Node start;
    LayOutFirstRunNode(start);
    Scenario s("first run", start, FirstDay());
    DescribeFirstRunNode(s);
    s.newText = s.oldText;  // nothing is due yet
    s.removalDays = {DayOf(At(2026, 3, 13))};
    Sweep(s);
    // Three dead areas, seven addresses, two letters for each.
    EXPECT_EQ(s.corpsesAfter.size(), 3u);
    EXPECT_EQ(s.letters.size(), 14u);
}

TEST(FaultInjection, RunFromTheStore) {
    if (ForOtherProgram()) GTEST_SKIP() << "the fault driver is the host build's";
    // The first run's node three days later: its corpses are due, SOON.AREA
    // has died since, and the store is reused (the periodic survey is due).
    Node start;
    LayOutFirstRunNode(start);
    Outcome first = RunProgram(start.Dir(), FirstDay(), 0);
    ASSERT_EQ(AfterBanner(first.console), "");
    for (const auto& e : fs::directory_iterator(start / "fido" / "netmail")) fs::remove(e.path());
    Scenario s("run from the store", start, At(2026, 3, 13));
    DescribeFirstRunNode(s);
    s.newText = {{"fido/ventrix.cfg", Cp866(Head + Tail)}, {"fido/areas.cfg", Cp866(IncLink + IncLive)}};
    for (const char* b : {"b/old", "b/spam", "b/incdead"}) {
        for (const char* ext : {".sqd", ".sqp", ".sql", ".sqi"}) s.basesRemoved.push_back(std::string(b) + ext);
    }
    s.removalDays = {DayOf(At(2026, 3, 13)), DayOf(At(2026, 3, 16))};
    Sweep(s);
    EXPECT_EQ(s.corpsesAfter.size(), 1u);  // SOON.AREA, due in three days
    EXPECT_EQ(s.letters.size(), 2u);
}

// The removal of corpses while the echo processor appends a statement to
// ventrix.cfg as its copy is begun: the line is never lost, whatever fails.
TEST(FaultInjection, RemovalWhileALineIsAppended) {
    if (ForOtherProgram()) GTEST_SKIP() << "the fault driver is the host build's";
    Node start;
    LayOutRemovalNode(start);
    Scenario s("removal while a line is appended", start, FirstDay());
    DescribeRemovalNode(s);
    s.appendTo = "fido\\ventrix.cfg";
    s.appendLine = "ECHOAREA APPENDED b\\appended 2:5020/1\r\n";
    Sweep(s);
}

TEST(FaultInjection, RemovalOfCorpses) {
    if (ForOtherProgram()) GTEST_SKIP() << "the fault driver is the host build's";
    Node start;
    LayOutRemovalNode(start);
    Scenario s("removal of corpses", start, FirstDay());
    DescribeRemovalNode(s);
    Sweep(s);
    EXPECT_EQ(s.corpsesAfter.size(), 1u);  // LATER
    EXPECT_EQ(s.letters.size(), 4u);
}

TEST(CrashSweep, AFirstRunKilledAtEveryChange) {
    if (ForOtherProgram()) GTEST_SKIP() << "the fault driver is the host build's";
    for (bool packets : {false, true}) {
        if (packets && !FullCrashSweep()) continue;
        Node start;
        LayOutFirstRunNode(start);
        if (packets) start.Write("grimtok.cfg", OwnConfig + "MAKEPKT\r\n");
        // The same day, the removal day of the first corpses (SOON.AREA
        // dies then), and SOON.AREA's removal day.
        CrashSweep({packets ? "first run, packets" : "first run", &start, FirstDay(),
                    {Later(FirstDay(), 10), At(2026, 3, 13), At(2026, 3, 16)},
                    {"fido/ventrix.cfg", "fido/areas.cfg"}});
    }
}

TEST(CrashSweep, ARemovalRunKilledAtEveryChange) {
    if (ForOtherProgram()) GTEST_SKIP() << "the fault driver is the host build's";
    Node start;
    LayOutRemovalNode(start);
    CrashSweep({"removal run", &start, FirstDay(), {Later(FirstDay(), 10), At(2026, 3, 20)},
                {"fido/ventrix.cfg", "fido/areas.cfg"}});
}

TEST(CrashSweep, ARunFromTheStoreKilledAtEveryChange) {
    if (ForOtherProgram()) GTEST_SKIP() << "the fault driver is the host build's";
    if (!FullCrashSweep()) GTEST_SKIP() << "in the full sweep only (scripts/crash-sweep.sh)";
    Node start;
    LayOutFirstRunNode(start);
    ASSERT_EQ(AfterBanner(RunProgram(start.Dir(), FirstDay(), 0).console), "");
    CrashSweep({"run from the store", &start, At(2026, 3, 13), {Later(At(2026, 3, 13), 10), At(2026, 3, 16)},
                {"fido/ventrix.cfg", "fido/areas.cfg"}});
}

}  // namespace
