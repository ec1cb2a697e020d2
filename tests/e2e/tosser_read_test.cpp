// Whole runs over the echo processor's configuration: what the full read
// leaves in the store (the sample node's too), the link pass that writes
// the queued letters with each link's password and name, and the reports
// that end a reading or only warn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/store_files.h"
#include "support/letters_fixture.h"

using namespace grimtok_test;
namespace fs = std::filesystem;

namespace {

// The day a run made now gives as its next survey: today, or tomorrow for
// a run that crosses midnight, plus ALLDAY.
bool IsNextSurvey(int32_t stored, int allDay) {
    return stored == DayNumberOf(AddDays(Today(), allDay)) || stored == DayNumberOf(AddDays(Today(), allDay + 1));
}

TEST(TosserRead, SampleNodeIsReadWhole) {
    Node node;
    const fs::path sample = fs::path(GRIMTOK_FIXTURES).parent_path().parent_path() / "examples" / "node";
    fs::copy(sample, node.Dir(), fs::copy_options::recursive);
    fs::create_directories(node / "fido" / "netmail");
    node.SetTime("fido/ventrix.cfg", 2026, 1, 2, 3, 4, 6);
    node.SetTime("fido/uplink.cfg", 2025, 12, 31, 23, 59, 58);
    node.SetTime("fido/region.cfg", 2024, 2, 29, 12, 0, 0);

    RunResult r = node.Run();
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(Utf8(AfterBanner(r.console)), "");

    EXPECT_EQ(StoredString(StoreRecord(node, "ever.cre", 256, 4)), "2:5020/1234");
    // Three DAY rules, then the include files in the order of their INCLUDE.
    std::string first = StoreRecord(node, "days.cre", 260, 3), second = StoreRecord(node, "days.cre", 260, 4);
    EXPECT_EQ(StoredString(first), "fido\\uplink.cfg");
    EXPECT_EQ(StoredInt(first, 256), PackedTime(2025, 12, 31, 23, 59, 58));
    EXPECT_EQ(StoredString(second), "fido\\region.cfg");
    EXPECT_EQ(StoredInt(second, 256), PackedTime(2024, 2, 29, 12, 0, 0));
    EXPECT_EQ(node.Read("days.cre").size(), 5u * 260);
    EXPECT_EQ(KolldayRecord(node, 3), PackedTime(2026, 1, 2, 3, 4, 6));
    EXPECT_EQ(KolldayRecord(node, 4), 3);
    EXPECT_EQ(KolldayRecord(node, 5), 2);
    EXPECT_TRUE(IsNextSurvey(KolldayRecord(node, 6), 60)) << KolldayRecord(node, 6);
}

TEST(TosserRead, LinkPassWritesTheQueuedLettersWithEachLinksPasswordAndName) {
    Node node("tosser/node");
    fs::create_directory(node / "netmail");
    node.WriteRaw("grimtok.let", QueueRecordBytes("#&0") + QueueRecordBytes("DEAD.AREA") +
                                     QueueRecordBytes("2:5020/1 2:5020/2 2:463/10 2:463/11 "));

    RunResult r = node.Run();
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(Utf8(AfterBanner(r.console)),
              "Слишком длинное имя линка в файле \r\nfido\\links.cfg\r\n"
              "Некорректный адрес  в описании Link в файле \r\nfido\\links.cfg\r\n");

    struct Want {
        std::string to, subject, dest;
    } want[] = {
        // ventrix.cfg first, in file order; a link without a password waits.
        {"AreaFix", "UpLink", "2:5020/1"},
        {Cp866("Иван Петров"), "Echoarea killed.", "2:5020/1"},
        // Then the include files.
        {"AreaFix", "pw3", "2:463/10"},
        {Cp866("Ольга"), "Echoarea killed.", "2:463/10"},
        {"AreaFix", "x", "2:463/11"},
        {"Unclosed", "Echoarea killed.", "2:463/11"},
        // Every address left: no password, the name SysOp.
        {"AreaFix", "", "2:5020/2"},
        {"SysOp", "Echoarea killed.", "2:5020/2"},
    };
    std::vector<letters_test::Letter> letters = letters_test::StoredLetters(node / "netmail");
    ASSERT_EQ(letters.size(), std::size(want));
    for (size_t i = 0; i < letters.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(letters[i].to, want[i].to);
        EXPECT_EQ(letters[i].subject, want[i].subject);
        EXPECT_EQ(letters[i].dest, want[i].dest);
    }
    EXPECT_EQ(letters[0].line, "-DEAD.AREA");
    // Every build closes its letters with its own platform word, and only
    // there do their letters differ.
    for (const letters_test::Letter& letter : letters) {
        std::string tail = "\r--- Grimtok/" + PlatformWord() + " v.1.01\r * Origin: NETMAIL (2:5020/1234)";
        EXPECT_EQ(letter.body.substr(letter.body.size() - std::min(letter.body.size(), tail.size())), tail);
    }
    EXPECT_FALSE(node.Exists("grimtok.let"));
}

TEST(TosserRead, ReportsThatEndTheReadingOrWarn) {
    struct Case {
        const char* what;
        std::string ventrix;  // empty: no ventrix.cfg
        std::string console;
        bool storeKept;
    } cases[] = {
        {"no ADDRESS", "ECHOAREA A a\r\n", "Не установлено значение ключевого слова Address в ventrix.cfg.\r\n", false},
        {"ADDRESS of another form", "ADDRESS 2:5020/1234@fidonet\r\n",
         "Некорректное значение ключевого слова Address в ventrix.cfg.\r\n", false},
        {"missing include file", "ADDRESS 2:5020/1234\r\nINCLUDE fido\\gone.cfg\r\n",
         "Ошибка в ventrix.cfg при подключении файла fido\\gone.cfg\r\n", false},
        {"INCLUDE without a name", "ADDRESS 2:5020/1234\r\nINCLUDE \r\nINCLUDE fido\\links.cfg\r\n",
         "Include без имени файла в ventrix.cfg.\r\n", true},
        {"echo area without a path", "ADDRESS 2:5020/1234\r\nECHOAREA LONELY\r\n",
         "Oшибка анализа ехи LONELY\r\n, описанной в файле fido\\ventrix.cfg\r\n", false},
        {"no ventrix.cfg", "", "Файл ventrix.cfg отсутствует или к нему указан неверный путь!\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node node("tosser/node");
        fs::create_directory(node / "netmail");
        if (c.ventrix.empty()) {
            fs::remove(node / "fido" / "ventrix.cfg");
        } else {
            node.WriteRaw("fido/ventrix.cfg", c.ventrix);
        }
        RunResult r = node.Run();
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(Utf8(AfterBanner(r.console)), c.console);
        EXPECT_EQ(node.Exists("days.cre"), c.storeKept);
        EXPECT_EQ(node.Exists("kollday.cre"), c.storeKept);
        // The log ends with the report: stamp, message and file phrase on one line.
        std::string log = Utf8(node.Read("grimtok.log"));
        std::string logged = c.console;
        size_t firstEnd = logged.find("\r\n");
        if (firstEnd + 2 < logged.size()) logged.erase(firstEnd, 2);
        ASSERT_GT(log.size(), logged.size() + 20);
        EXPECT_EQ(log.substr(log.size() - logged.size()), logged);
        std::string stampText = log.substr(log.size() - logged.size() - 20, 20);
        EXPECT_TRUE(std::regex_match(stampText, std::regex(R"(\d\d-\d\d-\d{4} \d\d:\d\d:\d\d )"))) << stampText;
    }
}

}  // namespace
