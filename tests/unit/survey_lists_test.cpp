// The two lists the survey fills, as the end of a run asks them: whether
// they exist, with a failure of an earlier step not taken for a missing
// file, and the spent letter queue, which a failed read never erases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corpses_fixture.h"
#include "letters/queue.h"
#include "support/fault_os.h"
#include "support/store_files.h"

using namespace corpses_test;
using grimtok_test::Utf8;

namespace {

// Names the queue file before each test. The destructor undoes whatever a test leaves behind: an
// open file, a pending I/O error and the assigned name would all carry over into the next test
// through the global LetterQueueFile.
class SurveyLists : public CorpsesTest {
  protected:
    SurveyLists() { AssignFile(LetterQueueFile, "grimtok.let"_cp); }
    ~SurveyLists() override {
        if (LetterQueueFile.open) CloseFile(LetterQueueFile);
        TakeIoResult();
        LetterQueueFile.name.len = 0;
    }
};

// Joins the records in their on-disk form, so the result can be both written as the file and
// compared with it byte for byte.
std::string QueueBytes(const std::vector<std::string>& records) {
    std::string bytes;
    for (const std::string& r : records) bytes += grimtok_test::QueueRecordBytes(r);
    return bytes;
}

// Whether the letter queue (which 1) or the corpse list (which 2) is there.
TEST_F(SurveyLists, QueueExistsAnswersForTheFileAndTakesAPendingFailureForTheDiskError) {
    struct Case {
        int32_t which;
        const char* present;  // the one file that exists
        bool pending;
        bool answer;
    } cases[] = {
        {1, "grimtok.let", false, true},  {1, "grimtok.trp", false, false},
        {2, "grimtok.trp", false, true},
        {2, "grimtok.let", false, false}, {1, "grimtok.let", true, false},
        {2, "grimtok.trp", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.which) + " with " + c.present + (c.pending ? ", a failure pending" : ""));
        fs::remove(node / "grimtok.let");
        fs::remove(node / "grimtok.trp");
        node.WriteRaw(c.present, "");
        os.console.clear();
        if (c.pending) SetIoResult(IoShortRead);
        bool answer = false;
        bool ended = Ends(c.which == 1 ? LetterQueueExists(answer) : CorpseListExists(answer));
        EXPECT_EQ(ended, c.pending);
        EXPECT_EQ(Utf8(os.console), c.pending ? "Ошибка работы с диком!\r\n" : "");
        if (!ended) EXPECT_EQ(answer, c.answer);
        EXPECT_FALSE(LetterQueueFile.open || CorpseListFile.open);
        EXPECT_EQ(TakeIoResult(), 0);
    }
}

// Counts the system operations of one undisturbed call, then repeats the call once per operation
// with that operation failing.
TEST_F(SurveyLists, ASpentQueueThatCannotBeReadWholeIsKept) {
    const std::string queue = QueueBytes({"#&0", "FOO", "", "#&0", "BAR", "2:111/3 "});
    auto open = [&] {
        node.WriteRaw("grimtok.let", queue);
        OpenRecords(LetterQueueFile, QueueRecordSize);  // left open by the letter pass
        ASSERT_EQ(TakeIoResult(), 0);
    };
    open();
    uint32_t count = 0;
    {
        grimtok_test::FaultOsGuard counting;
        EraseSpentQueue();
        count = counting.Count();
    }
    ASSERT_EQ(TakeIoResult(), 0);
    // The second group still holds 2:111/3, so even the undisturbed call keeps the file. An erased
    // or changed queue in the loop below can then come only from the fault.
    ASSERT_EQ(node.Read("grimtok.let"), queue);
    for (uint32_t n = 1; n <= count; ++n) {
        // Each round writes and opens the queue afresh, as the round before closed it.
        open();
        std::string failed;
        {
            grimtok_test::FaultOsGuard fault(n);
            EraseSpentQueue();
            failed = grimtok_test::FaultOsFailedOperation();
        }
        // A failed operation can leave the file open. It is closed and the error dropped before
        // the bytes are compared and the next round reopens it.
        if (LetterQueueFile.open) CloseFile(LetterQueueFile);
        TakeIoResult();
        EXPECT_TRUE(node.Exists("grimtok.let") && node.Read("grimtok.let") == queue) << failed;
    }
}

}  // namespace
