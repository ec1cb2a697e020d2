// The fault-injecting backend fails exactly the chosen file operation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "support/fault_os.h"
#include "unit/platform_helpers.h"

using namespace platform_test;
using namespace grimtok_test;

namespace {

// Runs a fixed sequence of file primitives through Os while a guard counts them and can make a
// chosen one fail. A first pass without a fault gives the total, then one pass for each position
// expects that result alone to differ. When the failed step is one that later steps build on, the
// sequence does it again through NativeOs, past the counter, so the rest still succeed and the
// count stays the same.
class FaultBackend : public PlatformTest {
  protected:
    // Every counted primitive once, through whatever Os points at; gives
    // what each returned.
    std::vector<OsResult> EveryPrimitive() {
        std::vector<OsResult> results;
        OsHandle h = -1;
        uint32_t value = 0;
        char buffer[8] = {};
        results.push_back(Os->Open(Name("a"), OsOpenMode::CreateTruncate, OsLinkRule::Follow, &h));
        if (Failed(results.back())) EXPECT_EQ(NativeOs.Open(Name("a"), OsOpenMode::CreateTruncate, OsLinkRule::Follow, &h), OsOk);
        results.push_back(Os->WriteAt(h, 0, "abcd", 4));
        results.push_back(Os->ReadAt(h, 0, buffer, 4, &value));
        results.push_back(Os->Size(h, &value));
        results.push_back(Os->Truncate(h, 2));
        results.push_back(Os->Sync(h));
        results.push_back(Os->ModifiedTime(h, &value));
        results.push_back(Os->Close(h));
        results.push_back(Os->PathTime(Name("a"), &value));
        results.push_back(Os->Replace(Name("a"), Name("b")));
        if (Failed(results.back())) EXPECT_EQ(NativeOs.Replace(Name("a"), Name("b")), OsOk);
        results.push_back(Os->Delete(Name("b")));
        return results;
    }
};

TEST_F(FaultBackend, FailsExactlyTheNthOperation) {
    // In the order EveryPrimitive calls them, so operation n is names[n - 1].
    const char* names[] = {"Open", "WriteAt", "ReadAt", "Size", "Truncate", "Sync",
                           "ModifiedTime", "Close", "PathTime", "Replace", "Delete"};
    uint32_t total = 0;
    {
        // Without a number the guard only counts; the block ends it before the loop sets up its
        // own.
        FaultOsGuard counting;
        EXPECT_EQ(EveryPrimitive(), std::vector<OsResult>(11, OsOk));
        total = counting.Count();
        EXPECT_FALSE(counting.Fired());
    }
    // Stops the test here on another total, since n - 1 indexes both the names and the eleven
    // results.
    ASSERT_EQ(total, 11u);
    for (uint32_t n = 1; n <= total; ++n) {
        FaultOsGuard fault(n);
        std::vector<OsResult> expected(11, OsOk);
        // For n = 3 this is expected[2], the ReadAt, and the other ten stay OsOk.
        expected[n - 1] = OsFailure(InjectedFault);
        EXPECT_EQ(EveryPrimitive(), expected) << "operation " << n;
        EXPECT_TRUE(fault.Fired());
        EXPECT_STREQ(FaultOsFailedOperation(), names[n - 1]);
        EXPECT_EQ(fault.Count(), total);
    }
}

TEST_F(FaultBackend, TheGuardPutsTheNativeBackendBack) {
    {
        FaultOsGuard fault(1);
        EXPECT_NE(Os, &NativeOs);
        Write("x.txt", "abc");
        TextFile t{};
        AssignText(t, Name("x.txt"));
        OpenTextRead(t);
        EXPECT_EQ(TakeIoResult(), (IoResult{IoSystemFailure, InjectedFault}));
        // The failed open is the only counted operation: Write makes its file without going
        // through Os.
        EXPECT_EQ(fault.Count(), 1u);
    }
    EXPECT_EQ(Os, &NativeOs);
}

}  // namespace
