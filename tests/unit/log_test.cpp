// The run log: the separator, the settings block, the event lines, the
// append that removes an end-of-file mark, and the log that cannot be made.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/settings.h"
#include "report/log.h"
#include "shared/run_state.h"
#include "support/harness.h"
#include "support/in_node.h"
#include "support/layered_os.h"
#include "support/test_os.h"

using namespace grimtok_test;
namespace fs = std::filesystem;

namespace {

Str255 S(const std::string& utf8) { return Text866(utf8); }

class LogTest : public InNodeTest {
  protected:
    void SetUp() override {
        InNodeTest::SetUp();
        ResetSettings();
        Settings.LogFile = S("test.log");
        Settings.Path = S("c:\\fido");
        Settings.WherePut = S("c:\\fido\\netmail");
        os_.now = {2026, 12, 16, 3, 10, 20, 30, 0};
    }
    void Event(LogEventKind kind, const std::string& s1 = "", const std::string& s2 = "") {
        EXPECT_EQ(LogEventText(kind, S(s1), S(s2)), Outcome::GoOn);
    }

    // The log's bytes, or a mark when there is none.
    std::string Log(const std::string& name = "test.log") {
        return node_.Exists(name) ? node_.Read(name) : "<no log>";
    }

};

TEST_F(LogTest, StartOfACompilingRunWithoutSetFlag) {
    fs::create_directories(node_ / "c:" / "fido");
    Settings.LogFile = S("c:\\fido\\grimtok.log");
    Settings.AllDay = 60;
    os_.now = {2001, 3, 5, 1, 9, 7, 2, 0};

    ASSERT_FALSE(::Run.LogStarted);
    Event(RunSeparator);
    EXPECT_TRUE(::Run.LogStarted);
    Event(SettingsHeader);

    std::string expected = Cp866(
        "\r\n"
        "****************************** 05-03-2001 ********************************\r\n"
        "05-03-2001 09:07:02 [ LogFile=c:\\fido\\grimtok.log\r\n"
        "                      Path=c:\\fido\r\n"
        "                      AllDay=60\r\n"
        "                      MakePkt=false \r\n"
        "                      WherePut=c:\\fido\\netmail\r\n"
        "                      Флаг не устанавливается ]\r\n");
    std::string log = Log("c:/fido/grimtok.log");
    EXPECT_EQ(log, expected) << Utf8(log);
    // The stamps read the clock; the run's own day is the run's to set.
    EXPECT_EQ(::Run.TodayDate.year, 0);
    EXPECT_EQ(::Run.Today, 0);
}

TEST_F(LogTest, SettingsBlockWithFlagAndPackets) {
    Settings.SetFlagGiven = true;
    Settings.SetFlag = S("flag.sem");
    Settings.MakePkt = true;
    Event(SettingsHeader);
    std::string log = Log();
    EXPECT_NE(log.find("\r\n                      MakePkt=true \r\n"), std::string::npos) << log;
    std::string tail = "\r\n                      SetFlag=flag.sem ]\r\n";
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << log;
}

TEST_F(LogTest, EventLines) {
    // The first word of the letters line starts with a Latin H and the third
    // ends with a Latin a; every other letter is Cyrillic.
    const std::string lettersNeeded = "    H" + Cp866("еобходимо создать письм") + "a: 2:5020/1.3" +
                                      Cp866(" в связи со смертью ") + "RU.DEAD";
    struct Case {
        LogEventKind kind;
        const char* s1;
        const char* s2;
        std::string line;  // code page 866, after the stamp
    } cases[] = {
        {LettersNeeded, "2:5020/1.3", "RU.DEAD", lettersNeeded},
        {LettersCreated, "2:5020/1", "", Cp866("    Созданы письма для 2:5020/1")},
        {FlagCreated, "", "", Cp866("    Создан флаг.")},
        {DeadAreaFound, "RU.DEAD", "", Cp866("    Обнаружена мертвая эха RU.DEAD")},
        {DeadAreaRemoved, "RU.ГОРЕ", "", Cp866("    Удалена мертвая эха RU.ГОРЕ")},
        {SubscribeRequested, "2:5020/1.3", "RU.ГОРЕ", Cp866("    Создан запрос на подписку на эху RU.ГОРЕ для 2:5020/1.3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        fs::remove(node_ / "test.log");
        Event(c.kind, c.s1, c.s2);
        EXPECT_EQ(Log(), "16-12-2026 10:20:30 " + c.line + "\r\n") << Utf8(Log());
    }
}

TEST_F(LogTest, AppendsToWhatTheLogHeld) {
    const std::string entry = "16-12-2026 10:20:30 " + Cp866("    Создан флаг.") + "\r\n";
    struct Case {
        const char* name;
        std::string before;  // empty: no log yet
        std::string after;
    } cases[] = {
        {"missing log is created", "", entry},
        {"old lines are kept", "old line\r\n", "old line\r\n" + entry},
        {"end-of-file mark is replaced", "old line\r\n\x1A", "old line\r\n" + entry},
        {"mark and what follows it go", "old line\r\n\x1Ajunk", "old line\r\n" + entry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(node_ / "test.log");
        if (!c.before.empty()) node_.WriteRaw("test.log", c.before);
        Event(FlagCreated);
        EXPECT_EQ(Log(), c.after);
    }
}

TEST_F(LogTest, LogThatCanNeitherBeAppendedNorCreatedEndsTheRun) {
    fs::create_directory(node_ / "test.log");
    // With error logging on, the report cannot open the log either and
    // says so with "!".
    for (bool errorsToLog : {false, true}) {
        SCOPED_TRACE(errorsToLog);
        os_.console.clear();
        ::Run.LogStarted = false;
        ::Run.ErrorsToLog = errorsToLog;
        EXPECT_EQ(LogEvent(FlagCreated), Outcome::EndRun);
        EXPECT_TRUE(::Run.LogStarted);
        EXPECT_EQ(Utf8(os_.console), errorsToLog ? "Ошибка создания лог-файла !\r\n" : "Ошибка создания лог-файла \r\n");
        EXPECT_TRUE(fs::is_directory(node_ / "test.log"));
    }
}

// A log that is there but cannot be opened for appending now (the system
// refuses, another program holds it) is never created anew, which would
// empty it: its lines stay, and the run ends with error 33.
TEST_F(LogTest, ALogThatCannotBeAppendedToNowKeepsItsLines) {
    node_.WriteRaw("test.log", "the lines of every earlier run\r\n");
    static const OsBackend* below = nullptr;
    LayeredOs refusing;
    below = refusing.below;
    refusing.table.Open = [](const Str255& name, OsOpenMode mode, OsLinkRule links, OsHandle* h) -> OsResult {
        return mode == OsOpenMode::ReadWrite ? OsFailure(13) : below->Open(name, mode, links, h);
    };
    EXPECT_EQ(LogEvent(FlagCreated), Outcome::EndRun);
    EXPECT_EQ(Log(), "the lines of every earlier run\r\n");
    EXPECT_EQ(Utf8(os_.console), "Ошибка создания лог-файла \r\n");
}

TEST_F(LogTest, EarlierPendingResultDoesNotBlockTheEntry) {
    SetIoResult({IoSystemFailure, 5});
    Event(DeadAreaFound, "RU.DEAD");
    EXPECT_EQ(Log(), "16-12-2026 10:20:30 " + Cp866("    Обнаружена мертвая эха RU.DEAD") + "\r\n");
    EXPECT_EQ(TakeIoResult(), 0);
}

}  // namespace
