// The survey of an area: its day limit from the store's lists, the records
// an area found dead leaves in grimtok.trp and grimtok.let, and what is
// left of them when a file operation fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "corpses/corpse_list.h"
#include "letters/queue.h"
#include "support/corpses_records.h"
#include "support/fault_os.h"
#include "support/layered_os.h"
#include "support/store_files.h"
#include "survey/survey.h"
#include "tosser_fixture.h"

using namespace tosser_test;
using corpses_test::Corpse;
using corpses_test::FarAhead;
using corpses_test::FromRecordBytes;
using corpses_test::RecordBytes;
using grimtok_test::Cp866;

namespace {

// Queue records as the survey writes them: each text, then zeros.
std::string QueueBytes(const std::vector<std::string>& records) {
    std::string bytes;
    for (const std::string& r : records) bytes += grimtok_test::QueueRecordBytes(r);
    return bytes;
}

// The addresses 2:5020/from to 2:5020/to as one record of the queue.
std::string Addresses(int from, int to) {
    std::string r;
    for (int n = from; n <= to; ++n) r += "2:5020/" + std::to_string(n) + " ";
    return r;
}

// The area pass over cfg\ventrix.cfg on the test clock's day, 16 December
// 2026, with the real survey behind the reader and a store whose lists
// are empty until a test fills them.
class SurveyTest : public TosserTest {
  protected:
    void SetUp() override {
        TosserTest::SetUp();
        handlers.EchoArea = &Survey;
        StartRun(5);
    }
    void TearDown() override {
        CloseAll();
        CorpseListFile.name.len = 0;
        LetterQueueFile.name.len = 0;
        TosserTest::TearDown();
    }

    void StartRun(int32_t howMany) {
        CloseAll();
        Reset();
        ForgetCorpseIndex();
        ForgetStandingGroups();
        ::Run.NodeAddress = S("2:5020/1234");
        Settings.HowMany = howMany;
        AssignFile(CorpseListFile, S("grimtok.trp"));
        AssignFile(LetterQueueFile, S("grimtok.let"));
        for (uint32_t i = 0; i < EverFirstArea; ++i) WriteStringRecord(EverStore, i, S("setting"));
        WriteStringRecord(KillStore, KillStoreMarker, S("err"));
        ASSERT_EQ(TakeIoResult(), 0);
        SetCounts();
    }

    static Outcome Survey(void*, const Str255& name, const Str255& path, const StatementSource& source,
                          const Str255& rest) {
        return SurveyArea(name, path, source, rest);
    }

    void SetCounts() {
        ::Run.EverCount = static_cast<int32_t>(RecordCount(EverStore));
        ::Run.KillCount = static_cast<int32_t>(RecordCount(KillStore));
        ::Run.DaysCount = static_cast<int32_t>(RecordCount(DaysStore));
    }

    // What a run that ended early left open.
    static void CloseAll() {
        for (RecordFile* f : {&CorpseListFile, &LetterQueueFile}) {
            if (f->open) CloseFile(*f);
        }
        for (TextFile* t : {&TosserConfigText, &WorkText}) {
            if (t->mode != TextMode::Closed) CloseText(*t);
        }
        TakeIoResult();
    }

    // An area whose base was last written on 1 November 2026.
    void DeadArea(const std::string& statement) {
        WriteConfig(statement + "\r\n");
        node.WriteRaw("base/area.sqp", "base");
        node.SetTime("base/area.sqp", 2026, 11, 1);
    }

    std::string FileOrNothing(const std::string& name) const {
        return node.Exists(name) ? node.Read(name) : "<none>";
    }

    // The texts of grimtok.let's records.
    std::vector<std::string> QueuedTexts() const {
        std::vector<std::string> texts;
        std::string bytes = FileOrNothing("grimtok.let");
        EXPECT_EQ(bytes.size() % QueueRecordSize, 0u);
        for (size_t at = 0; at + QueueRecordSize <= bytes.size(); at += QueueRecordSize) {
            texts.push_back(bytes.substr(at + 1, static_cast<unsigned char>(bytes[at])));
        }
        return texts;
    }

    std::vector<Corpse> Corpses() const {
        std::vector<Corpse> corpses;
        std::string bytes = node.Exists("grimtok.trp") ? node.Read("grimtok.trp") : "";
        EXPECT_EQ(bytes.size() % CorpseRecordSize, 0u);
        for (size_t at = 0; at + CorpseRecordSize <= bytes.size(); at += CorpseRecordSize) {
            corpses.push_back(FromRecordBytes(bytes.substr(at, CorpseRecordSize)));
        }
        return corpses;
    }
};

TEST_F(SurveyTest, DayLimitComesFromForeverThenKillNowThenTheLastDayRuleThenAllDay) {
    for (const char* name : {"BOTH", "KEEP"}) WriteStringRecord(EverStore, RecordCount(EverStore), S(name));
    for (const char* name : {"BOTH", "NOW", "RULED.NOW"}) WriteStringRecord(KillStore, RecordCount(KillStore), S(name));
    const std::vector<std::pair<std::string, int32_t>> rules = {
        {"TWICE", 10}, {"RULED", 7}, {"TWICE", 40}, {"RULED.NOW", 9}, {Cp866("эха.F"), 3}};
    for (const auto& [name, days] : rules) WriteNameDaysRecord(DaysStore, RecordCount(DaysStore), S(name), days);
    ::Run.DayRuleCount = static_cast<int32_t>(rules.size());
    // An include file recorded after the rules is no rule.
    WriteNameDaysRecord(DaysStore, RecordCount(DaysStore), S("INC.AREA"), 1);
    ASSERT_EQ(TakeIoResult(), 0);
    SetCounts();

    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"both", NeverDies},   {"Keep", NeverDies}, {"now", 0},
        {"Ruled.Now", 0},      {"twice", 40},        {"RULED", 7},
        {"OTHER", 30},         {"inc.area", 30},     {Cp866("эха.f"), 3},
        {Cp866("ЭХА.f"), 30},
    };
    for (const auto& [name, limit] : cases) {
        EXPECT_EQ(AreaDayLimit(S(name)), limit) << name;
    }
    EXPECT_EQ(TakeIoResult(), 0);
}

TEST_F(SurveyTest, DeadAreaLeavesACorpseAndAGroupOfItsAddresses) {
    const std::vector<std::string> earlierGroup = {"#&0", "OLD", "2:5020/1 "};
    const Corpse earlierCorpse = {"cfg\\ventrix.cfg", "base\\old", "OLD", FarAhead};
    struct Case {
        const char* what;
        int32_t howMany;
        bool earlier;  // grimtok.trp and grimtok.let hold another area already
        std::string statement;
        std::vector<std::string> group;  // none: grimtok.let holds nothing new
        int32_t removeOn;
    } cases[] = {
        {"25 subscribers on a line longer than one read: records of 10, 10 and 5",
         5,
         false,
         "ECHOAREA MANY base\\area -d \"Many links\" -$m100 " + Addresses(1, 25),
         {"#&0", "MANY", Addresses(1, 10), Addresses(11, 20), Addresses(21, 25)},
         20261221},
        {"passive subscribers only: the corpse and no group",
         0,
         false,
         "ECHOAREA IDLE base\\area p1 P2 -p3",
         {},
         20261216},
        {"passive subscribers only, after other areas: theirs stay",
         0,
         true,
         "ECHOAREA IDLE base\\area p1 P2 -p3",
         {},
         20261216},
        {"after other areas, removed across the year's end",
         20,
         true,
         "ECHOAREA Late.One base\\area 463/10 .1",
         {"#&0", "Late.One", "2:463/10 2:463/10.1 "},
         20270105},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartRun(c.howMany);
        std::filesystem::remove(node / "grimtok.trp");
        std::filesystem::remove(node / "grimtok.let");
        if (c.earlier) {
            node.WriteRaw("grimtok.trp", RecordBytes(earlierCorpse));
            node.WriteRaw("grimtok.let", QueueBytes(earlierGroup));
        }
        DeadArea(c.statement);

        ASSERT_FALSE(Read(";;;E"));
        EXPECT_EQ(Console(), "");
        std::string name = c.statement.substr(9, c.statement.find(' ', 9) - 9);
        std::vector<Corpse> want;
        if (c.earlier) want.push_back(earlierCorpse);
        want.push_back({"cfg\\ventrix.cfg", "base\\area", name, c.removeOn});
        EXPECT_EQ(Corpses(), want);
        std::vector<std::string> queued;
        if (c.earlier) queued = earlierGroup;
        queued.insert(queued.end(), c.group.begin(), c.group.end());
        EXPECT_EQ(FileOrNothing("grimtok.let"), queued.empty() ? "<none>" : QueueBytes(queued));
    }
}

// A run that stopped after it queued a dead area's letters and before it
// listed its corpse left the area's group in grimtok.let, whole or cut
// short after an address record.  The next survey finds the area dead
// again: it lists the corpse and queues only what the standing group
// lacks, so no letter is written twice and none is lost.
TEST_F(SurveyTest, AGroupLeftStandingByAStoppedRunIsNotQueuedAgain) {
    const std::string many = "ECHOAREA MANY base\\area -$ " + Addresses(1, 25);
    const std::string manyAgain = "ECHOAREA MANY base\\area2 -$ " + Addresses(1, 25);
    const std::vector<std::string> own = {"#&0", "MANY", Addresses(1, 10), Addresses(11, 20), Addresses(21, 25)};
    const std::vector<std::string> old = {"#&0", "OLD", "2:5020/1 "};
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* what;
        std::vector<std::string> standing;  // grimtok.let before the survey
        bool twice;                         // a second area of the name on another base dies too
        std::vector<std::string> left;      // grimtok.let after it
    } cases[] = {
        {"the whole group, after another", join(old, own), false, join(old, own)},
        {"the group cut short after its first record",
         {"#&0", "MANY", Addresses(1, 10)},
         false,
         {"#&0", "MANY", Addresses(1, 10), "#&0", "MANY", Addresses(11, 20), Addresses(21, 25)}},
        {"the group cut short, a torn marker after it",
         {"#&0", "MANY", Addresses(1, 10), "#&0"},
         false,
         {"#&0", "MANY", Addresses(1, 10), "#&0", "MANY", Addresses(11, 20), Addresses(21, 25)}},
        {"a group of another area's name", {"#&0", "OTHER", Addresses(1, 10)}, false,
         join({"#&0", "OTHER", Addresses(1, 10)}, own)},
        {"a group of its name for other addresses", {"#&0", "MANY", "2:5020/99 "}, false,
         join({"#&0", "MANY", "2:5020/99 "}, own)},
        {"one group for two areas of the name", own, true, join(own, own)},
        {"a group of its name given back, with the same addresses",
         {"#&1", "MANY", Addresses(1, 10), Addresses(11, 20), Addresses(21, 25)}, false,
         join({"#&1", "MANY", Addresses(1, 10), Addresses(11, 20), Addresses(21, 25)}, own)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartRun(5);
        std::filesystem::remove(node / "grimtok.trp");
        node.WriteRaw("grimtok.let", QueueBytes(c.standing));
        DeadArea(c.twice ? many + "\r\n" + manyAgain : many);
        node.WriteRaw("base/area2.sqp", "base");
        node.SetTime("base/area2.sqp", 2026, 11, 1);

        ASSERT_FALSE(Read(";;;E"));
        EXPECT_EQ(Console(), "");
        std::vector<Corpse> corpses = {{"cfg\\ventrix.cfg", "base\\area", "MANY", 20261221}};
        if (c.twice) corpses.push_back({"cfg\\ventrix.cfg", "base\\area2", "MANY", 20261221});
        EXPECT_EQ(Corpses(), corpses);
        EXPECT_EQ(QueuedTexts(), c.left);
    }
}

// A long list (larger than a read of the record cache) of corpses listed by
// earlier runs: every listed area is known again wherever it stands, an
// area of the same name on another base and new areas are added in the
// order they are met, and an area met twice in one survey is added once.
TEST_F(SurveyTest, ListedCorpsesAreKnownWhereverTheyStandInALongList) {
    std::string listed;
    std::vector<Corpse> want;
    std::string config;
    for (int i = 0; i < 200; ++i) {
        std::string name = "AREA." + std::to_string(i), path = "base\\a" + std::to_string(i);
        Corpse c{"cfg\\ventrix.cfg", path, name, FarAhead};
        listed += RecordBytes(c);
        want.push_back(c);
        // Met in the opposite order to that of the list.
        config = "ECHOAREA " + name + " " + path + "\r\n" + config;
        node.WriteRaw("base/a" + std::to_string(i) + ".sqp", "base");
        node.SetTime("base/a" + std::to_string(i) + ".sqp", 2026, 11, 1);
    }
    for (const char* extra : {"ECHOAREA AREA.5 base\\other", "ECHOAREA NEW.ONE base\\new1", "ECHOAREA AREA.7 base\\a7",
                              "ECHOAREA NEW.ONE base\\new1", "ECHOAREA NEW.TWO base\\new2"}) {
        config += std::string(extra) + "\r\n";
    }
    for (const char* b : {"other", "new1", "new2"}) {
        node.WriteRaw(std::string("base/") + b + ".sqp", "base");
        node.SetTime(std::string("base/") + b + ".sqp", 2026, 11, 1);
    }
    node.WriteRaw("grimtok.trp", listed);
    WriteConfig(config);
    ASSERT_FALSE(Read(";;;E"));
    EXPECT_EQ(Console(), "");
    for (const char* added : {"other", "new1", "new2"}) {
        std::string name = std::string(added) == "other" ? "AREA.5" : std::string(added) == "new1" ? "NEW.ONE" : "NEW.TWO";
        want.push_back({"cfg\\ventrix.cfg", std::string("base\\") + added, name, 20261221});
    }
    EXPECT_EQ(Corpses(), want);
}

// The lists that the survey of an area writes, in the order of the writes.
std::vector<std::string> writtenFiles;
std::map<OsHandle, std::string> handleNames;
const OsBackend* belowWrites = nullptr;

OsResult OpenNamed(const Str255& name, OsOpenMode mode, OsLinkRule links, OsHandle* handle) {
    OsResult r = belowWrites->Open(name, mode, links, handle);
    if (!Failed(r)) handleNames[*handle] = T(name);
    return r;
}

OsResult WriteNoted(OsHandle h, uint32_t offset, const void* buffer, uint32_t count) {
    const std::string& name = handleNames[h];
    bool list = name == "grimtok.let" || name == "grimtok.trp";
    if (list && (writtenFiles.empty() || writtenFiles.back() != name)) writtenFiles.push_back(name);
    return belowWrites->WriteAt(h, offset, buffer, count);
}

// The letters of an area found dead are queued before its corpse is listed:
// a run that stops in between must leave letters without a corpse (the
// next survey finds the area again), never a corpse whose letters were not
// queued, which would be removed with no letter ever sent.
TEST_F(SurveyTest, TheLetterGroupIsWrittenBeforeTheCorpse) {
    DeadArea("ECHOAREA DEAD base\\area -$ " + Addresses(1, 12));
    writtenFiles.clear();
    {
        grimtok_test::LayeredOs noting;
        belowWrites = noting.below;
        noting.table.Open = OpenNamed;
        noting.table.WriteAt = WriteNoted;
        ASSERT_FALSE(Read(";;;E"));
    }
    EXPECT_EQ(writtenFiles, (std::vector<std::string>{"grimtok.let", "grimtok.trp"}));
    EXPECT_EQ(Corpses().size(), 1u);
}

// Every file operation of a survey that finds an area dead is made to fail
// in turn.  grimtok.trp and grimtok.let then hold the area whole (a record
// and its group) or not at all; never a corpse without its letters or a
// group cut short.  What the lists held before stays.
TEST_F(SurveyTest, AFailedFileOperationLeavesTheAreaRecordedWholeOrNotAtAll) {
    const std::string statement = "ECHOAREA DEAD base\\area -$ " + Addresses(1, 12);
    enum Before { Nothing, OtherArea, OwnGroupCutShort };
    for (Before earlier : {Nothing, OtherArea, OwnGroupCutShort}) {
        SCOPED_TRACE(earlier == Nothing     ? "first area"
                     : earlier == OtherArea ? "after other areas"
                                            : "its group left cut short by a stopped run");
        auto prepare = [&] {
            StartRun(5);
            std::filesystem::remove(node / "grimtok.trp");
            std::filesystem::remove(node / "grimtok.let");
            if (earlier == OtherArea) {
                node.WriteRaw("grimtok.trp", RecordBytes({"cfg\\ventrix.cfg", "base\\old", "OLD", FarAhead}));
                node.WriteRaw("grimtok.let", QueueBytes({"#&0", "OLD", "2:5020/1 "}));
            }
            if (earlier == OwnGroupCutShort) node.WriteRaw("grimtok.let", QueueBytes({"#&0", "DEAD", Addresses(1, 10)}));
            DeadArea(statement);
            os.console.clear();
        };
        auto state = [&] { return std::make_pair(FileOrNothing("grimtok.trp"), FileOrNothing("grimtok.let")); };

        prepare();
        const auto before = state();
        uint32_t count = 0;
        {
            grimtok_test::FaultOsGuard counting;
            ASSERT_FALSE(Read(";;;E"));
            count = counting.Count();
        }
        CloseAll();
        const auto after = state();
        ASSERT_NE(after, before);
        ASSERT_GT(count, 10u);

        for (uint32_t n = 1; n <= count; ++n) {
            prepare();
            bool ended;
            std::string failed;
            {
                grimtok_test::FaultOsGuard fault(n);
                ended = Read(";;;E");
                failed = grimtok_test::FaultOsFailedOperation();
            }
            CloseAll();
            SCOPED_TRACE("operation " + std::to_string(n) + " (" + failed + ")");
            const auto now = state();
            EXPECT_TRUE(now == before || now == after);
            // A run that goes on after a failure has told nothing wrong: the
            // area is recorded whole, or it was passed over like an area
            // without a base.
            if (ended) EXPECT_NE(Console(), "");
        }
    }
}

}  // namespace
