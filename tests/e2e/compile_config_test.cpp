// Compiling grimtok.cfg and its area list files into the store: the store
// files record by record, the log's separator and settings block, and
// every fault of grimtok.cfg with its report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/store_files.h"

using namespace grimtok_test;
namespace fs = std::filesystem;

namespace {

// The separator as MaskStamps leaves it, with a placeholder for the date. It opens with a line
// break of its own, so a log that begins with it begins with an empty line. Its 30 and 32
// asterisks are matched again, with a real date, by the clock test's pattern.
const std::string Separator =
    "\r\n****************************** <date> ********************************\r\n";
// Ends in a blank, so a message or the settings' opening bracket can be appended to it directly.
const std::string Stamp = "<date> <time> ";

// The echo processor's configuration in fido, for the runs that get past
// the compilation.
const std::string TosserConfig = "ADDRESS 2:5020/1234\r\n";

// Lists the names directly in the node's directory, without descending into fido or the letter
// directory. The iterator's order is unspecified, which does no harm here: callers expect one name
// or none, and a second log fails the comparison in either order.
std::vector<std::string> LogFilesIn(const Node& node) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(node.Dir())) {
        if (e.path().extension() == ".log") out.push_back(e.path().filename().string());
    }
    return out;
}

TEST(CompileConfig, WritesEveryStatementIntoTheStore) {
    Node node("compile/node");
    // WHEREPUT must name a directory that exists, or the compilation stops with a report, so it is
    // made before the run.
    fs::create_directory(node / "netmail");
    // Two blanks are what a flag holds, so the run may erase this file. The end of the test checks
    // that it did.
    node.WriteRaw("flag.sem", "  ");
    // The store records the modification times of grimtok.cfg and of the list files. They are
    // fixed before the run so that kollday.cre and include.cre can be compared with known values.
    node.SetTime("grimtok.cfg", 2025, 3, 5, 9, 7, 3);
    node.SetTime("kill.lst", 2024, 12, 31, 23, 59, 58);
    node.SetTime("ever.lst", 2001, 1, 2, 3, 4, 6);
    node.SetTime("more.lst", 2010, 6, 15, 12, 30, 0);

    RunResult r = node.Run();
    EXPECT_EQ(r.exitStatus, 0);
    // A faulty configuration also ends with exit status 0, so it is the empty console after the
    // banner that shows the compilation went through.
    EXPECT_EQ(Utf8(AfterBanner(r.console)), "");

    // The store keeps names as bytes of code page 866, so the Cyrillic area name is converted from
    // the source's UTF-8 before comparing.
    EXPECT_EQ(NameDaysRecords(node.Read("days.cre")),
              (std::vector<NameDays>{{"RU.FLAME", 10}, {Cp866("RU.тест"), 0}, {"SU.GENERAL", 7}}));
    // Positions carry meaning in this file: records 0 to 3 are the log, the echo processor's
    // directory, the letter directory and the flag file, and the area names start at 5. The size
    // is asserted first because index 4 is read and erased below.
    std::vector<std::string> ever = StringRecords(node.Read("ever.cre"));
    ASSERT_EQ(ever.size(), 9u);
    // Record 4 is the node address: not set when compiled, then the
    // ADDRESS of ventrix.cfg once the full read has taken it.
    EXPECT_TRUE(ever[4] == std::string(1, '\0') || ever[4] == "2:5020/1234") << ever[4];
    // With the one varying record taken out, the other eight can be compared in a single step,
    // order included. RU.SYSOP moves from index 5 to 4.
    ever.erase(ever.begin() + 4);
    EXPECT_EQ(ever, (std::vector<std::string>{"node.log", "fido", "netmail\\", "flag.sem", "RU.SYSOP",
                                              "SU.GENERAL", "RU.LOCAL", "RU.FIDO"}));
    EXPECT_EQ(StringRecords(node.Read("kill.cre")), (std::vector<std::string>{"nor", "RU.SPAM", "RU.SPAM.TOO"}));
    // These records have the same layout as those of days.cre, but the number is the list file's
    // packed modification time instead of a count of days. The names are expected in capitals
    // although the files on disk are in small letters.
    EXPECT_EQ(NameDaysRecords(node.Read("include.cre")),
              (std::vector<NameDays>{{"KILL.LST", PackedTime(2024, 12, 31, 23, 59, 58)},
                                     {"EVER.LST", PackedTime(2001, 1, 2, 3, 4, 6)},
                                     {"MORE.LST", PackedTime(2010, 6, 15, 12, 30, 0)}}));
    std::vector<int32_t> kollday = IntRecords(node.Read("kollday.cre"));
    // Index 10 is the highest one read below, so at least eleven numbers must be there.
    ASSERT_GE(kollday.size(), 11u);
    EXPECT_EQ(kollday[0], PackedTime(2025, 3, 5, 9, 7, 3));
    EXPECT_EQ(kollday[1], 45);  // ALLDAY
    EXPECT_EQ(kollday[2], 3);   // HOWMANY
    EXPECT_EQ(kollday[10], 1);  // MAKEPKT

    // The separator went to the log of LOGFILE, the first that took effect.
    EXPECT_EQ(LogFilesIn(node), std::vector<std::string>{"node.log"});
    // One stamp covers the whole block. The later lines are indented past the width of a real
    // stamp and the bracket, so the settings line up under LogFile. The blank after true belongs
    // to the expected text.
    EXPECT_EQ(Utf8(MaskStamps(node.Read("node.log"))),
              Separator + Stamp +
                  "[ LogFile=node.log\r\n"
                  "                      Path=fido\r\n"
                  "                      AllDay=45\r\n"
                  "                      MakePkt=true \r\n"
                  "                      WherePut=netmail\\\r\n"
                  "                      SetFlag=flag.sem ]\r\n");
    // The flag file was erased, and so was the letter directory's test file.
    EXPECT_FALSE(node.Exists("flag.sem"));
    EXPECT_TRUE(fs::is_empty(node / "netmail"));
}

// grimtok.cfg texts that compile, and what they set.
TEST(CompileConfig, AcceptsWhatASysopWrites) {
    // The two statements a configuration can't do without: leaving out either one is a reported
    // fault, as the table of faults below shows.
    const std::string minimal = "PATH fido\r\nWHEREPUT net\r\n";
    // What follows the LogFile line of the settings block, with %A and %M filled in for each case.
    // The last line says that no flag is set, which holds because none of these configurations has
    // a SETFLAG.
    const std::string header =
        "                      Path=fido\r\n"
        "                      AllDay=%A\r\n"
        "                      MakePkt=%M \r\n"
        "                      WherePut=net\r\n"
        "                      Флаг не устанавливается ]\r\n";
    // The numbers are those expected in the store. Without statements of their own they are 50, 0
    // and 2. A makePkt of 2 is logged as false, and MAKEPKTS turns it into 1, logged as true. For
    // ALLDAY the leading digits count, so 30x gives 30, and a later statement replaces an earlier
    // one, so 9 followed by 12 gives 12.
    struct Case {
        const char* what;
        std::string config;
        int32_t allDay, howMany, makePkt;
        std::string logName;  // where the separator and the settings go
    } cases[] = {
        {"the defaults", minimal, 50, 0, 2, "grimtok.log"},
        {"ALLDAY 30x sets 30", minimal + "ALLDAY 30x\r\n", 30, 0, 2, "grimtok.log"},
        {"HOWMANY 0 is allowed, the last ALLDAY counts", minimal + "HOWMANY 0\r\nallday 9\r\nALLDAY 12\r\n", 12, 0, 2,
         "grimtok.log"},
        {"MAKEPKTS sets MakePkt", minimal + "MAKEPKTS\r\n", 50, 0, 1, "grimtok.log"},
        {"a line starting with X is passed over", "Xyz 1\r\n" + minimal, 50, 0, 2, "grimtok.log"},
        {"a line feed ends a statement", "PATH fido\nWHEREPUT net\nHOWMANY 4\tdays\n", 50, 4, 2, "grimtok.log"},
        {"LOGFILE followed by blanks alone names no log", minimal + "LOGFILE   \r\n", 50, 0, 2, "grimtok.log"},
        {"a lower-case LOGFILE", minimal + "logfile run.log\r\n", 50, 0, 2, "run.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh node for each case: a store left by the previous case could be used in place of
        // the new configuration, and its log would spoil the list of log files.
        Node node;
        fs::create_directory(node / "net");
        node.WriteRaw("fido/ventrix.cfg", TosserConfig);
        node.WriteRaw("grimtok.cfg", c.config);
        RunResult r = node.Run();
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(Utf8(AfterBanner(r.console)), "");
        std::vector<int32_t> kollday = IntRecords(node.Read("kollday.cre"));
        ASSERT_GE(kollday.size(), 11u);
        EXPECT_EQ(kollday[1], c.allDay);
        // HOWMANY does not appear in the settings block, so the store is the one place where this
        // test can see it.
        EXPECT_EQ(kollday[2], c.howMany);
        EXPECT_EQ(kollday[10], c.makePkt);
        EXPECT_EQ(LogFilesIn(node), std::vector<std::string>{c.logName});
        std::string expected = header;
        // Each placeholder is two characters long and occurs once. If one were missing from the
        // header, find would return npos and replace would throw, failing the test.
        expected.replace(expected.find("%A"), 2, std::to_string(c.allDay));
        expected.replace(expected.find("%M"), 2, c.makePkt == 1 ? "true" : "false");
        EXPECT_EQ(Utf8(MaskStamps(node.Read(c.logName))), Separator + Stamp + "[ LogFile=" + c.logName + "\r\n" + expected);
    }
}

// The separator is written once the first LOGFILE takes effect, before the second is read. The
// settings are written after the whole file has been read, and so go to the last name given.
TEST(CompileConfig, SecondLogFileTakesTheSettingsButNotTheSeparator) {
    Node node;
    fs::create_directory(node / "net");
    node.WriteRaw("fido/ventrix.cfg", TosserConfig);
    node.WriteRaw("grimtok.cfg", "LOGFILE first.log\r\nPATH fido\r\nLOGFILE second.log\r\nWHEREPUT net\r\n");
    RunResult r = node.Run();
    EXPECT_EQ(Utf8(AfterBanner(r.console)), "");
    // Exact equality, so that anything written to the first log after the separator fails the
    // test.
    EXPECT_EQ(MaskStamps(node.Read("first.log")), Separator);
    std::string second = MaskStamps(node.Read("second.log"));
    EXPECT_TRUE(second.starts_with(Stamp + "[ LogFile=second.log\r\n")) << Utf8(second);
    EXPECT_FALSE(node.Exists("grimtok.log"));
    // The store must keep the later name, the one the settings block reports. With an empty store,
    // at() throws instead of reading past the end.
    EXPECT_EQ(StringRecords(node.Read("ever.cre")).at(0), "second.log");
}

// A run is dated by the local clock: with the clock fixed on another day,
// the log's separator carries that day and the settings' stamp that day
// and the time the run started at.
TEST(CompileConfig, TheLogIsDatedByTheLocalClock) {
    // The function returns the reason why the clock can't be fixed here, or an empty string when
    // it can. A skip leaves the test at once.
    if (std::string why = FixedClockObstacle(); !why.empty()) GTEST_SKIP() << why;
    Node node;
    fs::create_directory(node / "net");
    node.WriteRaw("fido/ventrix.cfg", TosserConfig);
    node.WriteRaw("grimtok.cfg", "PATH fido\r\nWHEREPUT net\r\n");
    RunResult r = node.Run("2031-02-28 10:00:00");
    EXPECT_EQ(Utf8(AfterBanner(r.console)), "");
    // Read without masking, since the dates themselves are being tested.
    const std::string log = node.Read("grimtok.log");
    // The clock runs on from 10:00:00, so the pattern leaves the last digit of the minutes and the
    // seconds open: a start up to 10:09:59 passes. The day must be exact in both places.
    EXPECT_TRUE(std::regex_search(
        log, std::regex(R"(^\r\n\*{30} 28-02-2031 \*{32}\r\n28-02-2031 10:0\d:\d\d \[ LogFile=grimtok\.log\r\n)")))
        << Utf8(log);
}

// The flag file is erased when the settings are compiled or checked, but
// only a file that holds no more than a flag's two blanks: anything else
// (the configuration named by a slip of the pen) is kept, error 29.
TEST(CompileConfig, SetFlagErasesOnlyAFlag) {
    const std::string error29 = "Невозможно создать флаг. Ошибка в grimtok.cfg строка 3";
    // Serves twice: as the configuration each run needs, and in the last case as the file that
    // SETFLAG names by mistake, which must survive unchanged.
    const std::string tosser = "ADDRESS 2:5020/1234\r\nECHOAREA LIVE b\\live\r\n";
    // The limit lies between two and three blanks. Length alone does not decide: a single letter
    // is shorter than a flag and is still kept.
    struct Case {
        const char* what;
        std::string flagName, flag;  // the flag file and what it holds
        bool erased;
    } cases[] = {
        {"two blanks", "flag.sem", "  ", true},
        {"an empty file", "flag.sem", "", true},
        {"one blank", "flag.sem", " ", true},
        {"three blanks", "flag.sem", "   ", false},
        {"a letter", "flag.sem", "x", false},
        {"the echo processor's configuration", "fido\\ventrix.cfg", tosser, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool fromStore : {false, true}) {
            SCOPED_TRACE(fromStore ? "a run from the store" : "a compiling run");
            Node node;
            fs::create_directory(node / "net");
            node.WriteRaw("fido/ventrix.cfg", tosser);
            node.WriteRaw("grimtok.cfg", "PATH fido\r\nWHEREPUT net\r\nSETFLAG " + c.flagName + "\r\n");
            std::string flagFile = c.flagName;
            // The configuration is given the name with backslashes, while the test reaches the
            // file through the host's path: fido\ventrix.cfg becomes fido/ventrix.cfg.
            std::replace(flagFile.begin(), flagFile.end(), '\\', '/');
            // The first run has to compile without a fault, so whatever SETFLAG names must be
            // absent at that time. The echo processor's configuration is already there, which is
            // why that case is left to the compiling run.
            if (fromStore) {
                // The store was made with the flag absent; the file appears later.
                if (flagFile != "flag.sem") continue;
                ASSERT_EQ(AfterBanner(node.Run().console), "");
                // Without a store the next run would compile again, and this pass would merely
                // repeat the other one.
                ASSERT_TRUE(node.Exists("kollday.cre"));
            }
            node.WriteRaw(flagFile, c.flag);
            RunResult r = node.Run();
            EXPECT_EQ(Utf8(AfterBanner(r.console)), c.erased ? "" : error29 + "\r\n");
            EXPECT_EQ(node.Exists(flagFile), !c.erased);
            // A refused file must also keep its contents, byte for byte.
            if (!c.erased) EXPECT_EQ(node.Read(flagFile), c.flag);
        }
    }
}

// A grimtok.cfg with a fault: the report on the console and in the log
// (the one LOGFILE named, or grimtok.log before that) unless it is kept
// out, no store left behind.
TEST(CompileConfig, ReportsEveryFaultAndLeavesNoStore) {
    // A marker in the table, not log text: it stands for a log that holds the stamped report and
    // no separator. The comparison at the end of the loop expands it.
    const std::string Logged = "<the report alone>";
    const std::string ok = "PATH fido\r\nWHEREPUT net\r\n";
    // One character more than the 255 a name may have.
    const std::string longWord(256, 'w');
    // The messages that end in a blank are completed in the table, with a line number or, for a
    // missing list file, with its name.
    const std::string msg1 = "Неизвестная инструкция в файле grimtok.cfg, в строке ";
    const std::string msg3 = "Неверный тип в файле grimtok.cfg, в строке ";
    const std::string msg18 = "Не указан в grimtok.cfg маршрут для писем (параметр WherePut).";
    const std::string msg36 = "Слишком длинный маршрут устанавливаемый WherePut. Ошибка в grimtok.cfg строка ";
    const std::string msg37 = "Не установлено ключевое слово Path в grimtok.cfg.";
    const std::string msg38 = "Отсутствует подключаемый в grimtok.cfg файл ";
    struct Case {
        const char* what;
        std::string config;
        std::string report;   // the console line after the banner
        std::string logName;  // "" when the run leaves no log
        std::string log;      // the log with stamps masked
    } cases[] = {
        {"no WHEREPUT", "PATH fido\r\nALLDAY 30\r\n", msg18, "grimtok.log", Separator + Stamp + msg18 + "\r\n"},
        {"neither WHEREPUT nor PATH: WHEREPUT first", "ALLDAY 30\r\n", msg18, "grimtok.log",
         Separator + Stamp + msg18 + "\r\n"},
        {"WHEREPUT without PATH", "WHEREPUT net\r\n", msg37, "grimtok.log", Separator + Stamp + msg37 + "\r\n"},
        {"WHEREPUT without PATH, logged", "LOGFILE err.log\r\nWHEREPUT net\r\n", msg37, "err.log",
         Separator + Stamp + msg37 + "\r\n"},
        {"Pathway", "Pathway fido\r\n" + ok, msg1 + "1", "grimtok.log", Logged},
        {"PATH followed by a tab", "; the node\r\n\r\nPATH\tfido\r\n", msg1 + "3", "grimtok.log", Logged},
        {"an unknown statement after a capital L stays out of the log", "LOGFILE err.log\r\nLOGFILES x\r\n" + ok,
         msg1 + "2", "err.log", Separator},
        {"an unknown statement after a small l is logged", "LOGFILE err.log\r\nlogfiles x\r\n" + ok, msg1 + "2",
         "err.log", Separator + Stamp + msg1 + "2\r\n"},
        {"ALLDAY 0", ok + "ALLDAY 0\r\n", msg3 + "3", "grimtok.log", Logged},
        {"ALLDAY without digits, logged", "LOGFILE err.log\r\n; x\r\nALLDAY x30\r\n", msg3 + "3", "err.log",
         Separator + Stamp + msg3 + "3\r\n"},
        {"ALLDAY of nine digits", "ALLDAY 123456789\r\n",
         "Cлишком большое значение параметра AllDay в файле grimtok.cfg. Строка 1", "grimtok.log", Logged},
        {"HOWMANY of nine characters", "HOWMANY 000000001\r\n",
         "Cлишком большое значение параметра Howmany в файле grimtok.cfg. Строка 1", "grimtok.log", Logged},
        {"HOWMANY with a sign", "HOWMANY -1\r\n", msg3 + "1", "grimtok.log", Logged},
        {"DAY 30 without an area", "DAY 30\r\n", msg3 + "1", "grimtok.log", Logged},
        {"DAY with a short area name alone", "DAY RU.TEST\r\n", msg3 + "1", "grimtok.log", Logged},
        {"DAY with a longer area name alone", "DAY RU.FLAMES\r\n",
         "Cлишком большое значение параметра Day в файле grimtok.cfg. Строка 1", "grimtok.log", Logged},
        {"DAY with an area name of 256 characters", "DAY 5 " + longWord + "\r\n",
         "Слишком длинное имя эхи параметра Day в файле grimtok.cfg. Строка 1", "grimtok.log", Logged},
        {"KILLNOW with a name of 256 characters", "KILLNOW " + longWord + "\r\n",
         "Слишком длинное имя эхи в файле grimtok.cfg. Строка 1", "grimtok.log", Logged},
        {"FOREVER without a name", "FOREVER \r\n", msg3 + "1", "grimtok.log", Logged},
        {"a KILLNOW list file that is missing", "LOGFILE err.log\r\n" + ok + "KILLNOW absent.lst\r\n",
         msg38 + "ABSENT.LST", "err.log", Separator + Stamp + msg38 + "ABSENT.LST\r\n"},
        {"a log name of 256 characters stays out of the log", "LOGFILE err.log\r\nLOGFILE " + longWord + "\r\n",
         "Слишком длинное имя лог-файла в grimtok.cfg. Строка 2", "err.log", Separator},
        {"SETFLAG with a name of 256 characters", "SETFLAG " + longWord + "\r\n",
         "Слишком длинное имя файла-флага в grimtok.cfg. Строка 1", "grimtok.log", Logged},
        {"a flag that cannot be made", "PATH fido\r\nSETFLAG nodir\\flag.sem\r\n",
         "Невозможно создать флаг. Ошибка в grimtok.cfg строка 2", "grimtok.log", Logged},
        // A name built from the directory (ventrix.cfg, a packet's name)
        // must never be cut at 255 characters.
        {"PATH of 244 characters", "PATH " + std::string(244, 'p') + "\r\n",
         "Слишком длинный путь к процессору Ventrix в файле grimtok.cfg. Строка 1", "grimtok.log", Logged},
        {"WHEREPUT to a directory that does not exist", "PATH fido\r\nWHEREPUT nodir\r\n",
         "Не существует указанного параметром WherePut маршрута. Ошибка в grimtok.cfg.", "grimtok.log", Logged},
        {"WHEREPUT of 243 characters, logged", "LOGFILE err.log\r\nWHEREPUT " + std::string(243, 'n') + "\r\n",
         msg36 + "2", "err.log", Separator + Stamp + msg36 + "2\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node node;
        fs::create_directory(node / "net");
        // No ventrix.cfg is written for these nodes: the run is expected to stop at the fault in
        // grimtok.cfg, and a report about anything else would fail the comparison.
        node.WriteRaw("grimtok.cfg", c.config);
        RunResult r = node.Run();
        // A fault does not change the exit status, so the report on the console is what tells
        // these runs from good ones.
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(Utf8(AfterBanner(r.console)), c.report + "\r\n");
        for (const char* store : StoreFileNames) EXPECT_FALSE(node.Exists(store)) << store;
        // Even when the fault comes after a valid WHEREPUT, nothing may be left behind in the
        // letter directory.
        EXPECT_TRUE(fs::is_empty(node / "net"));
        if (c.logName.empty()) {
            EXPECT_EQ(LogFilesIn(node), std::vector<std::string>{});
        } else {
            EXPECT_EQ(LogFilesIn(node), std::vector<std::string>{c.logName});
            EXPECT_EQ(Utf8(MaskStamps(node.Read(c.logName))), c.log == Logged ? Stamp + c.report + "\r\n" : c.log);
        }
    }
}

}  // namespace
