// The Windows program's replacement of a configuration file, on our host
// layer of the kernel32 services, with one and with two of those services
// failing at every call, and with the process ending at every call: the
// file holds the old text or the new, never neither and never a mix.  A
// replacement that says it succeeded has put the new text in place with
// the old one's attributes; one that failed with the old text in place has
// left it its attributes, and the copy erasable for the caller.  Then
// whole removals over the backend, failing or ended at every call, each
// followed by a clean one as the next run makes it: the configuration ends
// with the new text, the dead area's base erased and its removal logged.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/os.h"
#include "support/layered_os.h"
#include "support/removal_run.h"
#include "support/short_strings.h"
#include "windows/host/windows.h"
#include "windows/kernel32_host.h"

namespace fs = std::filesystem;
using grimtok_test::S;
using namespace removal_run;

namespace {

// The attributes a replaced file hands on to the one that takes its place.
constexpr DWORD Kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

DWORD Attributes(const char* name) { return GetFileAttributesA(name) & Kept; }

// A fresh working directory for each case, the console kept quiet.
class WindowsReplacement : public ::testing::Test {
  protected:
    void SetUp() override {
        old_ = fs::current_path();
        char pattern[] = "/tmp/grimtok-windows-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::current_path(dir_);
        quiet_.table.ConsoleWrite = [](const void*, uint32_t) {};
    }
    void TearDown() override {
        kernel32_host::FailCalls(0, 0);
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    void Fresh() {
        kernel32_host::FailCalls(0, 0);
        for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    }

    fs::path dir_, old_;
    grimtok_test::LayeredOs quiet_;
};

const char* const Config = "fido/ventrix.cfg";

// What the configuration file holds.
std::string Left() {
    if (!fs::exists(Config)) return "lost";
    const std::string text = Read(Config);
    return text == NewText ? "new" : text == OldText ? "old" : "mixed";
}

struct Target {
    const char* what;
    bool exists;
    DWORD attributes;  // set on the old file
};

const Target Targets[] = {
    {"an archived file", true, FILE_ATTRIBUTE_ARCHIVE},
    {"a read-only file", true, FILE_ATTRIBUTE_READONLY},
    {"a hidden system file", true, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
    {"a read-only hidden archived file", true,
     FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
    {"no file", false, 0},
};

TEST_F(WindowsReplacement, OneOrTwoFailedCallsLeaveTheOldTextOrTheNew) {
    for (const Target& t : Targets) {
        SCOPED_TRACE(t.what);
        auto prepare = [&] {
            Fresh();
            Write("grimtok.tmp", NewText);
            fs::create_directories("fido");
            if (!t.exists) return;
            Write(Config, OldText);
            ASSERT_TRUE(SetFileAttributesA(Config, t.attributes));
        };
        // The new file that takes the place of the old has the old one's
        // attributes; onto no file it keeps its own.
        prepare();
        const DWORD own = Attributes("grimtok.tmp");
        const DWORD wanted = t.exists ? t.attributes : own;
        kernel32_host::FailCalls(0, 0);
        ASSERT_EQ(NativeOs.Replace(S("grimtok.tmp"), S("fido\\ventrix.cfg")), OsOk);
        ASSERT_EQ(Left(), "new");
        ASSERT_EQ(Attributes(Config), wanted);
        ASSERT_FALSE(fs::exists("grimtok.tmp"));
        const uint32_t calls = kernel32_host::Calls();
        ASSERT_GE(calls, 2u);
        for (uint32_t first = 1; first <= calls; ++first) {
            for (uint32_t second = first; second <= calls; ++second) {
                SCOPED_TRACE("calls " + std::to_string(first) + " and " + std::to_string(second) + " fail");
                prepare();
                kernel32_host::FailCalls(first, second);
                const bool failed = Failed(NativeOs.Replace(S("grimtok.tmp"), S("fido\\ventrix.cfg")));
                kernel32_host::FailCalls(0, 0);
                const std::string left = Left();
                if (!t.exists && left == "lost") {
                    ASSERT_TRUE(failed);
                    ASSERT_EQ(Read("grimtok.tmp"), NewText);
                    continue;
                }
                ASSERT_TRUE(left == "old" || left == "new") << left;
                if (!failed) {
                    ASSERT_EQ(left, "new");
                    ASSERT_EQ(Attributes(Config), wanted);
                    continue;
                }
                if (left == "new") continue;  // in place, but not all it should be: the caller is told
                // The copy is still there for the caller, who erases it or
                // tries again; one failure takes nothing of the old file's
                // protection.
                ASSERT_EQ(Read("grimtok.tmp"), NewText);
                if (first == second) {
                    ASSERT_EQ(Attributes(Config), t.attributes);
                    ASSERT_EQ(Attributes("grimtok.tmp") & FILE_ATTRIBUTE_READONLY, 0u);
                    ASSERT_EQ(NativeOs.Replace(S("grimtok.tmp"), S("fido\\ventrix.cfg")), OsOk);
                    ASSERT_EQ(Left(), "new");
                    ASSERT_EQ(Attributes(Config), wanted);
                }
            }
        }
    }
}

// Does the work in a process of its own that ends at the kernel32 call
// number `call`; true when the work made fewer calls and came to its end.
template <typename Work>
bool WholeBeforeCall(uint32_t call, Work work) {
    const pid_t child = fork();
    if (child == 0) {
        kernel32_host::EndProcessAtCall(call);
        work();
        _exit(3);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    return WIFEXITED(status) && WEXITSTATUS(status) == 3;
}

// The process ends at a call of the replacement (a crash, the power gone):
// the old text or the new stands, and a replacement started again puts the
// new one in place.  (Its attributes are not looked at: no call of the
// system moves a file and sets its attributes in one step, so an end
// between the read-only attribute's removal and the move, or between the
// move and the attributes' return, leaves the file without them.)
TEST_F(WindowsReplacement, AReplacementEndedAtAnyCallLeavesTheOldTextOrTheNew) {
    for (const Target& t : Targets) {
        if (!t.exists) continue;
        SCOPED_TRACE(t.what);
        for (uint32_t end = 1;; ++end) {
            SCOPED_TRACE("the process ends at call " + std::to_string(end));
            Fresh();
            Write("grimtok.tmp", NewText);
            Write(Config, OldText);
            ASSERT_TRUE(SetFileAttributesA(Config, t.attributes));
            const bool whole = WholeBeforeCall(end, [] { NativeOs.Replace(S("grimtok.tmp"), S("fido\\ventrix.cfg")); });
            const std::string left = Left();
            ASSERT_TRUE(left == "old" || left == "new") << left;
            if (left == "old") {
                ASSERT_EQ(NativeOs.Replace(S("grimtok.tmp"), S("fido\\ventrix.cfg")), OsOk);
                ASSERT_EQ(Left(), "new");
            }
            if (whole) break;
        }
    }
}

// ---- whole removals --------------------------------------------------------

// The node of a removal with its configuration file read-only.
void LayOutReadOnly() {
    LayOut();
    ASSERT_TRUE(SetFileAttributesA(Config, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
}

// What the next run leaves after one that ended, or had `failed` calls
// fail: the removal finished, nothing of its own files left.  A base file
// or a copy whose erasure failed stays, as a protected one does, and a log
// that could not be opened for appending is made anew, so that a second
// failure may take the line with it.
void ExpectFinished(int failed) {
    StartRun();
    ASSERT_FALSE(Removal());
    ASSERT_EQ(Left(), "new");
    ASSERT_LE(BaseFilesLeft(), failed);
    if (failed <= 1) ASSERT_NE(Read("grimtok.log").find("DEAD"), std::string::npos) << Read("grimtok.log");
    ASSERT_FALSE(fs::exists("grimtok.jrn"));
    ASSERT_TRUE(!fs::exists("grimtok.trp") || fs::file_size("grimtok.trp") == 0);
    if (failed <= 1) ASSERT_FALSE(fs::exists("grimtok.tmp"));
}

// One or two calls fail; the second within the eight calls after the first,
// where what answers the first is done.
TEST_F(WindowsReplacement, ARemovalWithFailedCallsIsFinishedByTheNextRun) {
    Fresh();
    LayOutReadOnly();
    kernel32_host::FailCalls(0, 0);
    ASSERT_FALSE(Removal());
    ASSERT_EQ(Left(), "new");
    ASSERT_EQ(Attributes(Config), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    const uint32_t calls = kernel32_host::Calls();
    int ended = 0;
    for (uint32_t first = 1; first <= calls; ++first) {
        for (uint32_t second = first; second <= calls && second <= first + 8; ++second) {
            SCOPED_TRACE("calls " + std::to_string(first) + " and " + std::to_string(second) + " fail");
            Fresh();
            LayOutReadOnly();
            kernel32_host::FailCalls(first, second);
            ended += Removal();
            kernel32_host::FailCalls(0, 0);
            const std::string left = Left();
            ASSERT_TRUE(left == "old" || left == "new") << left;
            ExpectFinished(first == second ? 1 : 2);
        }
    }
    EXPECT_GT(ended, 0);
}

TEST_F(WindowsReplacement, ARemovalEndedAtAnyCallIsFinishedByTheNextRun) {
    for (uint32_t end = 1;; ++end) {
        SCOPED_TRACE("the process ends at call " + std::to_string(end));
        Fresh();
        LayOutReadOnly();
        const bool whole = WholeBeforeCall(end, [] { Removal(); });
        const std::string left = Left();
        ASSERT_TRUE(left == "old" || left == "new") << left;
        ExpectFinished(0);
        if (whole) break;
    }
}

}  // namespace
