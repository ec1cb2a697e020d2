// grimtok.let after the letter pass: erased when no address is left in it.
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

// Each test fills grimtok.let with records and calls EraseSpentQueue, which has to close the file
// and erase it once no address record holds text. The first test hands it queues in chosen states,
// already open; the second gets there through SendQueuedLetters, with a link call followed by the
// all-mode call that serves the rest.
class SpentQueue : public LettersFixture {};

TEST_F(SpentQueue, ErasedOnlyWhenNoAddressIsLeft) {
    const std::string M = "#&0";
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
        // A queue that is kept must come through unchanged, record for record.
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
