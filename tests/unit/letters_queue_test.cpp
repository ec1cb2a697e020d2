// grimtok.let: the groups of the two kinds added once after a crash, and
// the queue erased after the letter pass when no address is left in it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "letters/queue.h"
#include "letters/requests.h"
#include "platform/files.h"
#include "shared/run_state.h"
#include "support/letters_fixture.h"

using namespace letters_test;

namespace {

const std::string M = "#&0", P = "#&1";

// A group added after a run that stopped while it added one: its records
// that a group of the same kind and name standing before holds already are
// not queued again; a group of the other kind is no match.
class AddedGroup : public LettersFixture {};

TEST_F(AddedGroup, AGroupStandingBeforeIsMatchedOnlyByAGroupOfItsKind) {
    struct Case {
        const char* name;
        std::vector<std::string> standing;
        GroupKind kind;
        std::vector<std::string> records;  // the group's address records
        std::vector<std::string> after;
    } cases[] = {
        {"a whole subscribe group", {P, "FOO", "2:111/1 ", "2:111/2 "}, GroupKind::Subscribe,
         {"2:111/1 ", "2:111/2 "}, {P, "FOO", "2:111/1 ", "2:111/2 "}},
        {"a subscribe group cut short", {P, "FOO", "2:111/1 "}, GroupKind::Subscribe, {"2:111/1 ", "2:111/2 "},
         {P, "FOO", "2:111/1 ", P, "FOO", "2:111/2 "}},
        {"a dead area's group is no match for a subscribe group", {M, "FOO", "2:111/1 "}, GroupKind::Subscribe,
         {"2:111/1 "}, {M, "FOO", "2:111/1 ", P, "FOO", "2:111/1 "}},
        {"a subscribe group is no match for a dead area's group", {P, "FOO", "2:111/1 "}, GroupKind::Unsubscribe,
         {"2:111/1 "}, {P, "FOO", "2:111/1 ", M, "FOO", "2:111/1 "}},
        {"one of each kind: each matches its own", {M, "FOO", "2:111/1 ", P, "FOO", "2:111/1 "},
         GroupKind::Subscribe, {"2:111/1 "}, {M, "FOO", "2:111/1 ", P, "FOO", "2:111/1 "}},
        {"a marker in the place of a name: the group is of the later marker's kind",
         {M, P, "FOO", "2:111/1 "}, GroupKind::Subscribe, {"2:111/1 "}, {M, P, "FOO", "2:111/1 "}},
        {"the same, added as a dead area's group", {M, P, "FOO", "2:111/1 "}, GroupKind::Unsubscribe,
         {"2:111/1 "}, {M, P, "FOO", "2:111/1 ", M, "FOO", "2:111/1 "}},
        {"a subscribe group added to no queue", {}, GroupKind::Subscribe, {"2:111/1 "}, {P, "FOO", "2:111/1 "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartRun();
        ForgetStandingGroups();
        if (c.standing.empty()) {
            std::filesystem::remove(dir / "grimtok.let");
        } else {
            WriteQueue(c.standing);
        }
        LetterGroup group;
        StartLetterGroup(group, S("FOO"), c.kind);
        for (const std::string& r : c.records) ASSERT_TRUE(AddAddressRecord(group, S(r)));
        CloseLetterGroup(group);
        EXPECT_EQ(PendingIoResult, 0);
        EXPECT_EQ(ReadQueue(), c.after);
    }
}

class SpentQueue : public LettersFixture {};

TEST_F(SpentQueue, ErasedOnlyWhenNoAddressIsLeft) {
    struct Case {
        const char* name;
        std::vector<std::string> records;
        bool erased;
    } cases[] = {
        {"every address record empty", {M, "FOO", "", "", M, "BAR", ""}, true},
        {"area names do not count as addresses", {M, "FOO", "", M, "2:111/1 ", ""}, true},
        {"an address left in the last group", {M, "FOO", "", M, "BAR", "", "2:111/3 "}, false},
        {"an address left in the first group", {M, "FOO", "2:111/1 ", M, "BAR", ""}, false},
        {"a lone blank is text", {M, "FOO", " "}, false},
        {"an address left in an area given back", {M, "FOO", "", P, "BAR", "2:111/1 "}, false},
        {"both kinds spent, a subscribe marker torn at the end", {P, "FOO", "", M, "BAR", "", P}, true},
        {"an empty file", {}, true},
    };
    for (const Case& c : cases) {
        StartRun();
        WriteQueue(c.records);
        OpenRecords(LetterQueueFile, QueueRecordSize);  // left open by the letter pass
        EraseSpentQueue();
        EXPECT_EQ(PendingIoResult, 0) << c.name;
        EXPECT_FALSE(LetterQueueFile.open) << c.name;
        EXPECT_EQ(!QueuePresent(), c.erased) << c.name;
        if (!c.erased) EXPECT_EQ(ReadQueue(), c.records) << c.name;
    }
}

TEST_F(SpentQueue, AfterARunThatWroteAllLettersTheQueueIsGone) {
    WriteQueue({"#&0", "FOO", "2:111/1 2:111/2 ", "#&0", "BAR", "2:111/2 "});
    EXPECT_EQ(SendQueuedLetters(S("2:111/2"), S("Ivan"), S("pw")), Outcome::GoOn);
    EXPECT_EQ(SendQueuedLetters(S(" "), S("SysOp"), S("")), Outcome::GoOn);
    EraseSpentQueue();
    EXPECT_FALSE(QueuePresent());
    EXPECT_EQ(StoredLetters(netmail).size(), 6u);
}

}  // namespace
