// Whole runs over areas whose bases have aged: which areas die, what the
// log, grimtok.trp and the letters show for them, and the next survey day;
// and a dead area found, notified and removed within one run.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/corpses_records.h"
#include "support/harness.h"
#include "support/letters_fixture.h"
#include "support/store_files.h"

using namespace grimtok_test;
using namespace corpses_test;
namespace fs = std::filesystem;

namespace {

// The areas the log names after `mark` (UTF-8), in order; each such
// line begins with a stamp.
std::vector<std::string> Logged(const std::string& log, const std::string& mark) {
    std::vector<std::string> names;
    // Masking turns each stamp into fixed text that can be compared literally, and the conversion
    // brings the log into the same encoding as `mark`.
    const std::string masked = Utf8(MaskStamps(log));
    const std::string stamp = "<date> <time> ";
    for (size_t at = masked.find(mark); at != std::string::npos; at = masked.find(mark, at + 1)) {
        // The size test comes first because `at - stamp.size()` is unsigned and would wrap for a
        // hit near the start of the log. An EXPECT is used because the ASSERT macros cannot appear
        // in a function that returns a value.
        EXPECT_TRUE(at >= stamp.size() && masked.compare(at - stamp.size(), stamp.size(), stamp) == 0) << at;
        size_t from = at + mark.size();
        // The name is whatever stands between the mark and the line end. On a last line without
        // one, find gives npos and substr stops at the end of the text.
        names.push_back(masked.substr(from, masked.find("\r\n", from) - from));
    }
    return names;
}

std::vector<std::string> FoundDead(const Node& node) {
    // The four leading blanks belong to the log line: with the one that ends the stamp, five
    // blanks stand before the text.
    return Logged(node.Read("grimtok.log"), "    Обнаружена мертвая эха ");
}

// Day numbers count from the day of the call, in the same form as the removal day of a corpse and
// the survey day in kollday.cre, so they compare directly with both.
int32_t DaysAhead(int days) { return DayNumberOf(AddDays(Today(), days)); }

// A missing grimtok.trp and an empty one both give an empty list. A test that cares about the
// difference must ask node.Exists itself, as the HOWMANY 0 test does.
std::vector<Corpse> Corpses(const Node& node) {
    std::vector<Corpse> corpses;
    if (!node.Exists("grimtok.trp")) return corpses;
    std::string bytes = node.Read("grimtok.trp");
    // A size that is no multiple of the record length fails here, and the loop bound then leaves
    // the odd tail out, so FromRecordBytes gets whole records only.
    EXPECT_EQ(bytes.size() % RecordSize, 0u);
    for (size_t at = 0; at + RecordSize <= bytes.size(); at += RecordSize) {
        corpses.push_back(FromRecordBytes(bytes.substr(at, RecordSize)));
    }
    return corpses;
}

// The AreaFix requests written, as "destination line", in the order of
// their numbers; each is followed by the notice to the same address.
std::vector<std::string> Requests(const Node& node) {
    std::vector<std::string> requests;
    std::vector<letters_test::Letter> letters = letters_test::StoredLetters(node / "fido" / "netmail");
    for (size_t i = 0; i < letters.size(); ++i) {
        // The notices are passed over here; they are looked at only through the request that
        // stands before them.
        if (letters[i].to != "AreaFix") continue;
        requests.push_back(letters[i].dest + " " + letters[i].line);
        // The bound is tested first, so a request that is the last letter fails the expectation
        // instead of reading past the end of the vector.
        EXPECT_TRUE(i + 1 < letters.size() && letters[i + 1].subject == "Echoarea killed." &&
                    letters[i + 1].dest == letters[i].dest)
            << letters[i].dest;
    }
    return requests;
}

// Each row of the table appends its own rules to these lines. HOWMANY 5 must agree with the
// DaysAhead(5) used for the expected corpses, and ALLDAY 30 with the ages and survey days in the
// rows.
const std::string OwnConfig = "PATH fido\r\nALLDAY 30\r\nHOWMANY 5\r\nWHEREPUT fido\\netmail\r\n";
// Short subscriber addresses are completed from this one: "1" becomes 2:5020/1 and "463/10"
// becomes 2:463/10. A following ".1" takes the node before it, giving 2:463/10.1.
const std::string Address = "ADDRESS 2:5020/1234\r\n";

// A corpse the run adds: removal HOWMANY (5) days from today.
struct Added {
    // configFile is the file that declares the area, so an included area names the include file.
    // Paths keep the backslashes of the configuration, and areaName keeps its letter case there,
    // even when a rule matched it in another case.
    std::string configFile, basePath, areaName;
};

// Each row is one run on a node of its own, and the log, the corpse list, the letters, the console
// and the next survey day are all compared. A new row must therefore fill in every result,
// including the ones it expects to stay empty.
TEST(SurveyDeath, EdgesOfTheDeathTest) {
    struct Case {
        const char* what;
        std::string rules;                        // grimtok.cfg lines after PATH, ALLDAY 30, HOWMANY 5
        std::map<std::string, std::string> files;  // list and include files (UTF-8)
        std::string areas;                        // ventrix.cfg after its ADDRESS (UTF-8)
        // A negative age dates the file in the future. The .sqp file is the one that counts: HALF
        // has the other three, all 100 days old, and is still not found dead.
        std::map<std::string, int> ages;          // base files and their age in days
        // Their removal day must still lie ahead, because a corpse whose day has come is removed
        // within the run and the byte comparison below would fail.
        std::vector<Corpse> listed;               // grimtok.trp before the run
        // This can be longer than `added`: an area already listed, one with a rejected subscriber
        // list and a repeated declaration are logged too. TWICE is logged three times but makes
        // two corpses.
        std::vector<std::string> found;           // logged as found dead
        // Name and base path together tell corpses apart, so b\twice and b\other each get one
        // under the name TWICE.
        std::vector<Added> added;                 // corpses after those listed
        // Only an area that becomes a new corpse asks for letters. The second declaration of
        // b\twice adds none, so its subscriber 2:5020/2 is absent from that row.
        std::vector<std::string> requests;
        std::string console;                      // after the banner
        // The fewest days left to a living area, which is its limit less the age of its base: 30 -
        // 29 gives 1, and DAY 40 with a base of 20 days gives 20. For KILLNOW the limit is 0, so a
        // base dated 3 days ahead gives 0 - (-3) = 3. FOREVER areas set no day, and rows with no
        // other living area expect 30.
        int nextSurvey;                           // days from today
    } cases[] = {
        {"ALLDAY 30: dead on the 30th day, living on the 29th, which brings the next survey to tomorrow",
         "",
         {},
         "ECHOAREA OLD b\\old\r\nECHOAREA YOUNG b\\young\r\n",
         {{"b/old.sqp", 30}, {"b/young.sqp", 29}},
         {},
         {"OLD"},
         {{"fido\\ventrix.cfg", "b\\old", "OLD"}},
         {},
         "",
         1},
        {"FOREVER and KILLNOW together never die, KILLNOW alone dies at once",
         "FOREVER ever.lst\r\nKILLNOW kill.lst\r\n",
         {{"ever.lst", "BOTH\r\n"}, {"kill.lst", "BOTH\r\nNOW\r\n"}},
         "ECHOAREA BOTH b\\both\r\nECHOAREA NOW b\\now\r\n",
         {{"b/both.sqp", 400}, {"b/now.sqp", 0}},
         {},
         {"NOW"},
         {{"fido\\ventrix.cfg", "b\\now", "NOW"}},
         {},
         "",
         30},
        {"of two DAY rules for an area the later counts",
         "DAY 10 LATER.LONGER\r\nDAY 40 LATER.LONGER\r\nDAY 40 LATER.SHORTER\r\nDAY 10 LATER.SHORTER\r\n",
         {},
         "ECHOAREA LATER.LONGER b\\longer\r\nECHOAREA LATER.SHORTER b\\shorter\r\n",
         {{"b/longer.sqp", 20}, {"b/shorter.sqp", 20}},
         {},
         {"LATER.SHORTER"},
         {{"fido\\ventrix.cfg", "b\\shorter", "LATER.SHORTER"}},
         {},
         "",
         20},
        {"names in any case match the lists; Cyrillic letters are not folded",
         "DAY 5 Mixed.Case\r\nFOREVER ever.lst\r\nKILLNOW kill.lst\r\nDAY 5 ЭХА.ТЕСТ\r\n",
         {{"ever.lst", "keep.Me\r\n"}, {"kill.lst", "drop.me\r\n"}},
         "ECHOAREA mIxEd.cAsE b\\mixed\r\nECHOAREA KEEP.ME b\\keep\r\nEchoArea Drop.Me b\\drop\r\n"
         "ECHOAREA эха.тест b\\cyr\r\n",
         {{"b/mixed.sqp", 5}, {"b/keep.sqp", 100}, {"b/drop.sqp", 3}, {"b/cyr.sqp", 10}},
         {},
         {"mIxEd.cAsE", "Drop.Me"},
         {{"fido\\ventrix.cfg", "b\\mixed", "mIxEd.cAsE"}, {"fido\\ventrix.cfg", "b\\drop", "Drop.Me"}},
         {},
         "",
         20},
        {"a base dated after today lives, a KILLNOW area until that day",
         "KILLNOW kill.lst\r\n",
         {{"kill.lst", "SOON\r\n"}},
         "ECHOAREA SOON b\\soon 2:5020/1\r\nECHOAREA LATER b\\later 2:5020/1\r\n",
         {{"b/soon.sqp", -3}, {"b/later.sqp", -3}},
         {},
         {},
         {},
         {},
         "",
         3},
        {"an area without its .sqp file leaves nothing at all",
         "KILLNOW kill.lst\r\n",
         {{"kill.lst", "GONE\r\nHALF\r\n"}},
         "ECHOAREA GONE b\\gone 2:5020/1\r\nECHOAREA HALF b\\half 2:5020/1\r\n",
         {{"b/half.sqd", 100}, {"b/half.sql", 100}, {"b/half.sqi", 100}},
         {},
         {},
         {},
         {},
         "",
         30},
        {"an area listed as a corpse already: only the log line",
         "",
         {},
         "ECHOAREA DEAD b\\dead 2:5020/1\r\n",
         {{"b/dead.sqp", 100}},
         {{"fido\\ventrix.cfg", "b\\dead", "DEAD", FarAhead}},
         {"DEAD"},
         {},
         {},
         "",
         30},
        {"a subscriber list the scan rejects: the log line, error 8 and no trace",
         "",
         {},
         "ECHOAREA BAD b\\bad -$ 2:5020/1 q7\r\n",
         {{"b/bad.sqp", 100}},
         {{"fido\\ventrix.cfg", "b\\other", "OTHER", FarAhead}},
         {"BAD"},
         {},
         {},
         "Ошибка анализа описания подписчиков эхи BAD\r\n",
         30},
        {"no subscribers, or passive ones only: a corpse and no letters",
         "",
         {},
         "ECHOAREA QUIET b\\quiet -d \"No links\" -$m100\r\nECHOAREA IDLE b\\idle p2:5020/1 P3\r\n",
         {{"b/quiet.sqp", 100}, {"b/idle.sqp", 100}},
         {},
         {"QUIET", "IDLE"},
         {{"fido\\ventrix.cfg", "b\\quiet", "QUIET"}, {"fido\\ventrix.cfg", "b\\idle", "IDLE"}},
         {},
         "",
         30},
        {"the same area twice is one corpse; the same name with another base is another",
         "",
         {},
         "ECHOAREA TWICE b\\twice 2:5020/1\r\nECHOAREA TWICE b\\twice 2:5020/2\r\n"
         "ECHOAREA TWICE b\\other 2:5020/3\r\n",
         {{"b/twice.sqp", 100}, {"b/other.sqp", 100}},
         {},
         {"TWICE", "TWICE", "TWICE"},
         {{"fido\\ventrix.cfg", "b\\twice", "TWICE"}, {"fido\\ventrix.cfg", "b\\other", "TWICE"}},
         {"2:5020/1 -TWICE", "2:5020/3 -TWICE"},
         "",
         30},
        {"an area of an include file: its corpse names that file",
         "",
         {{"fido/areas.cfg", "ECHOAREA INC b\\inc -0 463/10 .1\r\n"}},
         "ECHOAREA MAIN b\\main 1\r\nINCLUDE fido\\areas.cfg\r\n",
         {{"b/inc.sqp", 100}, {"b/main.sqp", 100}},
         {},
         {"MAIN", "INC"},
         {{"fido\\ventrix.cfg", "b\\main", "MAIN"}, {"fido\\areas.cfg", "b\\inc", "INC"}},
         {"2:5020/1 -MAIN", "2:463/10 -INC", "2:463/10.1 -INC"},
         "",
         30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh node for each row keeps the store, log and corpse list of one row from reaching
        // the next.
        Node node;
        node.Write("grimtok.cfg", OwnConfig + c.rules);
        node.Write("fido/ventrix.cfg", Address + c.areas);
        fs::create_directories(node / "fido" / "netmail");
        for (const auto& [name, text] : c.files) node.Write(name, text);
        for (const auto& [name, age] : c.ages) {
            // The file is written before it is aged, since writing sets its modification time to
            // now.
            node.WriteRaw(name, "base");
            node.SetAge(name, age);
        }
        std::string listed;
        for (const Corpse& k : c.listed) listed += RecordBytes(k);
        // Records are binary and go in raw, while Write converts its UTF-8 text to the program's
        // code page. A row with no listed corpses starts without the file, not with an empty one.
        if (!listed.empty()) node.WriteRaw("grimtok.trp", listed);

        RunResult r = node.Run();
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(Utf8(AfterBanner(r.console)), c.console);
        EXPECT_EQ(FoundDead(node), c.found);
        // The corpses listed before stay as they were, byte for byte.
        std::string trp = node.Exists("grimtok.trp") ? node.Read("grimtok.trp") : "";
        EXPECT_EQ(trp.substr(0, listed.size()), listed);
        // New corpses are expected after the listed ones, in the order the areas are declared, all
        // with the same removal day.
        std::vector<Corpse> want = c.listed;
        for (const Added& a : c.added) want.push_back({a.configFile, a.basePath, a.areaName, DaysAhead(5)});
        EXPECT_EQ(Corpses(node), want);
        EXPECT_EQ(Requests(node), c.requests);
        // Served or never written: no queue is left.
        EXPECT_FALSE(node.Exists("grimtok.let"));
        // Record 6 of kollday.cre holds the next survey day. The expected day and the one after it
        // are both accepted.
        int32_t next = KolldayRecord(node, 6);
        EXPECT_TRUE(next == DaysAhead(c.nextSurvey) || next == DaysAhead(c.nextSurvey + 1)) << next;
        // The bases are not touched before the removal day.
        for (const auto& [name, age] : c.ages) EXPECT_TRUE(node.Exists(name)) << name;
    }
}

// HOWMANY 0 makes today the removal day, so the corpse falls due in the run that adds it. The
// letters must come before the removal, which takes away the line naming the subscribers.
TEST(SurveyDeath, WithHowManyZeroAnAreaIsFoundNotifiedAndRemovedInOneRun) {
    Node node;
    node.Write("grimtok.cfg",
               "PATH fido\r\nALLDAY 30\r\nHOWMANY 0\r\nWHEREPUT fido\\netmail\r\nLOGFILE grimtok.log\r\n");
    // Only 2:5020/1 has a LINK line. Its letters carry the name and password given here, while
    // 2:5020/2 shows what is used without one: an empty subject and the name SysOp.
    const std::string link = "LINK 2:5020/1 ~\"Иван Петров\" #UpLink\r\n";
    const std::string live = "ECHOAREA LIVE b\\live -$ 1 2\r\n";
    // DEAD stands between the other lines, so its removal has to cut from the middle of the file
    // and leave both neighbours as they were.
    node.Write("fido/ventrix.cfg", Address + link + "ECHOAREA DEAD b\\dead -d \"Тишина\" -$ 1 2\r\n" + live);
    fs::create_directories(node / "fido" / "netmail");
    for (const char* ext : {".sqd", ".sqp", ".sql", ".sqi"}) {
        node.WriteRaw(std::string("b/dead") + ext, "base");
        // With ALLDAY 30, 31 days is past the limit and the 1 day of b/live is well within it.
        node.SetAge(std::string("b/dead") + ext, 31);
        node.WriteRaw(std::string("b/live") + ext, "base");
        node.SetAge(std::string("b/live") + ext, 1);
    }

    RunResult r = node.Run();
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(AfterBanner(r.console), "");

    std::vector<letters_test::Letter> letters = letters_test::StoredLetters(node / "fido" / "netmail");
    // Two subscribers with a request and a notice each make four. This is an ASSERT because the
    // lines below index the vector.
    ASSERT_EQ(letters.size(), 4u);
    EXPECT_EQ(letters[0].to, "AreaFix");
    EXPECT_EQ(letters[0].subject, "UpLink");
    EXPECT_EQ(letters[0].dest, "2:5020/1");
    EXPECT_EQ(letters[0].line, "-DEAD");
    EXPECT_EQ(letters[1].to, Cp866("Иван Петров"));
    EXPECT_EQ(letters[1].dest, "2:5020/1");
    EXPECT_EQ(letters[2].to, "AreaFix");
    EXPECT_EQ(letters[2].subject, "");
    EXPECT_EQ(letters[2].dest, "2:5020/2");
    EXPECT_EQ(letters[3].to, "SysOp");
    EXPECT_EQ(letters[3].dest, "2:5020/2");

    // What remains must equal the original text without the DEAD line, byte for byte in the
    // program's code page.
    EXPECT_EQ(node.Read("fido/ventrix.cfg"), Cp866(Address + link + live));
    for (const char* ext : {".sqd", ".sqp", ".sql", ".sqi"}) {
        EXPECT_FALSE(node.Exists(std::string("b/dead") + ext)) << ext;
        EXPECT_TRUE(node.Exists(std::string("b/live") + ext)) << ext;
    }
    // Once its only corpse is removed, grimtok.trp itself is gone, not left empty; no queue or
    // temporary file stays behind either.
    EXPECT_FALSE(node.Exists("grimtok.trp"));
    EXPECT_FALSE(node.Exists("grimtok.let"));
    EXPECT_FALSE(node.Exists("grimtok.tmp"));

    // Found, notified, removed, in this order.
    EXPECT_EQ(Utf8(MaskStamps(node.Read("grimtok.log"))),
              "\r\n****************************** <date> ********************************\r\n"
              "<date> <time> [ LogFile=grimtok.log\r\n"
              "                      Path=fido\r\n"
              "                      AllDay=30\r\n"
              "                      MakePkt=false \r\n"
              "                      WherePut=fido\\netmail\r\n"
              "                      Флаг не устанавливается ]\r\n"
              "<date> <time>     Обнаружена мертвая эха DEAD\r\n"
              "<date> <time>     Hеобходимо создать письмa: 2:5020/1 в связи со смертью DEAD\r\n"
              "<date> <time>     Созданы письма для 2:5020/1\r\n"
              "<date> <time>     Hеобходимо создать письмa: 2:5020/2 в связи со смертью DEAD\r\n"
              "<date> <time>     Созданы письма для 2:5020/2\r\n"
              "<date> <time>     Удалена мертвая эха DEAD\r\n");
}

}  // namespace
