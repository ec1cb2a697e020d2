// The file system in memory of the tests, the recorder and the preview: a
// file read from below until its first change, and the primitives by name
// with the names files were made under, the names refused and the room a
// file has.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "memfs/memfs.h"
#include "support/short_strings.h"

using grimtok_test::S;

namespace {

// Checks a file system held in memory from two sides: directly through its handles, and through
// the named primitives, which work on the file system handed to Serve. The first test lays a file
// over a source of bytes and follows it from reads passed down to the first write, after which the
// file holds its own bytes. The second makes, renames, lists and refuses names, once for each way
// of listing. The clock always gives this one value, so a time of change can be told from the
// source's own time.
constexpr uint32_t Stamp = 0x5D905000u;

// A file below that counts how it is asked.
class CountedBelow : public memfs::Below {
  public:
    explicit CountedBelow(std::string bytes) : bytes_(std::move(bytes)) {}

    OsResult ReadAt(uint32_t offset, void* buffer, uint32_t count, uint32_t* got) override {
        ++reads;
        *got = offset < bytes_.size() ? static_cast<uint32_t>(bytes_.copy(static_cast<char*>(buffer), count, offset)) : 0;
        return OsOk;
    }
    OsResult Status(uint32_t& size, uint32_t& time) override {
        size = static_cast<uint32_t>(bytes_.size());
        time = 0x2A6548E1u;
        return OsOk;
    }
    OsResult Load(std::string& bytes, uint32_t& time) override {
        ++loads;
        bytes = bytes_;
        time = 0x2A6548E1u;
        return OsOk;
    }

    int reads = 0, loads = 0;

  private:
    std::string bytes_;
};

TEST(MemoryFileSystem, AFileIsReadFromBelowUntilItsFirstChange) {
    memfs::FileSystem fs([] { return Stamp; }, {});
    auto below = std::make_unique<CountedBelow>("real text");
    // Taken before the pointer is moved into the file, and good only while the file keeps its
    // source, so the counts are read before the first write.
    CountedBelow& counted = *below;
    std::shared_ptr<memfs::File> file = fs.NewFile("real.cfg", std::move(below));
    std::vector<std::string> held;
    fs.heldFromBelow = [&](memfs::File& f, memfs::Below& was) {
        EXPECT_EQ(&was, &counted);
        held.push_back(f.name);
    };
    const OsHandle h = fs.Open(file, true);
    char text[16] = {};
    uint32_t got = 0, size = 0, time = 0;
    ASSERT_EQ(fs.ReadAt(h, 5, text, sizeof text, &got), OsOk);
    EXPECT_EQ(std::string(text, got), "text");
    ASSERT_EQ(fs.Size(h, &size), OsOk);
    ASSERT_EQ(fs.ModifiedTime(h, &time), OsOk);
    EXPECT_EQ(size, 9u);
    EXPECT_EQ(time, 0x2A6548E1u);
    // The read, the size and the time were all answered without loading the whole content.
    EXPECT_EQ(counted.loads, 0);
    EXPECT_TRUE(held.empty());

    ASSERT_EQ(fs.WriteAt(h, 0, "REAL", 4), OsOk);
    EXPECT_EQ(held, std::vector<std::string>{"real.cfg"});
    EXPECT_EQ(file->below, nullptr);
    // Four bytes written at 0 change only the front; the tail " text" had to come from below
    // before the source was let go.
    EXPECT_EQ(file->bytes, "REAL text");
    ASSERT_EQ(fs.ModifiedTime(h, &time), OsOk);
    EXPECT_EQ(time, Stamp);
    ASSERT_EQ(fs.Truncate(h, 4), OsOk);
    ASSERT_EQ(fs.ReadAt(h, 0, text, sizeof text, &got), OsOk);
    EXPECT_EQ(std::string(text, got), "REAL");
    EXPECT_EQ(held.size(), 1u);  // held once

    ASSERT_EQ(fs.Close(h), OsOk);
    EXPECT_EQ(fs.Close(h), OsFailure(EBADF));
    EXPECT_EQ(fs.ReadAt(h, 0, text, sizeof text, &got), OsFailure(EBADF));
}

struct Listed {
    std::vector<std::string> names;
};

bool Take(void* context, const Str255& entry) {
    static_cast<Listed*>(context)->names.emplace_back(reinterpret_cast<const char*>(entry.ch), entry.len);
    return true;
}

// Creates name with the bytes through the primitives; the result of the
// first that fails.
OsResult Create(const OsBackend& os, const std::string& name, const std::string& bytes) {
    OsHandle h = 0;
    OsResult r = os.Open(S(name), OsOpenMode::CreateTruncate, OsLinkRule::Follow, &h);
    if (Failed(r)) return r;
    r = os.WriteAt(h, 0, bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Closed whether or not the write succeeded, and the result handed back is the write's.
    os.Close(h);
    return r;
}

TEST(MemoryFileSystem, ThePrimitivesKeepTheNamesFilesWereMadeUnder) {
    // A key, since the refusal below compares keys; the closing separator keeps a name such as
    // GONER outside the prefix.
    const std::string missing = memfs::CaseBlindKey("Gone\\");
    for (bool keys : {false, true}) {
        SCOPED_TRACE(keys ? "listed by key" : "listed by name");
        memfs::FileSystem fs([] { return Stamp; },
                             {.maxFileSize = 8,
                              .separator = '\\',
                              .listsKeys = keys,
                              .refuses = [&](const std::string& key) { return key.rfind(missing, 0) == 0; }});
        memfs::Serve(&fs);
        const OsBackend os = memfs::FilePrimitives();
        ASSERT_EQ(Create(os, "Net/2.Msg", "two"), OsOk);
        ASSERT_EQ(Create(os, "net\\Old.tmp", "old"), OsOk);
        ASSERT_EQ(os.Rename(S("NET\\OLD.TMP"), S("Net\\3.msg")), OsOk);
        // Unlike Replace, Rename does not take the place of an existing file, and the clash is
        // found although the case differs.
        EXPECT_EQ(os.Rename(S("net\\3.msg"), S("NET\\2.MSG")), OsFailure(EEXIST));
        Listed net;
        ASSERT_EQ(os.ListDirectory(S("NET"), Take, &net), OsOk);
        // The second name has the spelling given to Rename, not the one the file was created with.
        const std::vector<std::string> asKeys = {"2.MSG", "3.MSG"}, asMade = {"2.Msg", "3.msg"};
        EXPECT_EQ(net.names, keys ? asKeys : asMade);

        // A file grows to its room and no further.
        EXPECT_EQ(Create(os, "net\\big.msg", "123456789"), OsFailure(ENOSPC));
        // Opening had already made the file; the write of 9 bytes into a room of 8 is refused
        // whole, not cut to what fits.
        EXPECT_EQ(fs.Find("NET\\BIG.MSG")->bytes, "");

        // Under a refused name nothing is opened, listed or moved in.
        OsHandle h = 0;
        EXPECT_EQ(os.Open(S("gone\\a.msg"), OsOpenMode::CreateTruncate, OsLinkRule::Follow, &h).status,
                  OsStatus::NotFound);
        Listed gone;
        EXPECT_EQ(os.ListDirectory(S("gone"), Take, &gone).status, OsStatus::NotFound);
        EXPECT_EQ(os.Replace(S("net\\2.msg"), S("GONE\\2.msg")).status, OsStatus::NotFound);
        // The refused move left its source where it was.
        EXPECT_TRUE(os.Exists(S("net\\2.msg")));
        // The file system ends with this turn of the loop, so the primitives must let go of it
        // first.
        memfs::Serve(nullptr);
    }
}

}  // namespace
