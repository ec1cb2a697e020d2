// Whole runs where a node's letters used to be lost, doubled or held up:
// a second run while one is going on, packets of an earlier run at the
// same clock, a letter queue that a crash cut short, a run across a
// midnight that the serial formula puts back, a next survey day stored by
// a clock that ran ahead, and the longest letter directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/letters_fixture.h"
#include "support/store_files.h"

using namespace grimtok_test;
namespace fs = std::filesystem;
using letters_test::Letter;

namespace {

const std::string InProgress = "Программа уже запущена в этом каталоге, этот запуск ничего не изменил.";

const std::string OwnConfig =
    "PATH fido\r\nALLDAY 30\r\nHOWMANY 5\r\nWHEREPUT fido\\netmail\r\nSETFLAG fido\\grimtok.flg\r\n";
const std::string Head = "ADDRESS 2:5020/1234\r\nLINK 2:5020/1 ~\"Иван\" #UpLink\r\n";

// A node whose area DEAD.AREA (subscribers 2:5020/1 and 2:5020/2) has been
// silent for 40 days; `more` is added to its grimtok.cfg.
void LayOutNode(Node& node, const std::string& more = "") {
    node.Write("grimtok.cfg", OwnConfig + more);
    node.Write("fido/ventrix.cfg", Head + "ECHOAREA DEAD.AREA b\\dead 1 2\r\n");
    fs::create_directories(node / "fido" / "netmail");
    node.WriteRaw("b/dead.sqp", "base");
    node.SetAge("b/dead.sqp", 40);
}

std::map<std::string, std::string> Snapshot(const Node& node) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(node.Dir())) {
        if (e.is_regular_file()) files[fs::relative(e.path(), node.Dir()).string()] = ReadFileBytes(e.path());
    }
    return files;
}

// The letters of the node as "destination line", sorted.
std::vector<std::string> LetterLines(const std::vector<Letter>& letters) {
    std::vector<std::string> lines;
    for (const Letter& l : letters) lines.push_back(l.dest + " " + Utf8(l.line.substr(0, l.line.find(' '))));
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A lock on the node's lock file as another run holds it.
class HeldLock {
  public:
    explicit HeldLock(const Node& node)
        : fd_(open((node / "grimtok.lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        // A lock of the open file itself: the test's other readings of the
        // file (a snapshot) do not let go of it. The descriptor is closed on
        // exec, or a wine server started by the run would inherit it and
        // hold the lock after the test lets go.
        struct flock whole = {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (fd_ < 0 || fcntl(fd_, F_OFD_SETLK, &whole) != 0) throw std::runtime_error("cannot lock");
    }
    ~HeldLock() { close(fd_); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

  private:
    int fd_;
};

TEST(RunSafety, ASecondRunWhileOneIsGoingOnChangesNothing) {
    if (UnderOs2Loader()) GTEST_SKIP() << "the OS/2 loader keeps no share modes: no run holds the node there";
    Node node;
    LayOutNode(node);
    {
        HeldLock other(node);
        const auto before = Snapshot(node);
        RunResult r = node.Run();
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(Utf8(AfterBanner(r.console)), InProgress + "\r\n");
        EXPECT_EQ(Snapshot(node), before);
    }
    // The run that held the node is over: its lock went with it, and the
    // lock file it leaves holds nothing up.
    ASSERT_TRUE(node.Exists("grimtok.lck"));
    RunResult r = node.Run();
    EXPECT_EQ(AfterBanner(r.console), "");
    EXPECT_EQ(letters_test::StoredLetters(node / "fido" / "netmail").size(), 4u);
    EXPECT_TRUE(node.Exists("kollday.cre"));
}

TEST(RunSafety, ARunKilledWhileItHoldsTheNodeHoldsNothing) {
    if (UnderOs2Loader()) GTEST_SKIP() << "the OS/2 loader keeps no share modes: no run holds the node there";
    // A run of the program (the host build over a still clock) stops itself
    // before it changes its first file, holding the node.
    Node node;
    LayOutNode(node);
    const LocalDay d = Today();
    char clock[16];
    std::snprintf(clock, sizeof clock, "%04d%02d%02d1000", d.year, d.month, d.day);
    const std::string result = node.Dir().string() + ".result";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 0);
        dup2(devNull, 1);
        if (chdir(node.Dir().c_str()) != 0) _exit(126);
        setenv("TZ", "UTC", 1);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        execl(GRIMTOK_FAULT_DRIVER, GRIMTOK_FAULT_DRIVER, "stop:1", clock, result.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));

    const auto before = Snapshot(node);
    RunResult second = node.Run();
    EXPECT_EQ(second.exitStatus, 0);
    EXPECT_EQ(Utf8(AfterBanner(second.console)), InProgress + "\r\n");
    EXPECT_EQ(Snapshot(node), before);

    // The held run dies: the system lets go of its lock at once.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    RunResult third = node.Run();
    EXPECT_EQ(AfterBanner(third.console), "");
    EXPECT_EQ(letters_test::StoredLetters(node / "fido" / "netmail").size(), 4u);
    fs::remove(result);
}

TEST(RunSafety, PacketsOfAnEarlierRunAtTheSameClockAreNeverWrittenOver) {
    if (std::string why = FixedClockObstacle(); !why.empty()) GTEST_SKIP() << why;
    // Two runs at the same clock time (the clock set back, or two runs
    // within the same tenth of a second) make the same serials.
    Node node;
    LayOutNode(node, "MAKEPKT\r\n");
    const LocalDay d = Today();
    char clock[32];
    std::snprintf(clock, sizeof clock, "%04d-%02d-%02d 10:00:00", d.year, d.month, d.day);
    ASSERT_EQ(AfterBanner(node.Run(clock).console), "");
    const auto first = Snapshot(node);
    std::vector<std::string> firstPackets;
    for (const auto& [name, bytes] : first) {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pkt") == 0) firstPackets.push_back(name);
    }
    ASSERT_EQ(firstPackets.size(), 4u);

    // Another area dies; the next run comes at the same clock time.
    node.Write("fido/ventrix.cfg", Head + "ECHOAREA DEAD.AREA b\\dead 1 2\r\nECHOAREA LATE.AREA b\\late 3\r\n");
    node.WriteRaw("b/late.sqp", "base");
    node.SetAge("b/late.sqp", 40);
    ASSERT_EQ(AfterBanner(node.Run(clock).console), "");
    for (const std::string& p : firstPackets) EXPECT_EQ(node.Read(p), first.at(p)) << p;
    std::vector<Letter> packets = letters_test::PacketLetters(node / "fido" / "netmail");
    EXPECT_EQ(LetterLines(packets), (std::vector<std::string>{
                                        "2:5020/1 -DEAD.AREA", "2:5020/1 DEAD.AREA", "2:5020/2 -DEAD.AREA",
                                        "2:5020/2 DEAD.AREA", "2:5020/3 -LATE.AREA", "2:5020/3 LATE.AREA"}));
}

TEST(RunSafety, ALetterQueueCutShortByACrashIsServedWithoutItsTornTail) {
    // A run killed while it added a group to grimtok.let left the group cut
    // short.  The next run serves the whole groups, takes no marker for an
    // area, and adds its own group in place of the torn tail.
    const std::string M = QueueRecordBytes("#&0"), Old = QueueRecordBytes("OLD.AREA"),
                      OldAddress = QueueRecordBytes("2:5020/7 ");
    struct Case {
        const char* what;
        std::string queue;
        bool areaDies;  // DEAD.AREA dies in this run
    } cases[] = {
        {"a marker alone, then a new group", M + Old + OldAddress + M, true},
        {"a marker alone, nothing new", M + Old + OldAddress + M, false},
        {"a marker and a name", M + Old + OldAddress + M + QueueRecordBytes("GONE.AREA"), true},
        {"part of a record", M + Old + OldAddress + M.substr(0, 100), true},
        {"part of a record, nothing new", M + Old + OldAddress + OldAddress.substr(0, 5), false},
        {"a marker alone before a later group", M + Old + OldAddress + M + M + QueueRecordBytes("LATER.AREA") +
                                                     QueueRecordBytes("2:5020/8 "), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node node;
        LayOutNode(node);
        if (!c.areaDies) node.SetAge("b/dead.sqp", 5);
        node.WriteRaw("grimtok.let", c.queue);
        RunResult r = node.Run();
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(Utf8(AfterBanner(r.console)), "");
        std::vector<std::string> want = {"2:5020/7 -OLD.AREA", "2:5020/7 OLD.AREA"};
        if (c.areaDies) {
            for (const char* w : {"2:5020/1 -DEAD.AREA", "2:5020/1 DEAD.AREA", "2:5020/2 -DEAD.AREA",
                                  "2:5020/2 DEAD.AREA"}) {
                want.push_back(w);
            }
        }
        if (c.queue.find("LATER.AREA") != std::string::npos) {
            want.push_back("2:5020/8 -LATER.AREA");
            want.push_back("2:5020/8 LATER.AREA");
        }
        std::sort(want.begin(), want.end());
        EXPECT_EQ(LetterLines(letters_test::StoredLetters(node / "fido" / "netmail")), want);
        EXPECT_FALSE(node.Exists("grimtok.let"));
        // The next run finds nothing left to do.
        RunResult next = node.Run();
        EXPECT_EQ(Utf8(AfterBanner(next.console)), "");
        EXPECT_EQ(letters_test::StoredLetters(node / "fido" / "netmail").size(), want.size());
    }
}

TEST(RunSafety, StoredMessagesComeAfterTheTossersMarkAndTheHighestMessage) {
    // A tosser that scans the letter directory keeps in 1.msg the number it
    // has scanned up to and never exports a message at or below it.  The
    // sysop has purged old messages: the letters take the numbers after the
    // mark and after the highest message left, never a gap below them.
    const std::string Marked = std::string(184, '\0') + "\x05" + std::string(5, '\0');  // mark 5
    struct Case {
        const char* what;
        std::vector<std::string> files;  // 1.msg carries the mark
        std::vector<std::string> letters;
    } cases[] = {
        {"the messages up to the mark purged", {"1.msg"}, {"6.msg", "7.msg", "8.msg", "9.msg"}},
        {"a message above the mark, in capitals", {"1.msg", "2.msg", "8.MSG"}, {"9.msg", "10.msg", "11.msg", "12.msg"}},
        {"no mark, a gap below the highest", {"3.msg"}, {"4.msg", "5.msg", "6.msg", "7.msg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node node;
        LayOutNode(node);
        for (const std::string& f : c.files) node.WriteRaw("fido/netmail/" + f, f == "1.msg" ? Marked : "");
        ASSERT_EQ(AfterBanner(node.Run().console), "");
        std::vector<std::string> made;
        for (const Letter& l : letters_test::StoredLetters(node / "fido" / "netmail")) {
            if (l.from == "Grimtok") made.push_back(l.file);
        }
        EXPECT_EQ(made, c.letters);
        if (c.files[0] == "1.msg") {
            EXPECT_EQ(node.Read("fido/netmail/1.msg"), Marked);
        } else {
            EXPECT_FALSE(node.Exists("fido/netmail/1.msg"));
        }
    }
}

TEST(RunSafety, ARunAcrossAMidnightTheSerialFormulaPutsBackIsNotHeldUp) {
    if (std::string why = FixedClockObstacle(); !why.empty()) GTEST_SKIP() << why;
    // The serials count 30 days a month and a shift: the last second of
    // 31 January comes out later than the first of 1 February.  A run that
    // writes its packets across that midnight used to wait a whole day.
    Node node;
    node.Write("grimtok.cfg", "PATH fido\r\nALLDAY 30\r\nHOWMANY 5\r\nWHEREPUT fido\\netmail\r\nMAKEPKT\r\n");
    std::string subscribers;
    for (int n = 1; n <= 8; ++n) subscribers += " 2:5020/" + std::to_string(n);
    node.Write("fido/ventrix.cfg", Head + "ECHOAREA DEAD.AREA b\\dead" + subscribers + "\r\n");
    fs::create_directories(node / "fido" / "netmail");
    node.WriteRaw("b/dead.sqp", "base");
    node.SetTime("b/dead.sqp", 2026, 12, 1);
    const auto start = std::chrono::steady_clock::now();
    RunResult r = node.Run("2027-01-31 23:59:59");
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(AfterBanner(r.console), "");
    std::vector<Letter> packets = letters_test::PacketLetters(node / "fido" / "netmail");
    EXPECT_EQ(packets.size(), 16u);
    std::vector<std::string> serials;
    for (const Letter& l : packets) serials.push_back(l.file);
    EXPECT_EQ(std::set<std::string>(serials.begin(), serials.end()).size(), 16u) << "every serial once";
    EXPECT_LT(seconds.count(), 30) << "the run was held up";
}

TEST(RunSafety, ANextSurveyDayStoredByAClockThatRanAheadIsDue) {
    // A run at a clock ten years ahead stored its next survey day ten years
    // away.  Back at the right date, the surveys go on.
    Node node;
    LayOutNode(node);
    node.SetAge("b/dead.sqp", 5);
    ASSERT_EQ(AfterBanner(node.Run().console), "");
    ASSERT_EQ(KolldayRecord(node, 6), DayNumberOf(AddDays(Today(), 25)));
    std::string kollday = node.Read("kollday.cre");
    const int32_t far = DayNumberOf(AddDays(Today(), 3650));
    for (int i = 0; i < 4; ++i) kollday[6 * 4 + i] = static_cast<char>(static_cast<uint32_t>(far) >> (8 * i));
    const auto storeTime = fs::last_write_time(node / "kollday.cre");
    node.WriteRaw("kollday.cre", kollday);
    fs::last_write_time(node / "kollday.cre", storeTime);

    node.SetAge("b/dead.sqp", 40);  // the area has died meanwhile
    RunResult r = node.Run();
    EXPECT_EQ(AfterBanner(r.console), "");
    EXPECT_EQ(LetterLines(letters_test::StoredLetters(node / "fido" / "netmail")),
              (std::vector<std::string>{"2:5020/1 -DEAD.AREA", "2:5020/1 DEAD.AREA", "2:5020/2 -DEAD.AREA",
                                        "2:5020/2 DEAD.AREA"}));
    EXPECT_TRUE(node.Exists("grimtok.trp"));
}

TEST(RunSafety, TheLongestLetterDirectoryGetsWholeLetterNames) {
    // 242 characters, a backslash and a packet's twelve: 255.
    const std::string where = std::string(200, 'w') + "\\" + std::string(41, 'n');
    ASSERT_EQ(where.size(), 242u);
    Node node;
    node.Write("grimtok.cfg", "PATH fido\r\nALLDAY 30\r\nHOWMANY 5\r\nWHEREPUT " + where + "\r\nMAKEPKT\r\n");
    node.Write("fido/ventrix.cfg", Head + "ECHOAREA DEAD.AREA b\\dead 1\r\n");
    fs::path netmail = node / std::string(200, 'w') / std::string(41, 'n');
    fs::create_directories(netmail);
    node.WriteRaw("b/dead.sqp", "base");
    node.SetAge("b/dead.sqp", 40);
    RunResult r = node.Run();
    EXPECT_EQ(AfterBanner(r.console), "");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(netmail)) names.push_back(e.path().filename().string());
    ASSERT_EQ(names.size(), 2u);
    for (const std::string& n : names) EXPECT_EQ(n.size(), 12u) << n;
    EXPECT_EQ(letters_test::PacketLetters(netmail).size(), 2u);
}

}  // namespace
