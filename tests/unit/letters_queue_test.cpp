// grimtok.let: the groups of the two kinds added once after a crash, the
// groups of an area dropped, and the queue erased after the letter pass
// when no address is left in it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "letters/queue.h"
#include "letters/requests.h"
#include "platform/files.h"
#include "shared/run_state.h"
#include "support/fault_os.h"
#include "support/letters_fixture.h"

using grimtok_test::Cp866;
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

// The groups of an area that is given back: the letters queued when it
// died are not to be sent any more.
class DroppedGroups : public LettersFixture {};

TEST_F(DroppedGroups, EveryDeadAreasGroupOfTheNameIsEmptiedInPlace) {
    struct Case {
        const char* name;
        std::vector<std::string> before;
        const char* area;
        std::vector<std::string> after;
    } cases[] = {
        {"every group of the name, and only those",
         {M, "FOO", "2:111/1 2:111/2 ", "2:111/3 ", M, "BAR", "2:111/1 ", M, "FOO", "", "2:111/4 "},
         "FOO",
         {M, "FOO", "", "", M, "BAR", "2:111/1 ", M, "FOO", "", ""}},
        {"a group of the area given back is kept", {P, "FOO", "2:111/1 ", M, "FOO", "2:111/1 "}, "FOO",
         {P, "FOO", "2:111/1 ", M, "FOO", ""}},
        {"names are compared as they are", {M, "FOO", "2:111/1 ", M, "foo", "2:111/2 "}, "foo",
         {M, "FOO", "2:111/1 ", M, "foo", ""}},
        {"a marker in the place of a name begins the group again",
         {M, M, "FOO", "2:111/1 ", P, M, "FOO", "2:111/2 ", M, P, "FOO", "2:111/3 "},
         "FOO",
         {M, M, "FOO", "", P, M, "FOO", "", M, P, "FOO", "2:111/3 "}},
        {"a torn tail is left as it is", {M, "FOO", "2:111/1 ", M, "FOO"}, "FOO", {M, "FOO", "", M, "FOO"}},
        {"no group of the name", {M, "BAR", "2:111/1 "}, "FOO", {M, "BAR", "2:111/1 "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartRun();
        WriteQueue(c.before);
        const std::string before = grimtok_test::ReadFileBytes(dir / "grimtok.let");
        EXPECT_EQ(DropQueuedGroups(S(c.area)), Outcome::GoOn);
        EXPECT_EQ(PendingIoResult, 0);
        EXPECT_FALSE(LetterQueueFile.open);
        EXPECT_EQ(ReadQueue(), c.after);
        // The records left whole are the bytes they were.
        const std::string bytes = grimtok_test::ReadFileBytes(dir / "grimtok.let");
        ASSERT_EQ(bytes.size(), before.size());
        for (size_t i = 0; i < c.after.size(); ++i) {
            if (c.after[i] == c.before[i]) EXPECT_EQ(bytes.substr(i * 256, 256), before.substr(i * 256, 256)) << i;
        }
    }
}

TEST_F(DroppedGroups, WithoutAQueueThereIsNothingToDo) {
    EXPECT_EQ(DropQueuedGroups(S("FOO")), Outcome::GoOn);
    EXPECT_FALSE(QueuePresent());
    EXPECT_TRUE(os.console.empty());
}

// The link pass then writes nothing for the emptied groups, and the queue
// goes when nothing else is left in it.
TEST_F(DroppedGroups, TheLinkPassWritesOnlyWhatIsLeft) {
    WriteQueue({M, "FOO", "2:111/1 2:111/2 ", P, "FOO", "2:111/2 "});
    ASSERT_EQ(DropQueuedGroups(S("FOO")), Outcome::GoOn);
    EXPECT_EQ(SendQueuedLetters(S("2:111/2"), S("Ivan"), S("pw")), Outcome::GoOn);
    EXPECT_EQ(SendQueuedLetters(S(" "), S("SysOp"), S("")), Outcome::GoOn);
    EraseSpentQueue();
    EXPECT_FALSE(QueuePresent());
    const std::vector<Letter> letters = StoredLetters(netmail);
    ASSERT_EQ(letters.size(), 1u);
    EXPECT_EQ(letters[0].to, "AreaFix");
    EXPECT_EQ(letters[0].subject, "pw");
    EXPECT_EQ(letters[0].dest, "2:111/2");
    EXPECT_EQ(letters[0].line, "+FOO");
}

// A file operation that fails anywhere ends the run with the disk error
// and leaves every record whole: the ones before it emptied, the others
// as they were.  Dropping again empties the rest.
TEST_F(DroppedGroups, AFailedOperationLeavesEveryRecordWhole) {
    const std::vector<std::string> before = {M, "FOO", "2:111/1 ", "2:111/2 ", M, "BAR", "2:111/3 ", M,
                                             "FOO", "2:111/4 "};
    const std::vector<std::string> after = {M, "FOO", "", "", M, "BAR", "2:111/3 ", M, "FOO", ""};
    const size_t emptied[] = {2, 3, 9};
    uint32_t operations = 0;
    {
        WriteQueue(before);
        grimtok_test::FaultOsGuard counting;
        ASSERT_EQ(DropQueuedGroups(S("FOO")), Outcome::GoOn);
        operations = counting.Count();
    }
    ASSERT_EQ(ReadQueue(), after);
    for (uint32_t n = 1; n <= operations; ++n) {
        SCOPED_TRACE("operation " + std::to_string(n));
        StartRun();
        os.console.clear();
        WriteQueue(before);
        Outcome o = Outcome::GoOn;
        std::string failed;
        {
            grimtok_test::FaultOsGuard fault(n);
            o = DropQueuedGroups(S("FOO"));
            failed = grimtok_test::FaultOsFailedOperation();
        }
        SCOPED_TRACE(failed);
        EXPECT_EQ(o, Outcome::EndRun);
        EXPECT_EQ(os.console, Cp866("Ошибка работы с диком!\r\n"));
        EXPECT_FALSE(LetterQueueFile.open);
        // The records emptied so far are the first ones to empty.
        const std::vector<std::string> left = ReadQueue();
        ASSERT_EQ(left.size(), before.size());
        size_t done = 0;
        while (done < std::size(emptied) && left[emptied[done]].empty()) ++done;
        std::vector<std::string> want = before;
        for (size_t i = 0; i < done; ++i) want[emptied[i]] = "";
        EXPECT_EQ(left, want);

        StartRun();
        EXPECT_EQ(DropQueuedGroups(S("FOO")), Outcome::GoOn);
        EXPECT_EQ(ReadQueue(), after);
    }
}

// Each test fills grimtok.let with records and calls EraseSpentQueue, which has to close the file
// and erase it once no address record holds text. The first test hands it queues in chosen states,
// already open; the second gets there through SendQueuedLetters, with a link call followed by the
// all-mode call that serves the rest.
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
    // The link call serves 2:111/2 in both groups and the closing call serves 2:111/1; with a
    // request and a notice each, that is 3 * 2 = 6.
    EXPECT_EQ(StoredLetters(netmail).size(), 6u);
}

}  // namespace
