// The echo processor's configuration is never missing, partial or a mix of
// old and new: a removal of dead areas killed at any moment leaves the old
// text (with bases and corpse list untouched) or the new one, lines the
// echo processor appends meanwhile are kept, no living area's base is
// touched, and the next run finishes the work: the dead areas' bases gone,
// their removals logged.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/corpses_records.h"
#include "support/harness.h"

namespace fs = std::filesystem;
using grimtok_test::Node;
using corpses_test::Corpse;
using corpses_test::RecordBytes;

namespace {

// Starts the driver in dir; kills it after `after` unless it ends first
// (or it kills itself before its file operation killAt).  True when it was
// killed.
bool RunDriver(const fs::path& dir, std::chrono::microseconds after, bool kill, unsigned long killAt = 0,
               const std::string& countFile = "") {
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        int devNull = open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            dup2(devNull, 0);
            dup2(devNull, 1);
        }
        if (chdir(dir.c_str()) != 0) _exit(126);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        if (killAt != 0) setenv("GRIMTOK_KILL_AT", std::to_string(killAt).c_str(), 1);
        if (!countFile.empty()) setenv("GRIMTOK_COUNT_FILE", countFile.c_str(), 1);
        execl(GRIMTOK_CORPSES_DRIVER, GRIMTOK_CORPSES_DRIVER, static_cast<char*>(nullptr));
        _exit(127);
    }
    if (kill) {
        std::this_thread::sleep_for(after);
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) EXPECT_EQ(WEXITSTATUS(status), 0);
    return WIFSIGNALED(status);
}

// The areas logged as removed, with how often.
std::map<std::string, int> Removals(const Node& node) {
    std::map<std::string, int> removed;
    if (!node.Exists("grimtok.log")) return removed;
    const std::string log = node.Read("grimtok.log");
    const std::string mark = grimtok_test::Cp866("    Удалена мертвая эха ");
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
        size_t from = at + mark.size();
        ++removed[log.substr(from, log.find("\r\n", from) - from)];
    }
    return removed;
}

// The text without the lines a writer appended to it.
std::string WithoutLines(std::string text, const std::vector<std::string>& lines) {
    for (const std::string& l : lines) {
        size_t at = text.find(l);
        if (at != std::string::npos) text.erase(at, l.size());
    }
    return text;
}

TEST(CorpsesCrash, AKilledRemovalLeavesTheOldTextOrTheNew) {
    // Some three megabytes of echo area statements; three of the areas die.
    // At every other kill the echo processor appends statements to the file
    // all along the removal: none of them is ever lost.
    const int dead[] = {7, 22000, 44990};
    std::string oldText, newText, list;
    for (int i = 0; i < 45000; ++i) {
        const std::string n = std::to_string(i);
        const std::string line = "ECHOAREA RU.AREA." + n + " msgbase\\area" + n + " -$ -p2:5020/1 2:5020/2 2:5020/" +
                                 n + " 2:5020/777\r\n";
        oldText += line;
        if (i == dead[0] || i == dead[1] || i == dead[2]) {
            list += RecordBytes(Corpse{"fido\\ventrix.cfg", "msgbase\\area" + n, "RU.AREA." + n});
        } else {
            newText += line;
        }
    }
    ASSERT_GT(oldText.size(), 3u << 20);

    Node node;
    auto prepare = [&] {
        fs::remove_all(node.Dir());
        fs::create_directories(node / "fido");
        fs::create_directories(node / "msgbase");
        node.WriteRaw("fido/ventrix.cfg", oldText);
        node.WriteRaw("grimtok.trp", list);
        for (int i : dead) {
            for (const char* ext : {".sqd", ".sqp", ".sql", ".sqi"}) {
                node.WriteRaw("msgbase/area" + std::to_string(i) + ext, "base");
            }
        }
        node.WriteRaw("msgbase/area8.sqd", "a living area's base");
    };

    // Whole runs, timed: the kills fall across the length of the shorter
    // and a little beyond, as runs vary.
    std::chrono::microseconds whole = std::chrono::hours(1);
    for (int run = 0; run < 2; ++run) {
        prepare();
        auto start = std::chrono::steady_clock::now();
        ASSERT_FALSE(RunDriver(node.Dir(), {}, false));
        whole = std::min(whole, std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::steady_clock::now() - start));
        ASSERT_EQ(node.Read("fido/ventrix.cfg"), newText);
        ASSERT_FALSE(node.Exists("grimtok.trp"));
    }

    const int kills = 24;
    int killedOld = 0, killedNew = 0, killedWhileCopying = 0, appendedLines = 0;
    for (int k = 0; k < kills; ++k) {
        SCOPED_TRACE("kill " + std::to_string(k));
        prepare();
        const auto after = whole * 6 * k / (5 * (kills - 1));
        std::atomic<bool> stop{false};
        std::vector<std::string> appended;
        std::thread writer;
        if (k % 2 == 1) {
            writer = std::thread([&] {
                for (int n = 0; !stop; ++n) {
                    std::string line = "ECHOAREA NEW." + std::to_string(k) + "." + std::to_string(n) + " b\\new\r\n";
                    std::ofstream(node / "fido" / "ventrix.cfg", std::ios::binary | std::ios::app) << line;
                    appended.push_back(line);
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            });
        }
        const bool killed = RunDriver(node.Dir(), after, true);
        stop = true;
        if (writer.joinable()) writer.join();
        appendedLines += static_cast<int>(appended.size());
        const std::string written = node.Read("fido/ventrix.cfg");
        for (const std::string& l : appended) ASSERT_NE(written.find(l), std::string::npos) << l;
        const std::string text = WithoutLines(written, appended);
        ASSERT_TRUE(text == oldText || text == newText) << "size " << text.size();
        ASSERT_TRUE(node.Exists("msgbase/area8.sqd"));
        if (text == oldText) {
            // Nothing of the removal happened: bases and list as they were.
            EXPECT_EQ(node.Read("grimtok.trp"), list);
            for (int i : dead) EXPECT_TRUE(node.Exists("msgbase/area" + std::to_string(i) + ".sqd")) << i;
        }
        if (killed) {
            if (text == oldText) ++killedOld;
            if (text == newText) ++killedNew;
            if (node.Exists("grimtok.tmp") && text == oldText) ++killedWhileCopying;
        }
        // The next run finishes the work (looked at after every third kill,
        // to keep the test short).
        if (k % 3 != 0) continue;
        RunDriver(node.Dir(), {}, false);
        ASSERT_EQ(WithoutLines(node.Read("fido/ventrix.cfg"), appended), newText);
        EXPECT_FALSE(node.Exists("grimtok.trp"));
        EXPECT_FALSE(node.Exists("grimtok.jrn"));
        for (int i : dead) EXPECT_FALSE(node.Exists("msgbase/area" + std::to_string(i) + ".sqd")) << i;
        EXPECT_EQ(Removals(node).size(), 3u);
    }
    std::cout << "whole run " << whole.count() << " us; killed with the old text " << killedOld
              << " (while copying " << killedWhileCopying << "), with the new text " << killedNew << "; "
              << appendedLines << " lines appended during the runs, none lost\n";
    EXPECT_GT(killedWhileCopying, 0);
}

// A removal from two files killed before each of its file operations in
// turn, then a clean run.  After the kill each file holds its old text or
// its new one and no living area's base is touched; after the clean run the
// dead areas' bases are gone and every removal is logged, whatever the
// kill interrupted (between the copy taking its file's place and the
// corpses being marked, the journal finishes the work).
TEST(CorpsesCrash, AKillAtEveryFileOperationIsFinishedByTheNextRun) {
    const std::string cfgOld = "ADDRESS 2:5020/1\r\nECHOAREA ONE b\\one\r\nECHOAREA LIVE b\\live\r\n"
                               "ECHOAREA ONE b\\one.alive\r\nECHOAREA TWO b\\two\r\n";
    const std::string cfgNew = "ADDRESS 2:5020/1\r\nECHOAREA LIVE b\\live\r\nECHOAREA ONE b\\one.alive\r\n";
    const std::string incOld = "ECHOAREA INC b\\inc\r\nECHOAREA STAY b\\stay\r\n";
    const std::string incNew = "ECHOAREA STAY b\\stay\r\n";
    const std::vector<std::string> deadBases = {"b/one", "b/two", "b/inc"}, livingBases = {"b/live", "b/one.alive", "b/stay"};
    Node node;
    auto prepare = [&] {
        fs::remove_all(node.Dir());
        node.WriteRaw("fido/ventrix.cfg", cfgOld);
        node.WriteRaw("fido/areas.cfg", incOld);
        for (const auto& b : deadBases) {
            for (const char* ext : {".sqd", ".sqp", ".sql", ".sqi"}) node.WriteRaw(b + ext, "base");
        }
        for (const auto& b : livingBases) node.WriteRaw(b + ".sqd", "base");
        node.WriteRaw("grimtok.trp", RecordBytes(Corpse{"fido\\ventrix.cfg", "b\\one", "ONE"}) +
                                         RecordBytes(Corpse{"fido\\areas.cfg", "b\\inc", "INC"}) +
                                         RecordBytes(Corpse{"fido\\ventrix.cfg", "b\\two", "TWO"}));
    };
    prepare();
    const std::string countFile = (node.Dir().parent_path() / (node.Dir().filename().string() + ".count")).string();
    ASSERT_FALSE(RunDriver(node.Dir(), {}, false, 0, countFile));
    const unsigned long operations = std::stoul(grimtok_test::ReadFileBytes(countFile));
    fs::remove(countFile);
    ASSERT_EQ(node.Read("fido/ventrix.cfg"), cfgNew);

    int journaled = 0, finishedFromJournal = 0;
    for (unsigned long n = 1; n <= operations; ++n) {
        SCOPED_TRACE("killed before operation " + std::to_string(n));
        prepare();
        ASSERT_TRUE(RunDriver(node.Dir(), {}, false, n));
        const std::string cfg = node.Read("fido/ventrix.cfg"), inc = node.Read("fido/areas.cfg");
        ASSERT_TRUE(cfg == cfgOld || cfg == cfgNew);
        ASSERT_TRUE(inc == incOld || inc == incNew);
        for (const auto& b : livingBases) ASSERT_TRUE(node.Exists(b + ".sqd")) << b;
        // Killed after a copy took its file's place, before its corpses
        // were marked: only the journal tells the next run what to finish.
        const bool journal = node.Exists("grimtok.jrn");
        journaled += journal;
        const bool placed = journal && (cfg == cfgNew || inc == incNew);

        ASSERT_FALSE(RunDriver(node.Dir(), {}, false));
        ASSERT_EQ(node.Read("fido/ventrix.cfg"), cfgNew);
        ASSERT_EQ(node.Read("fido/areas.cfg"), incNew);
        for (const auto& b : livingBases) ASSERT_TRUE(node.Exists(b + ".sqd")) << b;
        for (const auto& b : deadBases) {
            for (const char* ext : {".sqd", ".sqp", ".sql", ".sqi"}) ASSERT_FALSE(node.Exists(b + ext)) << b << ext;
        }
        const std::map<std::string, int> removed = Removals(node);
        for (const char* area : {"ONE", "TWO", "INC"}) ASSERT_GE(removed.count(area), 1u) << area;
        finishedFromJournal += placed;
        for (const char* f : {"grimtok.jrn", "grimtok.tmp"}) ASSERT_FALSE(node.Exists(f)) << f;
        // A list killed before its erasure is left empty.
        ASSERT_TRUE(!node.Exists("grimtok.trp") || node.Read("grimtok.trp").empty());
    }
    std::cout << operations << " kill points; the journal was there after " << journaled << " kills, "
              << finishedFromJournal << " of them after its copy had taken the file's place, each finished by the next run\n";
    EXPECT_GT(finishedFromJournal, 0);
}

}  // namespace
