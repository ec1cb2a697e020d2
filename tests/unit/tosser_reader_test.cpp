// The reader of ventrix.cfg and its include files: which statements each
// pass acts on, the node's address, the include files and what a full read
// records in the store, and the errors that end a reading.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tosser_fixture.h"

using namespace tosser_test;
using grimtok_test::Cp866;
using grimtok_test::Utf8;

namespace {

// An area as handed to the survey: name, path, file, file number, rest.
struct Area {
    // The file is kept as the messages show it: with PATH in front for ventrix.cfg, as written in
    // the INCLUDE statement for an include file.
    std::string name, path, file;
    // 1 for ventrix.cfg; include files count from 2 in the order they are recorded.
    int32_t number;
    // What follows the path on the line, not yet taken apart: options, subscribers and even a ";
    // ..." tail.
    std::string rest;
    bool operator==(const Area&) const = default;
};

// Lets googletest print the areas readably when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Area& a) {
    return out << "{" << a.name << " " << a.path << " in " << a.file << " (" << a.number << ") rest [" << a.rest
               << "]}";
}

const std::string Ventrix = "cfg\\ventrix.cfg";

// Adds to the empty store of TosserTest the records that a full read builds on, and reduces the
// recorded calls to what these tests compare.
class ReaderTest : public TosserTest {
  protected:
    // The store as a compiled grimtok.cfg leaves it: ever.cre records 0 to
    // 3, kollday.cre records 0 to 2 and the DAY rules in days.cre.
    void CompiledStore(const std::vector<std::string>& dayRules = {}) {
        // The node address is stored after these four settings, so a full read ends with an
        // EverCount of 5.
        for (uint32_t i = 0; i < 4; ++i) WriteStringRecord(EverStore, i, S("setting"));
        for (uint32_t i = 0; i < 3; ++i) WriteIntRecord(KolldayStore, i, 7);
        for (size_t i = 0; i < dayRules.size(); ++i) {
            // The rules take the first records of days.cre and the include files follow them: with
            // two rules the first include file is record 2.
            WriteNameDaysRecord(DaysStore, static_cast<uint32_t>(i), S(dayRules[i]), 10);
        }
        ::Run.DayRuleCount = static_cast<int32_t>(dayRules.size());
        ASSERT_EQ(TakeIoResult(), 0);
    }

    std::vector<Area> Areas() const {
        std::vector<Area> out;
        for (const AreaCall& a : recorder.areas) {
            // The word source has to match the file number: ventrix.cfg is read through
            // TosserConfig, an include file through Work. A mismatch would make the survey read
            // the subscriber list from the wrong file.
            EXPECT_EQ(a.words, a.fileNumber == 1 ? TosserConfig : Work) << a.name;
            out.push_back({a.name, a.path, a.fileName, a.fileNumber, a.rest});
        }
        return out;
    }

    // The file time as the platform gives it.
    int32_t FileTime(const std::string& name) {
        RecordFile f{};
        AssignFile(f, S(name));
        // Record size 1 opens a file of any length. Going through the program's own file layer
        // gives the time in the same form as the reader stores it.
        OpenRecords(f, 1);
        int32_t t = 0;
        FileModifiedTime(f, t);
        CloseFile(f);
        EXPECT_EQ(TakeIoResult(), 0) << name;
        return t;
    }

    // Two of the five store files stand for the whole store here.
    bool StoreErased() const { return !node.Exists("days.cre") && !node.Exists("ever.cre"); }
};

// Blanks and tabs may precede a keyword, but a blank must follow it: "ECHOAREA" with a tab, or
// "ECHOAREAS", is no statement. A semicolon makes a comment only at the start of a line; later it
// stays in the rest. A lone line feed ends a line too, and the last line needs no end.
TEST_F(ReaderTest, StatementsAreKnownByKeywordInAnyCaseFollowedByABlank) {
    CompiledStore();
    WriteConfig(
        "; ECHOAREA COMMENTED.OUT c\r\n"
        "address 2:5020/1234 2:5020/4321\r\n"
        "ADDRESS 2:5020/9999\r\n"
        "EchoArea A.ONE base\\one -$m 1 2\r\n"
        "ECHOAREA\tTAB.AREA tab\r\n"
        "ECHOAREAS NOT.AREA x\r\n"
        "  \techoarea B.TWO base\\two ; no comment here 3\r\n"
        "LINK 2:5020/1 #pw\r\n"
        "   \t \r\n"
        "\r\n"
        "ECHOAREA C.THREE base\\three\nECHOAREA D.FOUR base\\four 4\r\n"
        "ECHOAREA E.FIVE base\\five");
    // The full read comes first because it sets the node address, which the area pass then leaves
    // alone. Both must hand on the same areas.
    for (const char* selector : {"AI;E", ";;;E"}) {
        SCOPED_TRACE(selector);
        recorder.areas.clear();
        ASSERT_FALSE(Read(selector));
        EXPECT_EQ(Areas(), (std::vector<Area>{
                               {"A.ONE", "base\\one", Ventrix, 1, "-$m 1 2"},
                               {"B.TWO", "base\\two", Ventrix, 1, "; no comment here 3"},
                               {"C.THREE", "base\\three", Ventrix, 1, ""},
                               {"D.FOUR", "base\\four", Ventrix, 1, "4"},
                               {"E.FIVE", "base\\five", Ventrix, 1, ""},
                           }));
        EXPECT_TRUE(recorder.links.empty());
        EXPECT_EQ(T(::Run.NodeAddress), "2:5020/1234");
        EXPECT_EQ(Console(), "");
    }
    // Only the first word of the first ADDRESS is kept, in the run and in the store alike.
    EXPECT_EQ(T(ReadStringRecord(EverStore, EverNodeAddress)), "2:5020/1234");
}

// The subscribers of the long lines lie beyond the first 255 characters, so the scan has to go on
// reading the file from where the reader stopped. Short numbers take zone and net from the node
// address, so "5 6" gives 2:5020/5 and 2:5020/6, and the 300 nines are cut to five digits.
TEST_F(ReaderTest, LinesLongerThanOneReadAreReadWhole) {
    CompiledStore();
    recorder.scanLists = true;
    // The statement has 30 characters before this text, so with 260 more the first read of 255
    // ends inside the quoted description.
    const std::string description(260, 'd');
    WriteConfig("ADDRESS 2:5020/1234\r\n"
                "ECHOAREA LONG.ONE base\\l1 -d \"" + description + " more\" -$m 5 6\r\n"
                "ECHOAREA LONG.TWO base\\l2 " + std::string(270, ' ') + "7 8\r\n"
                "ECHOAREA LONG.THREE base\\l3 -0 " + std::string(300, '9') + "\r\n"
                "ECHOAREA AFTER.LONG base\\a 9\r\n");
    ASSERT_FALSE(Read("AI;E"));
    ASSERT_EQ(recorder.areas.size(), 4u);
    std::vector<std::vector<std::string>> records;
    for (const AreaCall& a : recorder.areas) records.push_back(a.records);
    EXPECT_EQ(records, (std::vector<std::vector<std::string>>{
                           {"2:5020/5 2:5020/6 "}, {"2:5020/7 2:5020/8 "}, {"2:5020/99999 "}, {"2:5020/9 "}}));
    EXPECT_EQ(Console(), "");
}

// The recorder does not scan lists here, so the tail of the long line is still unread when the
// survey returns. The reader must skip it itself before it looks for the next statement.
TEST_F(ReaderTest, RestOfALongLineLeftByTheSurveyIsSkipped) {
    CompiledStore();
    WriteConfig("ADDRESS 2:5020/1234\r\n"
                "ECHOAREA LONG base\\l " + std::string(300, '1') + "\r\n"
                "ECHOAREA NEXT base\\n\r\n");
    ASSERT_FALSE(Read("AI;E"));
    ASSERT_EQ(recorder.areas.size(), 2u);
    EXPECT_EQ(recorder.areas[1].name, "NEXT");
}

// A malformed first ADDRESS ends the run at once, even when a good one follows; with no ADDRESS
// statement at all the other message appears. The longest address taken has 23 characters, as in
// 12345:12345/12345.12345; one more digit is refused.
TEST_F(ReaderTest, NodeAddressIsTheFirstWordOfTheFirstAddress) {
    const std::string error20 = "Некорректное значение ключевого слова Address в ventrix.cfg.\r\n";
    const std::string error21 = "Не установлено значение ключевого слова Address в ventrix.cfg.\r\n";
    struct Case {
        std::string config;
        std::string address;  // when the reading goes on
        std::string console;  // the run ends when not empty
    } cases[] = {
        {"ADDRESS 12345:12345/12345.12345\r\n", "12345:12345/12345.12345", ""},
        {"ADDRESS 12345:12345/12345.123456\r\n", "", error20},
        {"ADDRESS \r\nADDRESS 2:5020/1\r\n", "", error20},
        {"ADDRESS 2:5020/1234@fidonet\r\n", "", error20},
        {"ADDRESS 5020/1234\r\n", "", error20},
        {"ADDRESS 2:5020/1234.\r\n", "", error20},
        {"ADDRESSES 2:5020/1\r\n", "", error21},
        {"ADDRESS\t2:5020/1\r\n", "", error21},
        {"; ADDRESS 2:5020/1\r\n", "", error21},
        {"", "", error21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        // Filled again in each round, as Reset leaves the store files empty.
        CompiledStore();
        WriteConfig(c.config);
        os.console.clear();
        bool ended = Read("AI;E");
        EXPECT_EQ(ended, !c.console.empty());
        EXPECT_EQ(Console(), c.console);
        if (ended) {
            EXPECT_TRUE(StoreErased());
            // Read erased the store when the run ended, so the files must be created anew for the
            // next case.
            Reset();
        } else {
            EXPECT_EQ(T(::Run.NodeAddress), c.address);
            EXPECT_EQ(T(ReadStringRecord(EverStore, EverNodeAddress)), c.address);
        }
    }
}

// That no address is given is known only at the end of ventrix.cfg. By then both areas have been
// handed on; the error still ends the run and erases the store.
TEST_F(ReaderTest, AreasBeforeAMissingAddressAreSurveyedFirst) {
    CompiledStore();
    ::Run.ErrorsToLog = true;
    WriteConfig("ECHOAREA A.ONE a\r\nECHOAREA B.TWO b\r\n");
    EXPECT_TRUE(Read("AI;E"));
    EXPECT_EQ(recorder.areas.size(), 2u);
    EXPECT_EQ(Console(), "Не установлено значение ключевого слова Address в ventrix.cfg.\r\n");
    // The log line carries the test clock's date and time; the console line does not.
    EXPECT_EQ(Utf8(node.Read("grimtok.log")),
              "16-12-2026 10:20:30 Не установлено значение ключевого слова Address в ventrix.cfg.\r\n");
    EXPECT_TRUE(StoreErased());
}

// An include file is read where its statement stands, so ONE.AREA comes before MAIN.AREA. INCLUDE,
// ADDRESS and LINK inside an include file have no effect in this pass.
TEST_F(ReaderTest, FullReadRecordsIncludeFilesAndReadsThemAtOnce) {
    CompiledStore({"DAY.ONE", "DAY.TWO"});
    WriteConfig("ADDRESS 2:5020/1234\r\n"
                "INCLUDE\r\n"       // not followed by a blank: no statement
                "INCLUDE  \t\r\n"
                "INCLUDE inc\\one.cfg\r\n"
                "ECHOAREA MAIN.AREA m\r\n"
                "include two.cfg\r\n");
    // Names two.cfg as well. If nested includes were followed, TWO.AREA would turn up twice and
    // two.cfg would be recorded twice.
    WriteFile("inc/one.cfg", "ADDRESS 1:1/1\r\nINCLUDE two.cfg\r\nECHOAREA ONE.AREA o 1\r\nLINK 2:5020/1 #pw\r\n");
    WriteFile("two.cfg", "echoarea TWO.AREA t\r\n");
    ASSERT_FALSE(Read("AI;E"));
    EXPECT_EQ(Console(), "Include без имени файла в ventrix.cfg.\r\n");
    EXPECT_EQ(Areas(), (std::vector<Area>{
                           {"ONE.AREA", "o", "inc\\one.cfg", 2, "1"},
                           {"MAIN.AREA", "m", Ventrix, 1, ""},
                           {"TWO.AREA", "t", "two.cfg", 3, ""},
                       }));
    EXPECT_TRUE(recorder.links.empty());
    EXPECT_EQ(T(::Run.NodeAddress), "2:5020/1234");
    EXPECT_EQ(::Run.TosserIncludeCount, 2);

    // The two DAY rules hold records 0 and 1, so the include files are records 2 and 3.
    NameDaysRecord one = ReadNameDaysRecord(DaysStore, 2), two = ReadNameDaysRecord(DaysStore, 3);
    EXPECT_EQ(T(one.name), "inc\\one.cfg");
    // For an include file the number of the record is the file's time, where a DAY rule holds its
    // days.
    EXPECT_EQ(RecordValue(one), FileTime("inc/one.cfg"));
    EXPECT_EQ(T(two.name), "two.cfg");
    EXPECT_EQ(RecordValue(two), FileTime("two.cfg"));
    // The last DAY rule is untouched, so the include files were appended and not written over the
    // rules.
    EXPECT_EQ(T(ReadNameDaysRecord(DaysStore, 1).name), "DAY.TWO");

    EXPECT_EQ(ReadIntRecord(KolldayStore, KollTosserConfigTime), FileTime("cfg/ventrix.cfg"));
    EXPECT_EQ(ReadIntRecord(KolldayStore, KollDayRuleCount), 2);
    EXPECT_EQ(ReadIntRecord(KolldayStore, KollTosserIncludeCount), 2);
    // Dates are kept as the number yyyymmdd but added as calendar days: 16 December plus 30 is day
    // 46 of a month of 31, hence 15 January 2027.
    EXPECT_EQ(ReadIntRecord(KolldayStore, KollNextSurvey), 20270115);  // today + ALLDAY 30
    EXPECT_EQ(::Run.NextSurvey, 20270115);
    // Four settings and the node address.
    EXPECT_EQ(::Run.EverCount, 5);
    // Two DAY rules and two include files.
    EXPECT_EQ(::Run.DaysCount, 4);
    EXPECT_EQ(TakeIoResult(), 0);
}

// A name of 256 characters is too long: it brings a warning, the statement is skipped and AFTER is
// still read. A name of 255 fits and is tried, and a file that cannot be opened ends the run.
TEST_F(ReaderTest, IncludeErrors) {
    struct Case {
        std::string include;
        std::string console;
        bool ends;
    } cases[] = {
        {"INCLUDE missing.cfg", "Ошибка в ventrix.cfg при подключении файла missing.cfg\r\n", true},
        {"INCLUDE " + std::string(256, 'n'), "Слишком длинное имя Include-файла в ventrix.cfg.\r\n", false},
        {"INCLUDE " + std::string(255, 'n'), "Ошибка в ventrix.cfg при подключении файла " + std::string(255, 'n') +
                                                 "\r\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.include.substr(0, 20));
        CompiledStore();
        // The recorder belongs to the test and Reset does not clear it, so areas of the case
        // before would be counted again.
        recorder.areas.clear();
        os.console.clear();
        WriteConfig("ADDRESS 2:5020/1234\r\nECHOAREA BEFORE b\r\n" + c.include + "\r\nECHOAREA AFTER a\r\n");
        EXPECT_EQ(Read("AI;E"), c.ends);
        EXPECT_EQ(Console(), c.console);
        // BEFORE was handed on before the faulty INCLUDE was met, so an ended run has one area and
        // not none.
        EXPECT_EQ(recorder.areas.size(), c.ends ? 1u : 2u);
        if (c.ends) {
            EXPECT_TRUE(StoreErased());
            Reset();
        }
    }
}

TEST_F(ReaderTest, AreaPassReadsTheIncludeFilesRecordedInTheStore) {
    CompiledStore({"DAY.ONE", "DAY.TWO"});
    for (uint32_t k = 0; k < 3; ++k) {
        // The two DAY rules come first, so inc1.cfg is record 2 and inc3.cfg record 4.
        WriteNameDaysRecord(DaysStore, 2 + k, S("inc" + std::to_string(k + 1) + ".cfg"), 1);
        WriteFile("inc" + std::to_string(k + 1) + ".cfg",
                  "ECHOAREA AREA." + std::to_string(k + 1) + " p\r\nINCLUDE inc1.cfg\r\nLINK 2:5020/1 #pw\r\n");
    }
    ::Run.TosserIncludeCount = 3;
    ::Run.NodeAddress = S("2:5020/1234");
    // The address 1:1/1 differs from the one already set, which shows that this pass does not take
    // an address from the file.
    WriteConfig("INCLUDE inc1.cfg\r\nADDRESS 1:1/1\r\nLINK 2:5020/1 #pw\r\nECHOAREA MAIN m\r\n");
    ASSERT_FALSE(Survey(";;;E"));
    EXPECT_EQ(Areas(), (std::vector<Area>{
                           {"MAIN", "m", Ventrix, 1, ""},
                           {"AREA.1", "p", "inc1.cfg", 2, ""},
                           {"AREA.2", "p", "inc2.cfg", 3, ""},
                           {"AREA.3", "p", "inc3.cfg", 4, ""},
                       }));
    EXPECT_TRUE(recorder.links.empty());
    EXPECT_EQ(T(::Run.NodeAddress), "2:5020/1234");
    // The next survey day is worked out for the run only; the record count below shows that it is
    // not written to kollday.cre.
    EXPECT_EQ(::Run.NextSurvey, 20270115);
    // The stored survey day and include list stay as they were.
    EXPECT_EQ(RecordCount(KolldayStore), 3u);
    // Two rules and three include files, with nothing appended by the pass.
    EXPECT_EQ(RecordCount(DaysStore), 5u);
    // Only the link pass sets this flag.
    EXPECT_FALSE(::Run.LettersMade);
    EXPECT_EQ(Console(), "");
}

// Each LINK or LINKMANAGER with a password gives one call, from ventrix.cfg first and then from
// the include files. A last call with a blank address and no password stands for the addresses no
// statement served.
TEST_F(ReaderTest, LinkPassServesEachLinkThenEveryAddressLeft) {
    CompiledStore({"DAY.ONE"});
    // One DAY rule holds record 0, so the include files start at record 1.
    WriteNameDaysRecord(DaysStore, 1, S("links1.cfg"), 1);
    WriteNameDaysRecord(DaysStore, 2, S("links2.cfg"), 1);
    ::Run.TosserIncludeCount = 2;
    ::Run.NodeAddress = S("2:5020/1234");
    WriteConfig("ECHOAREA MAIN m\r\n"
                "LINK 2:5020/1 #one\nLINKMANAGER 2:5020/2 #two\r\n"
                "ADDRESS 1:1/1\r\n");
    // The link 2:5020/4 has no password and is passed over without a warning. Links without a "~"
    // name are addressed to SysOp.
    WriteFile("links1.cfg", "LINK 2:5020/3 ~\"Ivan Petrov\" #three\r\nECHOAREA INC i\r\nLINK 2:5020/4\r\n");
    WriteFile("links2.cfg", "linkmanager 2:5020/5 #five\r\nLINK 2:5020/x #six\r\n");
    ASSERT_FALSE(Survey(";;L;"));
    EXPECT_EQ(recorder.links, (std::vector<LinkCall>{
                                  {"2:5020/1", "SysOp", "one"},
                                  {"2:5020/2", "SysOp", "two"},
                                  {"2:5020/3", "Ivan Petrov", "three"},
                                  {"2:5020/5", "SysOp", "five"},
                                  {" ", "SysOp", ""},
                              }));
    EXPECT_TRUE(recorder.areas.empty());
    // Set by the link pass, whereas the area pass leaves it false.
    EXPECT_TRUE(::Run.LettersMade);
    // A warning names the include file that holds the statement.
    EXPECT_EQ(Console(), "Некорректный адрес  в описании Link в файле \r\nlinks2.cfg\r\n");
}

// Any fault in the name or path of an area ends the run, unlike a faulty LINK, which is only
// warned about. A name of 256 characters is left out of the message, and a tab after the name
// counts as a separator with no path behind it.
TEST_F(ReaderTest, EchoAreaNameAndPathErrorsNameTheFile) {
    // The message is printed in two parts, with the line break between the area and the file it is
    // described in.
    const std::string phrase = "\r\n, описанной в файле ";
    struct Case {
        std::string statement;
        std::string console;
    } cases[] = {
        {"ECHOAREA " + std::string(256, 'N') + " p", "Слишком длинное имя эхи " + phrase + Ventrix + "\r\n"},
        {"ECHOAREA AREA " + std::string(252, 'p'), "Слишком длинное имя файла эхи AREA" + phrase + Ventrix + "\r\n"},
        {"ECHOAREA ", "Oшибка анализа ехи " + phrase + Ventrix + "\r\n"},
        {"ECHOAREA AREA", "Oшибка анализа ехи AREA" + phrase + Ventrix + "\r\n"},
        {"ECHOAREA AREA\t", "Oшибка анализа ехи AREA" + phrase + Ventrix + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement.substr(0, 20));
        CompiledStore();
        os.console.clear();
        WriteConfig("ADDRESS 2:5020/1234\r\n" + c.statement + "\r\nECHOAREA NEXT n\r\n");
        EXPECT_TRUE(Read("AI;E"));
        EXPECT_EQ(Console(), c.console);
        // Neither the faulty area nor NEXT after it is handed on.
        EXPECT_TRUE(recorder.areas.empty());
        EXPECT_TRUE(StoreErased());
        Reset();
    }

    // A path of 251 characters is taken.
    CompiledStore();
    // The longest path allowed; the case with 252 characters above is the first one refused.
    WriteConfig("ADDRESS 2:5020/1234\r\nECHOAREA AREA " + std::string(251, 'p') + "\r\n");
    ASSERT_FALSE(Read("AI;E"));
    ASSERT_EQ(recorder.areas.size(), 1u);
    EXPECT_EQ(recorder.areas[0].path, std::string(251, 'p'));
}

// The message names the file being read at that moment, second.cfg, and neither the include file
// before it nor ventrix.cfg, which holds the INCLUDE statements.
TEST_F(ReaderTest, EchoAreaErrorInAnIncludeFileNamesIt) {
    CompiledStore({"DAY.ONE"});
    WriteConfig("ADDRESS 2:5020/1234\r\nINCLUDE first.cfg\r\nINCLUDE second.cfg\r\n");
    WriteFile("first.cfg", "ECHOAREA FIRST f\r\n");
    WriteFile("second.cfg", "ECHOAREA BROKEN\r\n");
    EXPECT_TRUE(Read("AI;E"));
    EXPECT_EQ(Console(), "Oшибка анализа ехи BROKEN\r\n, описанной в файле second.cfg\r\n");
    EXPECT_TRUE(StoreErased());
}

TEST_F(ReaderTest, SampleNodeListsAndLinks) {
    // The sample node lies in examples/node, two levels above the fixtures directory.
    const std::filesystem::path sample =
        std::filesystem::path(GRIMTOK_FIXTURES).parent_path().parent_path() / "examples" / "node";
    std::filesystem::copy(sample, node.Dir(), std::filesystem::copy_options::recursive |
                                                  std::filesystem::copy_options::overwrite_existing);
    // Here PATH has no backslash at its end, unlike the "cfg\" of the other tests, and the
    // configuration must still be found.
    Settings.Path = S("fido");
    CompiledStore();
    recorder.scanLists = true;
    ASSERT_FALSE(Read("AI;E"));
    EXPECT_EQ(Console(), "");
    // Every area of ventrix.cfg and its two include files, each list read
    // whole; a few show how abbreviated and passive subscribers expand.
    std::map<std::string, std::vector<std::string>> lists;
    for (const AreaCall& a : recorder.areas) {
        EXPECT_FALSE(a.scan.listError) << a.name;
        // emplace returns false for a name already in the map, so an area surveyed twice fails
        // here instead of replacing the first list.
        EXPECT_TRUE(lists.emplace(a.name, a.records).second) << a.name;
    }
    // Checked before the lookups below, because operator[] adds an entry for a name it does not
    // find.
    EXPECT_EQ(lists.size(), 45u);
    using Records = std::vector<std::string>;
    // A list comes as one record with a blank after each address; an area without subscribers
    // gives no record at all.
    EXPECT_EQ(lists["SU.GENERAL"], Records{"2:5020/1 2:5020/2 2:5020/3 2:5030/15 2:5030/15.1 "});
    EXPECT_EQ(lists["su.hobbit"], Records{"2:5020/1 2:5020/1.1 "});
    EXPECT_EQ(lists["RU.SPAM.TEST"], Records{"2:5020/1 2:5020/7 2:5020/8 "});
    EXPECT_EQ(lists["N5020.SYSOP"], Records{"2:5020/3 2:5020/1 2:5020/2 "});
    EXPECT_EQ(lists["R50.OLD.BBS"], Records{});
    EXPECT_EQ(lists["LOCAL.TEST"], Records{});

    // Runs on what the full read has just left: the node address in the run and the include files
    // in the store. The survey therefore needs no setup of its own.
    ASSERT_FALSE(Survey(";;L;"));
    EXPECT_EQ(recorder.links, (std::vector<LinkCall>{
                                  {"2:5020/1", Cp866("Иван Петров"), "MyUpLink"},
                                  {"2:5020/2", Cp866("Сергей"), "Sekret2"},
                                  {"2:5030/15", Cp866("Борис Ким"), "Bk15x"},
                                  {"2:5020/1234.1", Cp866("Пойнт Узла"), "pnt1"},
                                  {"2:5020/3", Cp866("Андрей"), "Kl1uch"},
                                  {" ", "SysOp", ""},
                              }));
}

// No configuration is written, so the reader cannot open ventrix.cfg. That ends the run before any
// statement is read, and the compiled store is erased with it.
TEST_F(ReaderTest, MissingVentrixConfigEndsTheRun) {
    CompiledStore();
    EXPECT_TRUE(Read("AI;E"));
    EXPECT_EQ(Console(), "Файл ventrix.cfg отсутствует или к нему указан неверный путь!\r\n");
    EXPECT_TRUE(StoreErased());
}

}  // namespace
