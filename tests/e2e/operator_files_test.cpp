// The operator's files are never lost or acted on wrongly by a whole run:
// the removal of due corpses keeps every byte of the configuration that is
// not a corpse's statement, and its permissions; files that are not what
// they seem (a named pipe, a link, a file of 4 GiB) neither hang a run nor
// are written through; a network letter directory serves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/corpses_records.h"
#include "support/harness.h"
#include "support/store_files.h"

using namespace grimtok_test;
using corpses_test::Corpse;
using corpses_test::RecordBytes;
namespace fs = std::filesystem;

namespace {

// The host program (also the 32-bit one under qemu-i386) and the OS/2
// program on our host layer see the host's file modes and special files as
// they are; the Windows program runs under wine, the OS/2 program under the
// OS/2 loader.
bool OnWindowsProgram() { return PlatformWord() == "WINDOWS"; }
bool IsHostProgram() { return PlatformWord() == "LINUX"; }

const std::string OwnConfig = "PATH fido\r\nWHEREPUT net\r\n";
const std::string Address = "ADDRESS 2:5020/1234\r\n";

// A node whose first run removes due corpses at its end: grimtok.cfg, the
// letter directory, ventrix.cfg and the corpse list.
void LayOut(Node& node, const std::string& tosser, const std::vector<Corpse>& corpses) {
    fs::create_directories(node / "net");
    fs::create_directories(node / "fido" / "bases");
    node.WriteRaw("grimtok.cfg", OwnConfig);
    node.WriteRaw("fido/ventrix.cfg", tosser);
    std::string list;
    for (const Corpse& c : corpses) list += RecordBytes(c);
    node.WriteRaw("grimtok.trp", list);
}

// A message base last written `age` days ago.
void MakeBase(Node& node, const std::string& base, int age) {
    for (const char* ext : {".sqd", ".sqp", ".sql", ".sqi"}) {
        node.WriteRaw(base + ext, "base");
        node.SetAge(base + ext, age);
    }
}

bool BaseGone(const Node& node, const std::string& base) {
    for (const char* ext : {".sqd", ".sqp", ".sql", ".sqi"}) {
        if (node.Exists(base + ext)) return false;
    }
    return true;
}

// A removal run: the corpse of the dead one of two statements of one area
// name goes; the living statement, the end-of-file mark with the text after
// it, and the corpse of a file that is no longer one of the configuration's
// (a warning that names it; its base kept) do not stop it.
TEST(OperatorFiles, ARemovalTakesOnlyTheCorpsesStatement) {
    Node node;
    const std::string mark = "\x1A; the operator's notes after the mark\r\nECHOAREA OLD fido\\bases\\dead\r\n";
    LayOut(node, Address + "ECHOAREA FOO fido\\bases\\alive\r\nECHOAREA FOO fido\\bases\\dead\r\n" + mark,
           {{"fido\\ventrix.cfg", "fido\\bases\\dead", "FOO"}, {"fido\\gone.cfg", "fido\\bases\\gone", "GONE"}});
    MakeBase(node, "fido/bases/alive", 1);
    MakeBase(node, "fido/bases/dead", 100);
    MakeBase(node, "fido/bases/gone", 100);

    RunResult r = node.Run();
    EXPECT_EQ(r.exitStatus, 0);
    const std::string dropped = "Запись отброшена: файл не входит в конфигурацию Ventrix fido\\gone.cfg\r\n";
    EXPECT_EQ(Utf8(AfterBanner(r.console)), dropped);
    EXPECT_EQ(node.Read("fido/ventrix.cfg"), Address + "ECHOAREA FOO fido\\bases\\alive\r\n" + mark);
    EXPECT_TRUE(BaseGone(node, "fido/bases/dead"));
    EXPECT_FALSE(BaseGone(node, "fido/bases/alive"));
    EXPECT_FALSE(BaseGone(node, "fido/bases/gone"));
    EXPECT_FALSE(node.Exists("grimtok.trp"));
    // The run went on to its end: the store is there for the next run.
    for (const char* store : StoreFileNames) EXPECT_TRUE(node.Exists(store)) << store;
    const std::string log = Utf8(MaskStamps(node.Read("grimtok.log")));
    EXPECT_NE(log.find("<date> <time>     Удалена мертвая эха FOO\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("<date> <time> " + dropped), std::string::npos) << log;
}

// The rewritten configuration keeps the protection of the file it
// replaces: ventrix.cfg holds AreaFix passwords.
TEST(OperatorFiles, TheRewrittenConfigurationKeepsItsProtection) {
    if (UnderOs2Loader()) GTEST_SKIP() << "the OS/2 loader sets no attributes: a read-only file stays read-only";
    struct Case {
        const char* what;
        mode_t mode;
        bool hostOnly;  // a mode that only the host's programs keep whole
    } cases[] = {
        {"readable by its owner alone", 0600, true},
        {"and by its group", 0640, true},
        {"read-only", 0444, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.hostOnly && !IsHostProgram()) continue;
        Node node;
        LayOut(node, Address + "LINK 2:5020/1 #secret\r\nECHOAREA DEAD fido\\bases\\dead\r\n",
               {{"fido\\ventrix.cfg", "fido\\bases\\dead", "DEAD"}});
        MakeBase(node, "fido/bases/dead", 100);
        const fs::path cfg = node / "fido" / "ventrix.cfg";
        // Run as root, the file of another owner keeps that owner.
        const bool root = geteuid() == 0 && IsHostProgram();
        if (root) ASSERT_EQ(chown(cfg.c_str(), 1234, 1235), 0);
        ASSERT_EQ(chmod(cfg.c_str(), c.mode), 0);

        RunResult r = node.Run();
        EXPECT_EQ(Utf8(AfterBanner(r.console)), "");
        EXPECT_EQ(node.Read("fido/ventrix.cfg"), Address + "LINK 2:5020/1 #secret\r\n");
        struct stat st;
        ASSERT_EQ(stat(cfg.c_str(), &st), 0);
        if (c.hostOnly) {
            EXPECT_EQ(st.st_mode & 07777, c.mode);
        } else {
            EXPECT_EQ(st.st_mode & 0222, 0u) << std::oct << (st.st_mode & 07777);
        }
        if (root) {
            EXPECT_EQ(st.st_uid, 1234u);
            EXPECT_EQ(st.st_gid, 1235u);
        }
    }
}

// A named pipe where a base's .sqp file or an include file is expected is
// no file: the run neither waits on it nor reads it.
TEST(OperatorFiles, ANamedPipeIsNoFile) {
    if (OnWindowsProgram()) GTEST_SKIP() << "named pipes of the host are not the Windows program's";
    if (UnderOs2Loader()) GTEST_SKIP() << "the OS/2 loader opens a host pipe as the host does, waiting for a writer";
    Node node;
    LayOut(node, Address + "ECHOAREA PIPED fido\\bases\\piped\r\nECHOAREA DEAD fido\\bases\\dead\r\n", {});
    MakeBase(node, "fido/bases/dead", 100);
    ASSERT_EQ(mkfifo((node / "fido" / "bases" / "piped.sqp").c_str(), 0644), 0);
    RunResult r = node.Run("", 20);
    EXPECT_EQ(r.exitStatus, 0) << "the run did not end by itself";
    EXPECT_EQ(Utf8(AfterBanner(r.console)), "");
    // The area whose base cannot be looked at is passed over; the dead one
    // is found.
    const std::string log = Utf8(MaskStamps(node.Read("grimtok.log")));
    EXPECT_NE(log.find("Обнаружена мертвая эха DEAD\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("PIPED"), std::string::npos) << log;

    // An include file that is a pipe is an include file that cannot be read.
    Node included;
    LayOut(included, Address + "INCLUDE fido\\areas.cfg\r\n", {});
    ASSERT_EQ(mkfifo((included / "fido" / "areas.cfg").c_str(), 0644), 0);
    r = included.Run("", 20);
    EXPECT_EQ(r.exitStatus, 0) << "the run did not end by itself";
    EXPECT_EQ(Utf8(AfterBanner(r.console)), "Ошибка в ventrix.cfg при подключении файла fido\\areas.cfg\r\n");
}

// A link named grimtok.tmp in the letter directory, where the run tests
// that it can create a file, is removed, never written through: the file
// it points to keeps its text.
TEST(OperatorFiles, ALinkAtTheLetterDirectorysTestFileIsNotWrittenThrough) {
    if (OnWindowsProgram()) GTEST_SKIP() << "links of the host are not the Windows program's";
    Node node;
    LayOut(node, Address, {});
    node.WriteRaw("precious.txt", "the operator's text\r\n");
    fs::create_symlink(node / "precious.txt", node / "net" / "grimtok.tmp");
    RunResult r = node.Run();
    EXPECT_EQ(Utf8(AfterBanner(r.console)), "");
    EXPECT_EQ(node.Read("precious.txt"), "the operator's text\r\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(node / "net" / "grimtok.tmp")));
}

// A file of 4 GiB cannot be read with 32-bit offsets: it is a file that
// cannot be opened (here a KILLNOW list: error 38), never read round and
// round.
TEST(OperatorFiles, AFileOfFourGibibytesIsNotRead) {
    if (!IsHostProgram() && !OnWindowsProgram()) GTEST_SKIP() << "the OS/2 program's system has no such files";
    Node node;
    LayOut(node, Address, {});
    node.WriteRaw("grimtok.cfg", OwnConfig + "KILLNOW huge.lst\r\n");
    {
        std::ofstream huge(node / "huge.lst", std::ios::binary);
        huge << "RU.HUGE\r\n";
    }
    fs::resize_file(node / "huge.lst", (uint64_t{1} << 32) + 9);  // sparse: no room taken
    RunResult r = node.Run("", 60);
    EXPECT_EQ(r.exitStatus, 0) << "the run did not end by itself";
    EXPECT_EQ(Utf8(AfterBanner(r.console)), "Отсутствует подключаемый в grimtok.cfg файл HUGE.LST\r\n");
    EXPECT_EQ(fs::file_size(node / "huge.lst"), (uint64_t{1} << 32) + 9);
}

// A letter directory on the network (\\server\share\...): its test file
// and the letters go through the same name.  Here the host's "//tmp/..."
// stands for one.
TEST(OperatorFiles, ANetworkLetterDirectoryServes) {
    if (OnWindowsProgram()) GTEST_SKIP() << "the host's names are not the Windows program's";
    Node node;
    LayOut(node, Address + "LINK 2:5020/1 #pw\r\nECHOAREA DEAD fido\\bases\\dead 2:5020/1\r\n", {});
    MakeBase(node, "fido/bases/dead", 100);
    std::string network = "\\" + (node / "net").string();
    std::replace(network.begin(), network.end(), '/', '\\');
    ASSERT_EQ(network.substr(0, 2), "\\\\");
    node.WriteRaw("grimtok.cfg", "PATH fido\r\nWHEREPUT " + network + "\r\n");
    RunResult r = node.Run();
    EXPECT_EQ(Utf8(AfterBanner(r.console)), "");
    size_t letters = 0;
    for (const auto& e : fs::directory_iterator(node / "net")) letters += e.path().extension() == ".msg";
    EXPECT_EQ(letters, 2u);
    EXPECT_NE(node.Read("grimtok.log").find("WherePut=" + network + "\r\n"), std::string::npos);
}

// A line that the echo processor appends to ventrix.cfg while a removal
// copies it is never lost.
TEST(OperatorFiles, ALineAppendedDuringARemovalIsKept) {
    if (OnWindowsProgram()) GTEST_SKIP() << "a run under wine takes too long to start for the writer's pace";
    std::string areas;
    for (int i = 0; i < 4000; ++i) areas += "ECHOAREA AREA" + std::to_string(i) + " fido\\bases\\a" + std::to_string(i) + " 1 2 3\r\n";
    for (int trial = 0; trial < 6; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        Node node;
        LayOut(node, Address + "ECHOAREA DEAD fido\\bases\\dead\r\n" + areas, {});
        node.WriteRaw("grimtok.cfg", OwnConfig + "HOWMANY 5\r\n");
        MakeBase(node, "fido/bases/dead", 100);
        // The first run compiles the store and lists the dead area; the
        // second finds it due.
        ASSERT_EQ(AfterBanner(node.Run().console), "");
        node.WriteRaw("grimtok.trp", RecordBytes({"fido\\ventrix.cfg", "fido\\bases\\dead", "DEAD"}));

        std::atomic<bool> stop{false};
        std::vector<std::string> appended;
        std::thread writer([&] {
            for (int n = 0; !stop; ++n) {
                std::string line = "ECHOAREA NEW" + std::to_string(n) + " fido\\bases\\new\r\n";
                std::ofstream(node / "fido" / "ventrix.cfg", std::ios::binary | std::ios::app) << line;
                appended.push_back(line);
                std::this_thread::sleep_for(std::chrono::milliseconds(2 + trial));
            }
        });
        RunResult r = node.Run();
        stop = true;
        writer.join();
        EXPECT_EQ(r.exitStatus, 0);
        const std::string text = node.Read("fido/ventrix.cfg");
        for (const std::string& line : appended) EXPECT_NE(text.find(line), std::string::npos) << line;
        // The dead area went, unless the file kept changing: then it waits
        // with its base.
        EXPECT_EQ(text.find("ECHOAREA DEAD ") == std::string::npos, BaseGone(node, "fido/bases/dead"));
    }
}

}  // namespace
