// What a run makes and what it opens in a node's folder: every file it
// makes gets the permissions the file creation mask leaves, as with any
// tool; a symbolic link in the place of one of the program's own files is
// an error that names it, and nothing the link leads to is read, written
// or made; the log and the flag, whose names the operator sets, follow a
// link only when the link and its file have one owner.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "support/corpses_records.h"
#include "support/creation_mask.h"
#include "support/harness.h"
#include "support/store_files.h"

using namespace grimtok_test;
namespace fs = std::filesystem;

namespace {

bool OnWindowsProgram() { return PlatformWord() == "WINDOWS"; }
bool OnOs2Program() { return PlatformWord() == "OS2"; }

const std::string LinkInPlace = "Вместо служебного файла программы найдена ссылка ";

// A node whose run finds DEAD.AREA dead, lists its corpse for a week and
// writes its letters: every file of the program is made or written in it.
void LayOutNode(Node& node, const std::string& more = "") {
    node.Write("grimtok.cfg", "PATH fido\r\nWHEREPUT net\r\nSETFLAG flag.sem\r\nHOWMANY 7\r\n" + more);
    node.Write("fido/ventrix.cfg", "ADDRESS 2:5020/1234\r\nLINK 2:5020/1 #pw\r\nECHOAREA DEAD.AREA b\\dead 1\r\n");
    fs::create_directories(node / "net");
    node.WriteRaw("b/dead.sqp", "base");
    node.SetAge("b/dead.sqp", 400);
}

mode_t ModeOf(const fs::path& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Every entry under dir with its bytes, inode and mode.
using Entries = std::map<std::string, std::tuple<std::string, ino_t, mode_t>>;
Entries Snapshot(const fs::path& dir) {
    Entries entries;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        struct stat st;
        lstat(e.path().c_str(), &st);
        entries[fs::relative(e.path(), dir).string()] = {
            e.is_regular_file() && !e.is_symlink() ? ReadFileBytes(e.path()) : "", st.st_ino, st.st_mode};
    }
    return entries;
}

// A tosser or mailer that runs as another user of the node's group reads
// the letters; the store, lists, log, flag and lock are made alike.
TEST(OwnFiles, WhatARunMakesTakesWhatTheCreationMaskLeaves) {
    if (OnWindowsProgram()) GTEST_SKIP() << "wine's server makes the Windows program's files with its own mask";
    if (UnderOs2Loader()) GTEST_SKIP() << "the OS/2 loader makes the OS/2 program's files by a code of its own";
    for (mode_t mask : {mode_t{027}, mode_t{002}}) {
        for (const char* letters : {"", "MAKEPKT\r\n"}) {
            SCOPED_TRACE(testing::Message() << "umask " << std::oct << mask << (letters[0] ? ", packets" : ""));
            Node node;
            LayOutNode(node, letters);
            RunResult r;
            {
                CreationMask scoped(mask);
                r = node.Run();
            }
            ASSERT_EQ(Utf8(AfterBanner(r.console)), "");
            std::vector<std::string> made = {"grimtok.trp", "grimtok.log", "grimtok.lck", "flag.sem"};
            for (const char* store : StoreFileNames) made.push_back(store);
            size_t letterCount = 0;
            for (const auto& e : fs::directory_iterator(node / "net")) {
                made.push_back(fs::relative(e.path(), node.Dir()).string());
                ++letterCount;
            }
            EXPECT_EQ(letterCount, 2u);
            for (const std::string& f : made) EXPECT_EQ(ModeOf(node / f), 0666 & ~mask) << f;
        }
    }
}

// The table of planted links: each of the program's own files, as a link
// to a file outside what the configuration names and as a link to nothing.
// The run names the link and ends before it touches anything; the files
// outside keep their bytes and inodes, and nothing is made where a link
// leads to nothing.  The store's links go with the store, which a run that
// ends on an error erases; the others stay until the operator removes them.
TEST(OwnFiles, ALinkInPlaceOfAFileOfTheProgramTouchesNothingBehindIt) {
    if (OnWindowsProgram()) GTEST_SKIP() << "links of the host are not the Windows program's";
    if (OnOs2Program()) GTEST_SKIP() << "OS/2 has no links: the OS/2 program's host follows the host's";
    struct Planted {
        const char* name;
        bool staysAfterTheRun;
    } planted[] = {
        {"days.cre", false},   {"ever.cre", false},   {"include.cre", false}, {"kill.cre", false},
        {"kollday.cre", false}, {"grimtok.trp", true}, {"grimtok.let", true},  {"grimtok.jrn", true},
        {"grimtok.lck", true},
    };
    for (const Planted& p : planted) {
        for (bool toNothing : {false, true}) {
            SCOPED_TRACE(std::string(p.name) + (toNothing ? ", a link to nothing" : ", a link to a file"));
            Node node;
            LayOutNode(node);
            fs::create_directories(node / "elsewhere");
            node.WriteRaw("elsewhere/precious", "the operator's bytes\r\n");
            const fs::path target = node / "elsewhere" / (toNothing ? "missing" : "precious");
            fs::create_symlink(target, node / p.name);
            const Entries before = Snapshot(node / "elsewhere");
            const std::string config = node.Read("fido/ventrix.cfg");

            RunResult r = node.Run();
            EXPECT_EQ(r.exitStatus, 0);
            EXPECT_EQ(Utf8(AfterBanner(r.console)), LinkInPlace + p.name + "\r\n");
            EXPECT_EQ(Snapshot(node / "elsewhere"), before);
            EXPECT_EQ(fs::is_symlink(node / p.name), p.staysAfterTheRun);
            // Nothing of the node was acted on.
            EXPECT_EQ(node.Read("fido/ventrix.cfg"), config);
            EXPECT_TRUE(fs::is_empty(node / "net"));
            EXPECT_TRUE(node.Exists("b/dead.sqp"));
            const std::string log = Utf8(MaskStamps(node.Read("grimtok.log")));
            EXPECT_NE(log.find("<date> <time> " + LinkInPlace + p.name + "\r\n"), std::string::npos) << log;
        }
    }
}

// The log and the flag, in a folder the node's user may write in, of a run
// started as root: a link there made by that user to root's file is not
// followed, nor one to nothing; a link of the file's own owner is.
TEST(OwnFiles, TheLogAndTheFlagFollowALinkOfTheirFilesOwnerOnly) {
    if (OnWindowsProgram()) GTEST_SKIP() << "links of the host are not the Windows program's";
    if (OnOs2Program()) GTEST_SKIP() << "OS/2 has no links: the OS/2 program's host follows the host's";
    const bool root = geteuid() == 0;
    enum class Behind { OwnersFile, OthersFile, Nothing };
    struct Case {
        const char* what;
        const char* name;
        Behind behind;
        const char* console;  // after the banner
        bool followed;
    } cases[] = {
        {"the log, a link to a file of another owner", "grimtok.log", Behind::OthersFile,
         "Ошибка создания лог-файла !\r\n", false},
        {"the log, a link to nothing", "grimtok.log", Behind::Nothing, "Ошибка создания лог-файла !\r\n", false},
        {"the log, a link of its file's owner", "grimtok.log", Behind::OwnersFile, "", true},
        {"the flag, a link to a file of another owner", "flag.sem", Behind::OthersFile,
         "Невозможно создать флаг. Ошибка в grimtok.cfg строка 3\r\n", false},
        {"the flag, a link to nothing", "flag.sem", Behind::Nothing,
         "Невозможно создать флаг. Ошибка в grimtok.cfg строка 3\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.behind == Behind::OthersFile && !root) continue;  // only root gives a link to another user
        Node node;
        LayOutNode(node);
        fs::create_directories(node / "elsewhere");
        node.WriteRaw("elsewhere/root.txt", "");
        const fs::path target = node / "elsewhere" / (c.behind == Behind::Nothing ? "missing" : "root.txt");
        fs::create_symlink(target, node / c.name);
        // The node's user (1234) made the link; root's file is behind it.
        if (c.behind == Behind::OthersFile) ASSERT_EQ(lchown((node / c.name).c_str(), 1234, 1234), 0);
        const Entries before = Snapshot(node / "elsewhere");

        RunResult r = node.Run();
        EXPECT_EQ(Utf8(AfterBanner(r.console)), c.console);
        if (c.followed) {
            const std::string log = Utf8(MaskStamps(ReadFileBytes(target)));
            EXPECT_NE(log.find("Обнаружена мертвая эха DEAD.AREA"), std::string::npos) << log;
            EXPECT_EQ(std::get<1>(Snapshot(node / "elsewhere")["root.txt"]), std::get<1>(before.at("root.txt")));
        } else {
            EXPECT_EQ(Snapshot(node / "elsewhere"), before);
            EXPECT_TRUE(fs::is_symlink(node / c.name));
        }
    }
}

// Forged records: a corpse of grimtok.trp and a journal that name a file
// outside what the configuration names, with the base of an area it
// defines.  The run reads, rewrites and erases none of it: the file keeps
// its bytes and inode, the base stays, and each record is dropped with a
// warning that names the file.
TEST(OwnFiles, ARecordNamingAFileOutsideTheConfigurationTouchesNothing) {
    using corpses_test::Corpse;
    const std::string victim = "   indented line\r\nECHOAREA VICTIM elsewhere\\base\r\n";
    const std::string dropped = "Запись отброшена: файл не входит в конфигурацию Ventrix elsewhere\\victim.cfg\r\n";
    for (bool journal : {false, true}) {
        SCOPED_TRACE(journal ? "a forged journal" : "a forged corpse");
        Node node;
        LayOutNode(node);
        node.WriteRaw("elsewhere/victim.cfg", victim);
        node.WriteRaw("elsewhere/base.sqd", "the operator's base");
        const Corpse forged{"elsewhere\\victim.cfg", "elsewhere\\base", "VICTIM"};
        if (journal) {
            node.WriteRaw("grimtok.jrn", corpses_test::JournalBytes(forged.configFile, "   indented line\r\n", {forged}));
        } else {
            node.WriteRaw("grimtok.trp", corpses_test::RecordBytes(forged));
        }
        const Entries before = Snapshot(node / "elsewhere");

        RunResult r = node.Run();
        EXPECT_EQ(Utf8(AfterBanner(r.console)), dropped);
        EXPECT_EQ(Snapshot(node / "elsewhere"), before);
        EXPECT_FALSE(node.Exists("grimtok.jrn"));
        const std::string log = Utf8(MaskStamps(node.Read("grimtok.log")));
        EXPECT_NE(log.find("<date> <time> " + dropped), std::string::npos) << log;
        EXPECT_EQ(log.find("VICTIM"), std::string::npos) << log;
        // The node's own dead area is dealt with as ever.
        EXPECT_NE(log.find("Обнаружена мертвая эха DEAD.AREA"), std::string::npos) << log;
    }
}

// An include file that is a symbolic link to the sysop's shared list of
// areas: the removal rewrites the shared list, and the link stays.
TEST(OwnFiles, AnIncludeFileThatIsALinkStaysALink) {
    if (OnWindowsProgram()) GTEST_SKIP() << "links of the host are not the Windows program's";
    if (OnOs2Program()) GTEST_SKIP() << "OS/2 has no links: the OS/2 program's host follows the host's";
    Node node;
    LayOutNode(node, "");
    node.Write("grimtok.cfg", "PATH fido\r\nWHEREPUT net\r\nHOWMANY 0\r\n");
    node.Write("fido/ventrix.cfg", "ADDRESS 2:5020/1234\r\nINCLUDE fido\\areas.cfg\r\n");
    node.WriteRaw("shared/areas.cfg", "ECHOAREA DEAD.AREA b\\dead\r\nECHOAREA LIVE.AREA b\\live\r\n");
    node.WriteRaw("b/live.sqp", "base");
    fs::create_symlink("../shared/areas.cfg", node / "fido" / "areas.cfg");

    RunResult r = node.Run();
    EXPECT_EQ(Utf8(AfterBanner(r.console)), "");
    EXPECT_TRUE(fs::is_symlink(node / "fido" / "areas.cfg"));
    EXPECT_EQ(node.Read("shared/areas.cfg"), "ECHOAREA LIVE.AREA b\\live\r\n");
    EXPECT_FALSE(node.Exists("b/dead.sqp"));
    EXPECT_TRUE(node.Exists("b/live.sqp"));
}

}  // namespace
