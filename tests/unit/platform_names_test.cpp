// How the program's names reach the host file system: backslashes as
// separators, names matched without regard to case, new files under the
// name as given, directories that are no files, the existence test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "support/listing_check.h"
#include "unit/platform_helpers.h"

using namespace platform_test;

namespace {

class Names : public PlatformTest {
  protected:
    // The full name with backslashes, as the program builds its names.
    Str255 DosName(const std::string& file) const {
        std::string n = (dir.Dir() / file).string();
        for (char& c : n)
            if (c == '/') c = '\\';
        return S(n);
    }
    std::string ReadThrough(const Str255& name) {
        TextFile t{};
        AssignText(t, name);
        OpenTextRead(t);
        std::string line = T(ReadLineRest(t, 255));
        CloseText(t);
        return line;
    }
    void MakeDir(const std::string& sub) { std::filesystem::create_directories(dir.Dir() / sub); }
    std::vector<std::string> Entries(const std::string& sub = "") const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.Dir() / sub)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(Names, ExistingFilesAreFoundWhateverTheCaseAndSeparator) {
    MakeDir("Echo/Base");
    Write("Echo/Base/Grimtok.CFG", "found");
    const char* spellings[] = {"Echo/Base/Grimtok.CFG", "echo/base/grimtok.cfg", "ECHO/BASE/GRIMTOK.CFG",
                               "Echo\\Base\\Grimtok.CFG", "echo\\BASE\\grimtok.Cfg"};
    for (const char* spelling : spellings) {
        EXPECT_EQ(ReadThrough(DosName(spelling)), "found") << spelling;
        EXPECT_EQ(TakeIoResult(), 0) << spelling;
        EXPECT_TRUE(FindEntry(DosName(spelling), AnyAttribute)) << spelling;
    }
    EXPECT_TRUE(FindEntry(DosName("ECHO\\base"), AnyAttribute));
    EXPECT_FALSE(FindEntry(DosName("echo\\base\\grimtok.cf"), AnyAttribute));
    EXPECT_FALSE(FindEntry(DosName("echo\\other\\grimtok.cfg"), AnyAttribute));
}

// A directory is read once for names that do not exist as written, and
// read again when it has changed since: a name that appears or goes in
// another case is seen at once.
TEST_F(Names, LookupsFollowTheDirectoryAsItChanges) {
    MakeDir("Bases");
    EXPECT_FALSE(FindEntry(DosName("bases\\area.sqp"), AnyAttribute));
    Write("Bases/AREA.SQP", "base");
    EXPECT_TRUE(FindEntry(DosName("bases\\area.sqp"), AnyAttribute));
    std::filesystem::remove(dir.Dir() / "Bases/AREA.SQP");
    EXPECT_FALSE(FindEntry(DosName("bases\\area.sqp"), AnyAttribute));
    Write("Bases/Area.Sqp", "again");
    EXPECT_EQ(ReadThrough(DosName("BASES\\AREA.SQP")), "again");
    EXPECT_EQ(TakeIoResult(), 0);
}

// Names that differ only in case: the one spelled as given is taken.
TEST_F(Names, TheSpellingAsGivenIsTakenFirst) {
    MakeDir("Dir");
    Write("Dir/ab.txt", "lower");
    Write("Dir/AB.txt", "upper");
    EXPECT_EQ(ReadThrough(DosName("dir\\AB.txt")), "upper");
    EXPECT_EQ(ReadThrough(DosName("dir\\ab.txt")), "lower");
    EXPECT_EQ(TakeIoResult(), 0);
}

// The time of a file by its name, without opening it: in any case of the
// name; nothing for a missing name, a directory or a pipe.
TEST_F(Names, TheTimeOfAPlainFileByItsName) {
    MakeDir("Bases/Sub");
    Write("Bases/Area.SQP", "base");
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};  // 9 September 2001, 01:46:40 UTC
    ASSERT_EQ(utimensat(AT_FDCWD, (dir.Dir() / "Bases/Area.SQP").c_str(), times, 0), 0);
    ASSERT_EQ(mkfifo((dir.Dir() / "Bases/pipe.sqp").c_str(), 0644), 0);
    int32_t time = 7;
    ASSERT_TRUE(NamedFileTime(DosName("BASES\\area.sqp"), time));
    DateTimeParts p = UnpackFileTime(time);
    struct tm local;
    time_t t = 1000000000;
    localtime_r(&t, &local);
    EXPECT_EQ(p.year, local.tm_year + 1900);
    EXPECT_EQ(p.day, local.tm_mday);
    EXPECT_EQ(p.minute, local.tm_min);
    for (const char* name : {"bases\\missing.sqp", "bases\\sub", "bases\\pipe.sqp", "nothing\\area.sqp"}) {
        time = 7;
        EXPECT_FALSE(NamedFileTime(DosName(name), time)) << name;
        EXPECT_EQ(time, 7) << name;
    }
    EXPECT_EQ(TakeIoResult(), 0);
}

// Once a name's folder has been read for a name it lacks, the times of
// names in it take the listing's word: a missing name costs no system call
// for the rest of the run, so a base another process makes later in the
// run is not seen (the next run sees it), while one present is dated in
// any case, one gone since is missing and one the run makes is seen.
TEST_F(Names, TheTimesInAListedFolderTakeTheListingsWord) {
    MakeDir("Bases");
    Write("Bases/Alive.SQP", "base");
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir.Dir() / "Bases/Alive.SQP").c_str(), times, 0), 0);
    int32_t time = 7;
    EXPECT_FALSE(NamedFileTime(DosName("bases\\none.sqp"), time));
    Write("Bases/late.sqp", "made after the listing");
    EXPECT_FALSE(NamedFileTime(DosName("bases\\late.sqp"), time));
    EXPECT_EQ(time, 7);
    ASSERT_TRUE(NamedFileTime(DosName("bases\\ALIVE.sqp"), time));
    struct tm local;
    time_t t = 1000000000;
    localtime_r(&t, &local);
    EXPECT_EQ(UnpackFileTime(time).minute, local.tm_min);
    std::filesystem::remove(dir.Dir() / "Bases/Alive.SQP");
    time = 7;
    EXPECT_FALSE(NamedFileTime(DosName("bases\\alive.sqp"), time));
    EXPECT_EQ(time, 7);
    RecordFile made{};
    AssignFile(made, DosName("bases\\made.sqp"));
    CreateRecords(made, 1);
    CloseFile(made);
    EXPECT_TRUE(NamedFileTime(DosName("bases\\made.sqp"), time));
    EXPECT_EQ(TakeIoResult(), 0);
}

// More folders than the listing tables hold: from then on every name is
// asked for, so a base made later is seen, in any case of its name.
TEST_F(Names, PastTheListingTablesEveryTimeIsAskedFor) {
    const int folders = 100;
    int32_t time = 7;
    for (int k = 0; k < folders; ++k) {
        MakeDir("b" + std::to_string(k));
        EXPECT_FALSE(NamedFileTime(DosName("b" + std::to_string(k) + "\\none.sqp"), time)) << k;
    }
    for (int k : {folders - 2, folders - 1}) {
        const std::string folder = "b" + std::to_string(k);
        Write(folder + "/Late.Sqp", "made after the lookup");
        EXPECT_TRUE(NamedFileTime(DosName(folder + "\\Late.Sqp"), time)) << k;
        EXPECT_TRUE(NamedFileTime(DosName(folder + "\\LATE.SQP"), time)) << k;
        EXPECT_FALSE(NamedFileTime(DosName(folder + "\\none.sqp"), time)) << k;
    }
    EXPECT_EQ(TakeIoResult(), 0);
}

TEST_F(Names, NewFilesAreCreatedUnderTheGivenNameInTheExistingDirectory) {
    MakeDir("NetMail");
    TextFile t{};
    AssignText(t, DosName("netmail\\New.Msg"));
    CreateText(t);
    WriteTextItem(t, S("x"));
    CloseText(t);
    EXPECT_EQ(TakeIoResult(), 0);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"NetMail"}));
    EXPECT_EQ(Entries("NetMail"), (std::vector<std::string>{"New.Msg"}));
    EXPECT_EQ(Read("NetMail/New.Msg"), "x");
}

TEST_F(Names, CreatingUnderAnotherCaseEmptiesTheExistingFile) {
    Write("DAYS.CRE", "old records");
    RecordFile f{};
    AssignFile(f, DosName("days.cre"));
    CreateRecords(f, 4);
    WriteRecord(f, "abcd");
    CloseFile(f);
    EXPECT_EQ(TakeIoResult(), 0);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"DAYS.CRE"}));
    EXPECT_EQ(Read("DAYS.CRE"), "abcd");
}

TEST_F(Names, EraseAndReplaceResolveTheCaseToo) {
    Write("Area.SQD", "base");
    Write("Other.Txt", "other");
    TextFile t{};
    AssignText(t, DosName("area.sqd"));
    ReplaceFile(t, DosName("OTHER.TXT"));  // that name exists in another case
    EXPECT_EQ(TakeIoResult(), 0);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Other.Txt"}));
    EXPECT_EQ(Read("Other.Txt"), "base");
    AssignText(t, DosName("other.txt"));
    EraseFile(t);
    EXPECT_EQ(TakeIoResult(), 0);
    EXPECT_TRUE(Entries().empty());
}

TEST_F(Names, DirectoriesAreNoFiles) {
    MakeDir("Base");
    RecordFile f{};
    AssignFile(f, DosName("base"));
    OpenRecords(f, 1);
    EXPECT_NE(TakeIoResult(), 0);
    CreateRecords(f, 1);
    EXPECT_NE(TakeIoResult(), 0);
    TextFile t{};
    AssignText(t, DosName("Base"));
    OpenTextRead(t);
    EXPECT_NE(TakeIoResult(), 0);
    CloseText(t);
    EXPECT_NE(TakeIoResult(), 0);  // it stayed closed
    EraseFile(t);
    EXPECT_NE(TakeIoResult(), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.Dir() / "Base"));
    EXPECT_TRUE(FindEntry(DosName("BASE"), AnyAttribute));
}

TEST_F(Names, FindEntrySeesHiddenFilesAndLeavesNoResult) {
    Write(".hidden", "");
    Write("locked", "");
    chmod((dir.Dir() / "locked").c_str(), 0);
    SetIoResult(EarlierFailure);
    EXPECT_TRUE(FindEntry(DosName(".HIDDEN"), AnyAttribute));
    EXPECT_TRUE(FindEntry(DosName("locked"), AnyAttribute));
    EXPECT_FALSE(FindEntry(DosName("absent"), AnyAttribute));
    EXPECT_EQ(TakeIoResult(), EarlierFailure);
    EXPECT_FALSE(FindEntry(DosName("absent"), AnyAttribute));
    EXPECT_EQ(TakeIoResult(), 0);
}

TEST_F(Names, AListingHandsOverEveryEntryOfTheDirectory) {
    grimtok_test::CheckDirectoryListing(NativeOs, dir.Dir());
}

TEST_F(Names, ANameWithANulByteNamesNoFile) {
    // A name is all of its bytes: a NUL inside does not end it early, so
    // "base<NUL>.sqd" never reaches the file "base".
    Write("base", "precious");
    Str255 name = DosName("base");
    for (char c : std::string("\0.sqd", 5)) name.ch[name.len++] = static_cast<uint8_t>(c);
    TextFile t{};
    AssignText(t, name);
    EraseFile(t);
    EXPECT_NE(TakeIoResult(), 0);
    OpenTextRead(t);
    EXPECT_NE(TakeIoResult(), 0);
    CreateText(t);
    EXPECT_NE(TakeIoResult(), 0);
    EXPECT_FALSE(FindEntry(name, AnyAttribute));
    Write("other", "");
    TextFile o{};
    AssignText(o, DosName("other"));
    ReplaceFile(o, name);
    EXPECT_NE(TakeIoResult(), 0);
    EXPECT_EQ(Read("base"), "precious");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"base", "other"}));
}

}  // namespace
