// The in-memory backend behaves as the program's file services expect of a
// file system: names without regard to case, a replace that takes the
// place of an existing file, handles that a reset leaves dead, and a still
// clock and a console of its own.
#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "support/listing_check.h"
#include "support/memory_os.h"
#include "unit/platform_helpers.h"

using platform_test::S;
using platform_test::T;
using grimtok_test::MemoryOs;

namespace {

TextFile File{};

// The text of the file; "!" when it cannot be opened.
std::string ReadAll(const std::string& name) {
    AssignText(File, S(name));
    OpenTextRead(File);
    if (TakeIoResult() != 0) return "!";
    std::string text;
    while (!TextEof(File)) text += static_cast<char>(ReadTextChar(File));
    CloseText(File);
    return text;
}

TEST(MemoryBackend, NamesAreMatchedWithoutCaseAndSlashIsBackslash) {
    MemoryOs os;
    os.WriteFile("Cfg\\Ventrix.cfg", "ADDRESS 2:5020/1\r\n");
    EXPECT_EQ(ReadAll("CFG/VENTRIX.CFG"), "ADDRESS 2:5020/1\r\n");
    EXPECT_EQ(TakeIoResult(), 0);
    EXPECT_EQ(ReadAll("cfg\\other.cfg"), "!");
    EXPECT_EQ(os.FileNames(), std::vector<std::string>{"CFG\\VENTRIX.CFG"});
}

TEST(MemoryBackend, ADirectoryListsTheFilesWhoseNamesLieInIt) {
    MemoryOs os;
    for (const char* name : {"net\\2.msg", "NET\\3.MSG", "net\\sub\\4.msg", "network.cfg", "grimtok.cfg"}) {
        os.WriteFile(name, "");
    }
    const std::vector<std::string> net = {"2.MSG", "3.MSG"};
    for (const char* spelling : {"net", "Net\\", "NET/"}) {
        grimtok_test::Listing l = grimtok_test::ListWith(*Os, spelling);
        EXPECT_EQ(l.result, OsOk) << spelling;
        EXPECT_EQ(l.names, net) << spelling;
    }
    EXPECT_EQ(grimtok_test::ListWith(*Os, "").names, (std::vector<std::string>{"GRIMTOK.CFG", "NETWORK.CFG"}));
    EXPECT_EQ(grimtok_test::ListWith(*Os, "net", 1).names.size(), 1u);
}

TEST(MemoryBackend, ReplaceTakesThePlaceOfAnExistingFile) {
    MemoryOs os;
    os.WriteFile("grimtok.tmp", "new");
    os.WriteFile("ventrix.cfg", "old");
    AssignText(File, S("grimtok.tmp"));
    ReplaceFile(File, S("VENTRIX.CFG"));
    EXPECT_EQ(TakeIoResult(), 0);
    EXPECT_EQ(os.ReadFile("ventrix.cfg"), "new");
    EXPECT_FALSE(os.HasFile("grimtok.tmp"));
}

TEST(MemoryBackend, AFileLeftOpenBeforeAResetTouchesNoLaterFile) {
    MemoryOs os;
    TextFile stale{};
    AssignText(stale, S("a.log"));
    CreateText(stale);
    WriteTextItem(stale, S("first run"));
    os.Reset();
    os.WriteFile("b.log", "second run");
    AssignText(File, S("b.log"));
    AppendText(File);
    EXPECT_EQ(TakeIoResult(), 0);
    CloseText(stale);  // its handle is dead: an error, no write anywhere
    EXPECT_NE(TakeIoResult(), 0);
    CloseText(File);
    EXPECT_EQ(os.ReadFile("b.log"), "second run");
    EXPECT_FALSE(os.HasFile("a.log"));
    EXPECT_EQ(os.OpenHandles(), 0u);
}

TEST(MemoryBackend, TheConsoleAndTheStillClockAreItsOwn) {
    MemoryOs os;
    WriteTextItem(Console, S("bye"));
    WriteLineEnd(Console);
    EXPECT_EQ(os.console, "bye\r\n");
    int32_t year, month, day, weekday;
    LocalDate(year, month, day, weekday);
    EXPECT_EQ(year * 10000 + month * 100 + day, 20261216);
}

}  // namespace
