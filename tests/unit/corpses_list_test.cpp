// grimtok.trp: whether a corpse is due, and the compaction that drops the
// removed and the due corpses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corpses/corpse_list.h"
#include "unit/corpses_fixture.h"

using namespace corpses_test;

namespace {

class CorpseList : public CorpsesTest {};

// The date bound is inclusive: a corpse dated Today (20261216) is due, one dated Tomorrow
// (20261217) is not. An empty configuration file name marks a record as removed and makes the list
// due whatever its date.
TEST_F(CorpseList, ACorpseIsDueFromItsDayUntilItIsRemoved) {
    struct Case {
        const char* name;
        std::vector<Corpse> corpses;
        bool due;
    } cases[] = {
        {"an empty list", {}, false},
        {"every day still to come", {{"v.cfg", "b\\a", "A", Tomorrow}, {"v.cfg", "b\\b", "B", 99991231}}, false},
        {"the day is today", {{"v.cfg", "b\\a", "A", Tomorrow}, {"v.cfg", "b\\b", "B", Today}}, true},
        {"the day has passed", {{"v.cfg", "b\\a", "A", LongAgo}}, true},
        // Marked removed by a run that failed before its compaction: the
        // compaction is due.
        {"removed, not compacted", {{"", "b\\a", "A", Tomorrow}, {"v.cfg", "b\\b", "B", Tomorrow}}, true},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same grimtok.trp, so no corpse carries over from the case
        // before.
        WriteCorpses(c.corpses);
        EXPECT_EQ(AnyCorpseDue(), c.due) << c.name;
        EXPECT_EQ(TakeIoResult(), 0) << c.name;
        EXPECT_FALSE(CorpseListFile.open) << c.name;
    }
}

TEST_F(CorpseList, CompactionKeepsTheCorpsesStillToComeInTheirOrderAndBytes) {
    const Corpse first{"v.cfg", "b\\first", "FIRST", Tomorrow};
    const Corpse second{"inc.cfg", "b\\second", "SECOND", 99991231};
    // Records 1, 3 and 4 go for three different reasons: day passed, marked removed, day is today.
    // The survivors, 2 and 5, must move up to places 1 and 2.
    WriteCorpses({{"v.cfg", "b\\gone", "GONE", LongAgo},
                  first,
                  {"", "b\\removed", "REMOVED", Tomorrow},
                  {"inc.cfg", "b\\due", "DUE", Today},
                  second});
    EXPECT_EQ(CompactCorpseList(), Outcome::GoOn);
    EXPECT_EQ(TakeIoResult(), 0);
    EXPECT_FALSE(CorpseListFile.open);
    // Comparing raw bytes also proves the tail was cut: two records of 772 bytes, 1544 in all,
    // remain of 3860.
    EXPECT_EQ(node.Read("grimtok.trp"), RecordBytes(first) + RecordBytes(second));
}

TEST_F(CorpseList, CompactionErasesAListWithNothingLeft) {
    WriteCorpses({{"v.cfg", "b\\a", "A", LongAgo}, {"", "b\\b", "B", Tomorrow}, {"v.cfg", "b\\c", "C", Today}});
    EXPECT_EQ(CompactCorpseList(), Outcome::GoOn);
    EXPECT_EQ(TakeIoResult(), 0);
    // With no record kept, the file itself must go, not stay behind at zero length.
    EXPECT_FALSE(node.Exists("grimtok.trp"));
}

TEST_F(CorpseList, CompactionOfAMissingListDoesNothing) {
    EXPECT_FALSE(EndsRun(CompactCorpseList()));
    EXPECT_EQ(TakeIoResult(), 0);
    EXPECT_FALSE(node.Exists("grimtok.trp"));
    EXPECT_EQ(os.console, "");
}

TEST_F(CorpseList, AFailureBeforeTheCompactionIsTheDiskError) {
    WriteCorpses({{"v.cfg", "b\\a", "A", LongAgo}});
    // Plants a pending failure, as an earlier step would leave it, before the compaction starts.
    SetIoResult({IoSystemFailure, 5});
    EXPECT_TRUE(EndsRun(CompactCorpseList()));
    EXPECT_EQ(grimtok_test::Utf8(os.console), "Ошибка работы с диком!\r\n");
    // The one corpse is due, so a compaction that went ahead would have erased the list; finding
    // it still there shows the failure stopped the work first.
    EXPECT_EQ(ReadCorpses().size(), 1u);
}

}  // namespace
