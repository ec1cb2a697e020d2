// The lists the survey fills, as the end of a run leaves them: the spent
// letter queue, which a failed read never erases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corpses_fixture.h"
#include "letters/queue.h"
#include "support/fault_os.h"
#include "support/store_files.h"

using namespace corpses_test;

namespace {

class SurveyLists : public CorpsesTest {
  protected:
    SurveyLists() { AssignFile(LetterQueueFile, "grimtok.let"_cp); }
    ~SurveyLists() override {
        if (LetterQueueFile.open) CloseFile(LetterQueueFile);
        TakeIoResult();
        LetterQueueFile.name.len = 0;
    }
};

std::string QueueBytes(const std::vector<std::string>& records) {
    std::string bytes;
    for (const std::string& r : records) bytes += grimtok_test::QueueRecordBytes(r);
    return bytes;
}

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
    ASSERT_EQ(node.Read("grimtok.let"), queue);
    for (uint32_t n = 1; n <= count; ++n) {
        open();
        std::string failed;
        {
            grimtok_test::FaultOsGuard fault(n);
            EraseSpentQueue();
            failed = grimtok_test::FaultOsFailedOperation();
        }
        if (LetterQueueFile.open) CloseFile(LetterQueueFile);
        TakeIoResult();
        EXPECT_TRUE(node.Exists("grimtok.let") && node.Read("grimtok.let") == queue) << failed;
    }
}

}  // namespace
