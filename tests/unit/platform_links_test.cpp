// What the host's file services make and what they open through a
// symbolic link: a new file gets the permissions the file creation mask
// leaves (a copy of a configuration file its owner's alone); the
// program's own files are never opened through a link, the log and the
// flag only through one of their file's owner, a configured file through
// any.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "support/creation_mask.h"
#include "unit/platform_helpers.h"

using namespace platform_test;
using grimtok_test::CreationMask;
namespace fs = std::filesystem;

namespace {

class HostFiles : public PlatformTest {
  protected:
    mode_t ModeOf(const std::string& file) const {
        struct stat st;
        EXPECT_EQ(lstat((dir.Dir() / file).c_str(), &st), 0) << file;
        return st.st_mode & 07777;
    }
    ino_t InodeOf(const fs::path& p) const {
        struct stat st;
        return lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
    }
};

TEST_F(HostFiles, NewFilesTakeWhatTheCreationMaskLeaves) {
    for (mode_t mask : {mode_t{027}, mode_t{002}}) {
        SCOPED_TRACE(testing::Message() << "umask " << std::oct << mask);
        CreationMask scoped(mask);
        const mode_t everyone = 0666 & ~mask;
        RecordFile records{};
        AssignFile(records, Name("store.cre"), OsLinkRule::Refuse);
        CreateRecords(records, 4);
        CloseFile(records);
        AssignFile(records, Name("letter.tmp"));
        CreateNewRecords(records, 1);
        CloseFile(records);
        TextFile text{};
        AssignText(text, Name("log.txt"), OsLinkRule::SameOwner);
        CreateText(text);
        CloseText(text);
        AssignText(text, Name("copy.tmp"));
        CreatePrivateText(text);
        CloseText(text);
        ASSERT_TRUE(TakeRunLock(Name("run.lck")));
        ASSERT_EQ(TakeIoResult(), 0);

        EXPECT_EQ(ModeOf("store.cre"), everyone);
        EXPECT_EQ(ModeOf("letter.tmp"), everyone);
        EXPECT_EQ(ModeOf("log.txt"), everyone);
        EXPECT_EQ(ModeOf("run.lck"), everyone);
        // The copy of a configuration file waits for its original's
        // protection, whatever the mask allows.
        EXPECT_EQ(ModeOf("copy.tmp"), 0600u);
        for (const char* f : {"store.cre", "letter.tmp", "log.txt", "copy.tmp", "run.lck"}) fs::remove(dir.Dir() / f);
    }
}

// The file of each rule's opening, in each mode, where a link stands: the
// file the link leads to is opened, or nothing behind the link is read,
// written, emptied or made.
TEST_F(HostFiles, ALinkIsTakenByTheRuleOfTheFilesName) {
    const bool root = geteuid() == 0;
    enum class Behind { OwnersFile, OthersFile, Nothing };
    struct Case {
        OsLinkRule rule;
        Behind behind;
        bool opens;
    } cases[] = {
        {OsLinkRule::Refuse, Behind::OwnersFile, false},
        {OsLinkRule::Refuse, Behind::Nothing, false},
        {OsLinkRule::SameOwner, Behind::OwnersFile, true},
        {OsLinkRule::SameOwner, Behind::OthersFile, false},
        {OsLinkRule::SameOwner, Behind::Nothing, false},
        {OsLinkRule::Follow, Behind::OthersFile, true},
    };
    const char* const ruleNames[] = {"Follow", "SameOwner", "Refuse"};
    const char* const behindNames[] = {"a file of the link's owner", "a file of another owner", "nothing"};
    const fs::path outside = dir.Dir() / "outside";
    fs::create_directories(outside);
    const fs::path target = outside / "target";
    for (const Case& c : cases) {
        for (OsOpenMode mode : {OsOpenMode::ReadOnly, OsOpenMode::ReadWrite, OsOpenMode::CreateTruncate}) {
            SCOPED_TRACE(testing::Message() << ruleNames[static_cast<int>(c.rule)] << ", a link to "
                                            << behindNames[static_cast<int>(c.behind)] << ", mode "
                                            << static_cast<int>(mode));
            if (c.behind == Behind::OthersFile && !root) continue;  // only root makes a file of another owner
            fs::remove(target);
            fs::remove(dir.Dir() / "named");
            if (c.behind != Behind::Nothing) {
                grimtok_test::WriteFileBytes(target, "behind the link");
                if (c.behind == Behind::OthersFile) ASSERT_EQ(chown(target.c_str(), 1234, 1234), 0);
            }
            fs::create_symlink(target, dir.Dir() / "named");
            const ino_t inode = InodeOf(target);

            RecordFile f{};
            AssignFile(f, Name("named"), c.rule);
            if (mode == OsOpenMode::ReadOnly) OpenRecordsRead(f, 1);
            if (mode == OsOpenMode::ReadWrite) OpenRecords(f, 1);
            if (mode == OsOpenMode::CreateTruncate) CreateRecords(f, 1);
            const bool opened = f.open;
            if (opened) CloseFile(f);
            const IoResult result = TakeIoResult();

            EXPECT_EQ(opened, c.opens);
            EXPECT_EQ(result != 0, !c.opens);
            EXPECT_TRUE(fs::is_symlink(dir.Dir() / "named"));
            if (c.behind == Behind::Nothing) {
                EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << "made through the link";
            } else {
                EXPECT_EQ(InodeOf(target), inode);
                const bool emptied = c.opens && mode == OsOpenMode::CreateTruncate;
                EXPECT_EQ(grimtok_test::ReadFileBytes(target), emptied ? "" : "behind the link");
            }
        }
    }
}

TEST_F(HostFiles, LinksAreToldFromFiles) {
    Write("file", "a file");
    fs::create_symlink(dir.Dir() / "file", dir.Dir() / "to-file");
    fs::create_symlink(dir.Dir() / "missing", dir.Dir() / "to-nothing");
    EXPECT_TRUE(IsLinkEntry(Name("to-file")));
    EXPECT_TRUE(IsLinkEntry(Name("TO-NOTHING")));
    EXPECT_FALSE(IsLinkEntry(Name("file")));
    EXPECT_FALSE(IsLinkEntry(Name("missing")));
    EXPECT_EQ(TakeIoResult(), 0);
}

// The lock is the program's own file: a link in its place is no lock, and
// a link to nothing makes nothing.
TEST_F(HostFiles, TheLockIsNeverTakenThroughALink) {
    fs::create_symlink(dir.Dir() / "elsewhere.lck", dir.Dir() / "run.lck");
    EXPECT_TRUE(TakeRunLock(Name("run.lck")));  // a lock that cannot be had for another reason
    EXPECT_NE(TakeIoResult(), 0);
    EXPECT_FALSE(fs::exists(dir.Dir() / "elsewhere.lck"));
}

}  // namespace
