// Fault injection: runs of the program in which one file operation fails,
// and the clean runs after them.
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
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Runs the program in dir with the clock standing at `clock`; operation
// failAt fails (0: none).  With trace, it gets the file operations of the
// run in order.
Outcome RunProgram(const fs::path& dir, const OsDateTime& clock, uint32_t failAt,
                   std::vector<std::string>* trace = nullptr) {
    const std::string resultFile = dir.string() + ".result", traceFile = dir.string() + ".operations";
    char minute[16];
    std::snprintf(minute, sizeof minute, "%04d%02d%02d%02d%02d", clock.year, clock.month, clock.day, clock.hour,
                  clock.minute);
    std::vector<std::string> args = {GRIMTOK_FAULT_DRIVER, std::to_string(failAt), minute, resultFile};
    if (trace != nullptr) args.push_back(traceFile);
    std::vector<std::string> env = {"TZ=UTC", "ASAN_OPTIONS=detect_leaks=0"};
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
        int fired = 0;
        in >> o.operations >> fired;
        o.fired = fired != 0;
        std::getline(in >> std::ws, o.failed);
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
    for (const Corpse& c : {Corpse{cfg, "b\\one", "ONE", 20260301}, LaterCorpse, Corpse{areas, "b\\inc", "INC", 20260310},
                            Corpse{cfg, "b\\two", "TWO", 20260309}}) {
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

}  // namespace
