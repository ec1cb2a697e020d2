// The OS/2 program's replacement of a configuration file, on our host
// layer of the DOSCALLS services, with one and with two of those services
// failing at every call: the text is never lost.  The file then holds the
// old text or the new; or, when the old text could not be put back, it is
// missing and its old text waits as grimtok.old, and the next run puts it
// back or finishes the removal.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/os.h"
#include "platform/os2/host/doscalls_host.h"
#include "support/layered_os.h"
#include "support/removal_run.h"
#include "support/short_strings.h"

namespace fs = std::filesystem;
using grimtok_test::S;
using namespace removal_run;

namespace {

// A fresh working directory for each case, the console kept quiet.
class Os2Replacement : public ::testing::Test {
  protected:
    void SetUp() override {
        old_ = fs::current_path();
        char pattern[] = "/tmp/grimtok-os2-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::current_path(dir_);
        quiet_.table.ConsoleWrite = [](const void* b, uint32_t n) { if (getenv("OS2_CONSOLE")) fwrite(b, 1, n, stderr); };
    }
    void TearDown() override {
        doscalls_host::FailCalls(0, 0);
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    void Fresh() {
        for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    }

    fs::path dir_, old_;
    grimtok_test::LayeredOs quiet_;
};

// What a replacement may leave: the old text or the new, or the old text
// kept beside a missing file when it failed.
std::string Left(bool failed) {
    const bool file = fs::exists("fido/ventrix.cfg"), kept = fs::exists("fido/grimtok.old");
    if (file && !kept) return Read("fido/ventrix.cfg") == NewText ? "new" : Read("fido/ventrix.cfg") == OldText ? "old" : "mixed";
    if (file && kept) return Read("fido/ventrix.cfg") == NewText ? "new, old kept" : "old, old kept";
    if (kept && failed && Read("fido/grimtok.old") == OldText) return "old kept";
    return "lost";
}

TEST_F(Os2Replacement, OneOrTwoFailedCallsNeverLoseTheText) {
    auto prepare = [&](bool staleKept) {
        Fresh();
        Write("fido/ventrix.cfg", OldText);
        Write("grimtok.tmp", NewText);
        if (staleKept) Write("fido/grimtok.old", "an earlier replacement's old text\r\n");
    };
    for (bool staleKept : {false, true}) {
        SCOPED_TRACE(staleKept ? "a stale grimtok.old beside it" : "nothing beside it");
        prepare(staleKept);
        doscalls_host::FailCalls(0, 0);
        ASSERT_EQ(NativeOs.Replace(S("grimtok.tmp"), S("fido\\ventrix.cfg")), OsOk);
        ASSERT_EQ(Left(false), "new");
        const uint32_t calls = doscalls_host::Calls();
        ASSERT_GT(calls, 3u);
        for (uint32_t first = 1; first <= calls; ++first) {
            for (uint32_t second = first; second <= calls; ++second) {
                SCOPED_TRACE("calls " + std::to_string(first) + " and " + std::to_string(second) + " fail");
                prepare(staleKept);
                doscalls_host::FailCalls(first, second);
                const bool failed = Failed(NativeOs.Replace(S("grimtok.tmp"), S("fido\\ventrix.cfg")));
                doscalls_host::FailCalls(0, 0);
                const std::string left = Left(failed);
                ASSERT_NE(left, "lost");
                ASSERT_NE(left, "mixed");
                if (!failed) ASSERT_TRUE(left == "new" || left == "new, old kept") << left;
                // The next run puts a kept old text back, from where the
                // replacement left it.
                if (left == "old kept") {
                    ASSERT_EQ(NativeOs.Replace(S("fido\\grimtok.old"), S("fido\\ventrix.cfg")), OsOk);
                    ASSERT_EQ(Left(false), "old");
                }
            }
        }
    }
}

// A whole removal over the OS/2 backend, with one or two DOSCALLS failing
// at every call, then a clean run: the configuration ends with the new
// text, the dead area's base gone and its removal logged, nothing of the
// removal's own files left.  The second failure comes within the eight
// calls after the first, where what answers the first is done;
// GRIMTOK_OS2_ALL_PAIRS=1 tries every pair.
TEST_F(Os2Replacement, ARemovalWithFailedCallsIsFinishedByTheNextRun) {
    auto prepare = [&] {
        Fresh();
        LayOut();
    };
    prepare();
    doscalls_host::FailCalls(0, 0);
    ASSERT_FALSE(Removal());
    ASSERT_EQ(Read("fido/ventrix.cfg"), NewText);
    const uint32_t calls = doscalls_host::Calls();
    int kept = 0, ended = 0, baseLeft = 0, copiesLeft = 0;
    const uint32_t window = std::getenv("GRIMTOK_OS2_ALL_PAIRS") != nullptr ? calls : 8;
    for (uint32_t first = 1; first <= calls; ++first) {
        for (uint32_t second = first; second <= calls && second <= first + window; ++second) {
            if (const char* only = std::getenv("GRIMTOK_OS2_FIRST"); only != nullptr && std::to_string(first) != only) continue;
            if (const char* only = std::getenv("GRIMTOK_OS2_SECOND"); only != nullptr && std::to_string(second) != only) continue;
            SCOPED_TRACE("calls " + std::to_string(first) + " and " + std::to_string(second) + " fail");
            prepare();
            doscalls_host::FailCalls(first, second);
            const bool failed = Removal();
            doscalls_host::FailCalls(0, 0);
            ended += failed;
            const std::string left = Left(failed);
            ASSERT_NE(left, "lost");
            ASSERT_NE(left, "mixed");
            kept += left == "old kept";

            ASSERT_FALSE(Removal());
            ASSERT_EQ(Read("fido/ventrix.cfg"), NewText);
            // A base file whose erasure failed stays, as a protected one
            // does: at most one for each failed call.
            const int bases = BaseFilesLeft();
            ASSERT_LE(bases, first == second ? 1 : 2);
            baseLeft += bases != 0;
            // The removal is logged.  (A log that cannot be opened for
            // appending is created anew, emptied, so a second failure may
            // take the line with it.)
            if (first == second) ASSERT_NE(Read("grimtok.log").find("DEAD"), std::string::npos) << Read("grimtok.log");
            for (const char* f : {"grimtok.jrn", "fido/grimtok.old"}) ASSERT_FALSE(fs::exists(f)) << f;
            // A copy whose own erasure failed after another failure stays
            // until the next copy of its name replaces it.
            for (const char* f : {"grimtok.tmp", "fido/grimtok.new"}) {
                if (fs::exists(f)) ++copiesLeft;
                ASSERT_TRUE(!fs::exists(f) || first != second) << f;
            }
            // A list whose erasure failed is left empty.
            ASSERT_TRUE(!fs::exists("grimtok.trp") || fs::file_size("grimtok.trp") == 0);
        }
    }
    std::cout << calls << " calls; " << ended << " faulty runs ended on an error, " << kept
              << " of them with the old text kept as grimtok.old; a base file whose erasure failed stayed after "
              << baseLeft << ", a copy whose erasure failed after " << copiesLeft << "\n";
    EXPECT_GT(kept, 0);
}

}  // namespace
