// The echo processor's configuration is never missing, partial or a mix of
// old and new: a removal of dead areas killed at any moment leaves the old
// text (with bases and corpse list untouched) or the new one, and the next
// run finishes the work.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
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

// Starts the driver in dir; kills it after `after` unless it ends first.
// True when it was killed.
bool RunDriver(const fs::path& dir, std::chrono::microseconds after, bool kill) {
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

TEST(CorpsesCrash, AKilledRemovalLeavesTheOldTextOrTheNew) {
    // Some three megabytes of echo area statements; three of the areas die.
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
    int killedOld = 0, killedNew = 0, killedWhileCopying = 0;
    for (int k = 0; k < kills; ++k) {
        SCOPED_TRACE("kill " + std::to_string(k));
        prepare();
        const auto after = whole * 6 * k / (5 * (kills - 1));
        const bool killed = RunDriver(node.Dir(), after, true);
        const std::string text = node.Read("fido/ventrix.cfg");
        ASSERT_TRUE(text == oldText || text == newText) << "size " << text.size();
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
        ASSERT_EQ(node.Read("fido/ventrix.cfg"), newText);
        EXPECT_FALSE(node.Exists("grimtok.trp"));
    }
    std::cout << "whole run " << whole.count() << " us; killed with the old text " << killedOld
              << " (while copying " << killedWhileCopying << "), with the new text " << killedNew << "\n";
    EXPECT_GT(killedWhileCopying, 0);
}

}  // namespace
