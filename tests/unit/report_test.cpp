// The error reporter: console and log lines, warnings, the file phrase,
// the rerun it asks for, and the log that cannot be opened.  A report only
// shows and logs: what the failing step had open stays for it to close.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "config/settings.h"
#include "config/store.h"
#include "platform/cp866.h"
#include "report/report.h"
#include "shared/run_state.h"
#include "support/harness.h"
#include "support/in_node.h"
#include "support/test_os.h"

using namespace grimtok_test;
namespace fs = std::filesystem;

namespace {

Str255 U(const std::string& utf8) { return Text866(utf8); }

class ReportTest : public InNodeTest {
  protected:
    void SetUp() override {
        InNodeTest::SetUp();
        Settings.LogFile = U("test.log");
        Settings.Path = U("c:\\fido\\");
    }
    void TearDown() override {
        CloseStoreFiles();
        for (RecordFile* f : {&DaysStore, &EverStore, &KillStore, &KolldayStore, &IncludeStore}) f->name.len = 0;
        InNodeTest::TearDown();
    }

    // Reports by number: number is the grimtok.cfg line or, for a faulty
    // statement, 1 for ventrix.cfg under Settings.Path (any other names
    // the include file inc\\two.cfg); tells whether the report ends the run.
    static Outcome ReportByNumber(uint8_t code, int32_t number, const Str255& text) {
        const ::Report r = static_cast<::Report>(code);
        switch (KindOfReport(code)->argument) {
            case ReportArgument::OwnConfigLine:
                return ReportAtLineText(r, number, text);
            case ReportArgument::Statement:
            case ReportArgument::StatementBare:
                return ReportInStatementText(r, number == 1 ? U("c:\\fido\\ventrix.cfg") : U("inc\\two.cfg"), text);
            default:
                return ReportText(r, text);
        }
    }
    bool Ended(uint8_t code, int32_t number, const std::string& text) {
        return Ends(ReportByNumber(code, number, U(text)));
    }

    void OpenStore() {
        const char* names[] = {"days.cre", "ever.cre", "kill.cre", "kollday.cre", "include.cre"};
        for (int i = 0; i < 5; ++i) {
            AssignFile(*StoreFiles[i], U(names[i]));
            CreateRecords(*StoreFiles[i], 4);
        }
    }

    RecordFile* const StoreFiles[5] = {&DaysStore, &EverStore, &KillStore, &KolldayStore, &IncludeStore};

    std::string Log() { return node_.Exists("test.log") ? Utf8(node_.Read("test.log")) : "<no log>"; }

};

TEST_F(ReportTest, ConsoleAndLogLinesByKindOfCode) {
    struct Case {
        uint8_t code;
        int32_t number;
        const char* text;
        bool errorsToLog;
        bool ends;
        const char* console;
        const char* log;
    } cases[] = {
        // "!" keeps the report out of the log and is shown after the message.
        {2, 1, "!", true, true, "Не найден файл grimtok.cfg!\r\n", "<no log>"},
        // Line-number codes show the number, never the text.
        {1, 7, "!", true, true, "Неизвестная инструкция в файле grimtok.cfg, в строке 7\r\n", "<no log>"},
        {16, 12, "", true, true, "Слишком длинное имя эхи в файле grimtok.cfg. Строка 12\r\n",
         "16-12-2026 10:20:30 Слишком длинное имя эхи в файле grimtok.cfg. Строка 12\r\n"},
        {12, 3, "", false, true, "Cлишком большое значение параметра AllDay в файле grimtok.cfg. Строка 3\r\n",
         "<no log>"},
        // Warnings and number 0 return to the caller.
        {8, 0, "FOO.BAR", true, false, "Ошибка анализа описания подписчиков эхи FOO.BAR\r\n",
         "16-12-2026 10:20:30 Ошибка анализа описания подписчиков эхи FOO.BAR\r\n"},
        {34, 0, "", true, false,
         "Уже создано слишком много писем, дальнейшее их создание будет только после их отправки!\r\n",
         "16-12-2026 10:20:30 Уже создано слишком много писем, дальнейшее их создание будет только после их "
         "отправки!\r\n"},
        // The file phrase of ventrix.cfg: a Path ending in a backslash gives one backslash.
        {24, 1, "", true, false, "Некорректный адрес  в описании Link в файле \r\nc:\\fido\\ventrix.cfg\r\n",
         "16-12-2026 10:20:30 Некорректный адрес  в описании Link в файле c:\\fido\\ventrix.cfg\r\n"},
        {28, 1, "FOO", true, true, "Oшибка анализа ехи FOO\r\n, описанной в файле c:\\fido\\ventrix.cfg\r\n",
         "16-12-2026 10:20:30 Oшибка анализа ехи FOO, описанной в файле c:\\fido\\ventrix.cfg\r\n"},
        {4, 1, "", false, true, "Файл ventrix.cfg отсутствует или к нему указан неверный путь!\r\n", "<no log>"},
        {30, 1, "", true, true, "Ошибка работы с диком!\r\n", "16-12-2026 10:20:30 Ошибка работы с диком!\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        fs::remove(node_ / "test.log");
        os_.console.clear();
        ::Run.ErrorsToLog = c.errorsToLog;
        bool ended = Ended(c.code, c.number, c.text);
        EXPECT_EQ(ended, c.ends);
        EXPECT_EQ(Utf8(os_.console), c.console);
        EXPECT_EQ(Log(), c.log);
    }
}

TEST_F(ReportTest, AFaultyStatementOfAnIncludeFileNamesThatFile) {
    ASSERT_TRUE(Ended(9, 3, "AREA"));
    EXPECT_EQ(Utf8(os_.console), "Слишком длинное имя эхи AREA\r\n, описанной в файле inc\\two.cfg\r\n");
}

// A fatal report only shows and logs: the store files stay open for the
// run to close and erase, and every file stays in place.
TEST_F(ReportTest, AFatalReportLeavesTheFilesToTheirOwners) {
    OpenStore();
    node_.Write("grimtok.trp", "corpses");
    ASSERT_TRUE(Ended(30, 1, ""));
    for (RecordFile* f : StoreFiles) EXPECT_TRUE(f->open);
    EXPECT_TRUE(node_.Exists("kill.cre"));
    EXPECT_TRUE(node_.Exists("grimtok.trp"));
}

// A fatal report of a retryable kind in a run whose settings came from the
// store asks for the rerun: its notice is shown and logged.  Errors that do not allow it end the run, and a report
// that lets the run go on never asks for it.
TEST_F(ReportTest, RerunIsAskedOnlyByARetryableReportThatEndsARunFromTheStore) {
    struct Case {
        uint8_t code;
        int32_t number;
        bool fromStore;
        Outcome outcome;
    } cases[] = {
        {38, 1, true, Outcome::RetryRun},  {4, 1, true, Outcome::RetryRun}, {38, 1, false, Outcome::EndRun},
        {30, 1, true, Outcome::EndRun},    {20, 1, true, Outcome::EndRun},  {8, 0, true, Outcome::GoOn},
        {24, 1, true, Outcome::GoOn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        OpenStore();
        os_.console.clear();
        fs::remove(node_ / "test.log");
        ::Run.ErrorsToLog = true;
        ::Run.RunFromStore = c.fromStore;
        EXPECT_EQ(ReportByNumber(c.code, c.number, U("x")), c.outcome);
        bool notice = c.outcome == Outcome::RetryRun;
        EXPECT_EQ(Utf8(os_.console).find(" Попытка перекомпиляции файлов!\r\n") != std::string::npos, notice);
        EXPECT_EQ(Log().find(" Попытка перекомпиляции файлов!\r\n") != std::string::npos, notice);
        CloseStoreFiles();
        TakeIoResult();
    }
}

// A warning whose log cannot be opened is shown as error 33; with number 0
// it still lets the run go on, and never starts a rerun in its middle.
TEST_F(ReportTest, WarningWithAnUnopenableLogGoesOn) {
    fs::create_directory(node_ / "test.log");
    ::Run.ErrorsToLog = true;
    ::Run.RunFromStore = true;
    EXPECT_EQ(ReportByNumber(8, 0, U("FOO")), Outcome::GoOn);
    EXPECT_EQ(Utf8(os_.console), "Ошибка создания лог-файла !\r\n");
}

TEST_F(ReportTest, WarningLeavesTheStoreAlone) {
    AssignFile(KillStore, "kill.cre"_cp);
    CreateRecords(KillStore, 256);
    ASSERT_FALSE(Ended(25, 1, ""));
    EXPECT_TRUE(KillStore.open);
    EXPECT_TRUE(node_.Exists("kill.cre"));
}

TEST_F(ReportTest, LogThatCannotBeOpenedBecomesErrorThirtyThree) {
    fs::create_directory(node_ / "test.log");
    ::Run.ErrorsToLog = true;
    ASSERT_TRUE(Ended(16, 12, ""));
    EXPECT_EQ(Utf8(os_.console), "Ошибка создания лог-файла !\r\n");
    EXPECT_FALSE(::Run.ErrorsToLog);
}

TEST_F(ReportTest, PendingResultDoesNotSilenceTheReport) {
    SetIoResult({IoSystemFailure, 5});
    ASSERT_TRUE(Ended(30, 1, ""));
    EXPECT_EQ(Utf8(os_.console), "Ошибка работы с диком!\r\n");
}

TEST(TwoDigits, Table) {
    struct Case {
        int32_t n;
        const char* text;
    } cases[] = {{5, "05"}, {0, "00"}, {12, "12"}, {2001, "2001"}, {-5, "-5"}};
    for (const Case& c : cases) {
        ShortStr<11> s = TwoDigits(c.n);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.ch), s.len), c.text);
    }
}

TEST(LogStamp, DayMonthYearAndTime) {
    ShortStr<32> s = LogStamp({2001, 3, 5}, 9, 7, 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.ch), s.len), "05-03-2001 09:07:02 ");
}

}  // namespace
