// The compiled store across runs: reused while nothing it was made from has
// changed, rebuilt when anything has, and erased after a run that ends on
// an error, after one recompile-and-rerun when the settings came from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/harness.h"
#include "support/store_files.h"

using namespace grimtok_test;
namespace fs = std::filesystem;

namespace {

const std::string Separator = "****************************** ";

// What a run added to the log.
struct LoggedRun {
    RunResult result;
    std::string logged;
};

LoggedRun RunAndRead(const Node& node) {
    size_t before = node.Exists("grimtok.log") && fs::is_regular_file(node / "grimtok.log")
                        ? node.Read("grimtok.log").size()
                        : 0;
    LoggedRun r;
    r.result = node.Run();
    if (node.Exists("grimtok.log") && fs::is_regular_file(node / "grimtok.log")) {
        r.logged = Utf8(node.Read("grimtok.log").substr(before));
    }
    return r;
}

bool Compiled(const LoggedRun& r) { return r.logged.find(Separator) != std::string::npos; }

// Changes one byte of a file and gives it back its modification time, so
// that only its contents tell.
void ChangeByteKeepTime(const Node& node, const std::string& name, size_t at, char byte) {
    fs::file_time_type time = fs::last_write_time(node / name);
    std::string bytes = node.Read(name);
    bytes.at(at) = byte;
    WriteFileBytes(node / name, bytes);
    fs::last_write_time(node / name, time);
}

TEST(StoreCheck, ReusedWhileNothingChangedAndRebuiltWhenAnythingDid) {
    struct Case {
        const char* change;
        std::function<void(Node&)> apply;
        bool rebuilt;
    } cases[] = {
        {"nothing", [](Node&) {}, false},
        {"kollday.cre deleted", [](Node& n) { fs::remove(n / "kollday.cre"); }, true},
        {"one byte of kill.cre", [](Node& n) { ChangeByteKeepTime(n, "kill.cre", 200, 'x'); }, true},
        // What a run leaves that stopped between loading the store and its
        // closing steps.
        {"run marker err", [](Node& n) { ChangeByteKeepTime(n, "kill.cre", 1, 'e'); ChangeByteKeepTime(n, "kill.cre", 2, 'r'); ChangeByteKeepTime(n, "kill.cre", 3, 'r'); }, true},
        {"grimtok.cfg touched", [](Node& n) { n.SetAge("grimtok.cfg", 3); }, true},
        {"one character of ventrix.cfg", [](Node& n) { ChangeByteKeepTime(n, "fido/ventrix.cfg", 11, '5'); }, true},
        {"one character of an include file", [](Node& n) { ChangeByteKeepTime(n, "fido/areas.cfg", 9, 'e'); }, true},
        {"one character of a list file", [](Node& n) { ChangeByteKeepTime(n, "kill.lst", 0, 'S'); }, true},
        {"a letter in the stored node address", [](Node& n) { ChangeByteKeepTime(n, "ever.cre", 4 * 256 + 3, 'a'); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        Node node("store/node");
        LoggedRun first = RunAndRead(node);
        ASSERT_EQ(Utf8(AfterBanner(first.result.console)), "");
        ASSERT_TRUE(Compiled(first));
        c.apply(node);

        LoggedRun second = RunAndRead(node);
        EXPECT_EQ(second.result.exitStatus, 0);
        EXPECT_EQ(Utf8(AfterBanner(second.result.console)), "");
        EXPECT_EQ(Compiled(second), c.rebuilt) << second.logged;
        EXPECT_NE(second.logged.find("[ LogFile=grimtok.log"), std::string::npos) << second.logged;
        // Either way the closing steps leave a store the next run takes.
        EXPECT_EQ(StoredString(StoreRecord(node, "kill.cre", 256, 0)), "nor");
        LoggedRun third = RunAndRead(node);
        EXPECT_FALSE(Compiled(third)) << third.logged;
    }
}

TEST(StoreCheck, TouchedVentrixConfigMeansAFullScanButNoRebuild) {
    Node node("store/node");
    ASSERT_TRUE(Compiled(RunAndRead(node)));
    node.SetTime("fido/ventrix.cfg", 2026, 1, 2, 10, 20, 30);

    LoggedRun second = RunAndRead(node);
    EXPECT_FALSE(Compiled(second)) << second.logged;
    EXPECT_EQ(KolldayRecord(node, 3), PackedTime(2026, 1, 2, 10, 20, 30));
    int32_t next = KolldayRecord(node, 6);
    EXPECT_TRUE(next == DayNumberOf(AddDays(Today(), 30)) || next == DayNumberOf(AddDays(Today(), 31))) << next;
}

TEST(StoreCheck, LogThatCannotBeWrittenEndsTheRunAfterOneRecompilation) {
    Node node("store/node");
    ASSERT_TRUE(Compiled(RunAndRead(node)));
    fs::remove(node / "grimtok.log");
    fs::create_directory(node / "grimtok.log");

    // The report itself cannot go to the log either: it shows "!", and
    // error logging is off for the rest of the run.
    RunResult r = node.Run();
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(Utf8(AfterBanner(r.console)),
              "Ошибка создания лог-файла !\r\n"
              " Попытка перекомпиляции файлов!\r\n"
              "Ошибка создания лог-файла \r\n");
    for (const char* name : StoreFileNames) EXPECT_FALSE(node.Exists(name)) << name;
}

// A run from the store logs its error reports whatever its log is called:
// an unattended program's log must hold its errors.  The warning here is
// met in the link pass of a run that reuses the store.
TEST(StoreCheck, ErrorsOfARunFromTheStoreAreLogged) {
    const std::string warning24 = "Некорректный адрес  в описании Link в файле ";
    struct Case {
        const char* what;
        std::string logFile;  // the LOGFILE statement, or none
        std::string log;
    } cases[] = {
        {"without LOGFILE", "", "grimtok.log"},
        {"LOGFILE without a backslash", "LOGFILE node.log\r\n", "node.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node node("store/node");
        node.WriteRaw("grimtok.cfg", c.logFile + node.Read("grimtok.cfg"));
        node.WriteRaw("fido/ventrix.cfg", node.Read("fido/ventrix.cfg") + "LINK 2:5020/9x #pw\r\n");
        ASSERT_EQ(AfterBanner(node.Run().console), "");
        ASSERT_TRUE(node.Exists(c.log));
        const size_t before = node.Read(c.log).size();
        node.WriteRaw("grimtok.let", QueueRecordBytes("#&0") + QueueRecordBytes("GONE.AREA") +
                                         QueueRecordBytes("2:5020/1 "));

        RunResult second = node.Run();
        EXPECT_EQ(Utf8(AfterBanner(second.console)), warning24 + "\r\nfido\\ventrix.cfg\r\n");
        const std::string logged = Utf8(MaskStamps(node.Read(c.log).substr(before)));
        EXPECT_EQ(logged.find(Separator), std::string::npos) << "the store was not reused";
        EXPECT_NE(logged.find("<date> <time> " + warning24 + "fido\\ventrix.cfg\r\n"), std::string::npos) << logged;
    }
}

TEST(StoreCheck, MissingVentrixConfigEndsTheRunWithErrorFour) {
    Node node("store/node");
    ASSERT_TRUE(Compiled(RunAndRead(node)));
    fs::remove(node / "fido" / "ventrix.cfg");

    RunResult r = node.Run();
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(Utf8(AfterBanner(r.console)), "Файл ventrix.cfg отсутствует или к нему указан неверный путь!\r\n");
    for (const char* name : StoreFileNames) EXPECT_FALSE(node.Exists(name)) << name;
}

}  // namespace
