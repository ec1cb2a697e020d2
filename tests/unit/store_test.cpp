// The compiled store's records on disk, and the checksum of a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/checksum.h"
#include "config/store.h"
#include "platform/os.h"
#include "platform/cp866.h"
#include "support/harness.h"
#include "support/layered_os.h"
#include "support/short_strings.h"

using namespace grimtok_test;
namespace fs = std::filesystem;

namespace {


// Checks the store's record files by writing through the typed record calls, reading back through
// them, then closing the file and comparing its raw bytes, so that a matching error in writer and
// reader cannot hide. The fixture gives each store test its own node and a file that is named but
// not yet open. Failures travel through one pending I/O result, which TakeIoResult hands over and
// clears, so it is taken after each step whose outcome matters. The checksum tests need no fixture
// and compare FileChecksum with sums worked out by hand.
class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TakeIoResult();
        AssignFile(file_, S((node_ / "store.cre").string()));
    }
    // A failed ASSERT leaves a test before its own CloseFile, so the file may still be open here.
    void TearDown() override {
        if (file_.open) CloseFile(file_);
        TakeIoResult();
    }

    // Reads the file itself, not through file_, so call it after CloseFile.
    std::string Bytes() { return node_.Read("store.cre"); }

    Node node_;
    RecordFile file_{};
};

TEST_F(StoreTest, IntegerRecordsAreLittleEndian) {
    CreateRecords(file_, IntRecordSize);
    const int32_t values[] = {0, 1, -1, 60, -2147483647 - 1};
    // Fills each index below KollMagic, so the magic lands at record 12, byte 48, with no gap
    // before it.
    for (uint32_t n = 0; n < KollMagic; ++n) WriteIntRecord(file_, n, n < 5 ? values[n] : 0);
    WriteIntRecord(file_, KollMagic, StoreMagic);
    ASSERT_EQ(TakeIoResult(), 0);
    EXPECT_EQ(RecordCount(file_), 13u);
    for (uint32_t n = 0; n < 5; ++n) EXPECT_EQ(ReadIntRecord(file_, n), values[n]) << n;
    EXPECT_EQ(ReadIntRecord(file_, KollMagic), 55555555);
    ASSERT_EQ(TakeIoResult(), 0);
    CloseFile(file_);

    std::string b = Bytes();
    ASSERT_EQ(b.size(), 52u);
    EXPECT_EQ(b.substr(8, 4), std::string("\xFF\xFF\xFF\xFF", 4));
    EXPECT_EQ(b.substr(12, 4), std::string("\x3C\x00\x00\x00", 4));
    EXPECT_EQ(b.substr(16, 4), std::string("\x00\x00\x00\x80", 4));
    // 55555555 is 0x034FB5E3, stored lowest byte first.
    EXPECT_EQ(b.substr(48, 4), std::string("\xE3\xB5\x4F\x03", 4));
}

// A record is a length byte and room for 255 characters, whatever the text's length; the longest
// text fills it exactly.
TEST_F(StoreTest, StringRecordsTakeTwoHundredFiftySixBytes) {
    CreateRecords(file_, StringRecordSize);
    const std::string longest(255, 'X');
    WriteStringRecord(file_, KillStoreMarker, "nor"_cp);
    WriteStringRecord(file_, KillFirstArea, S(longest));
    WriteStringRecord(file_, 2, Str255{});
    ASSERT_EQ(TakeIoResult(), 0);
    EXPECT_EQ(T(ReadStringRecord(file_, KillStoreMarker)), "nor");
    EXPECT_EQ(T(ReadStringRecord(file_, KillFirstArea)), longest);
    EXPECT_EQ(T(ReadStringRecord(file_, 2)), "");
    ASSERT_EQ(TakeIoResult(), 0);
    CloseFile(file_);

    std::string b = Bytes();
    ASSERT_EQ(b.size(), 3u * 256);
    EXPECT_EQ(b.substr(0, 4), "\x03nor");
    EXPECT_EQ(b.substr(4, 252), std::string(252, '\0'));  // nothing of earlier values behind the text
    EXPECT_EQ(b.substr(256, 256), "\xFF" + longest);
}

// Each record is 260 bytes: a 256-byte name, then a 4-byte little-endian value. The second value
// therefore starts at 260 + 256 = 516.
TEST_F(StoreTest, NameDaysRecordsHoldNameThenValue) {
    CreateRecords(file_, NameDaysRecordSize);
    WriteNameDaysRecord(file_, 0, "RU.ТЕСТ"_cp, 60);
    WriteNameDaysRecord(file_, 1, S("C:\\FIDO\\FOREVER.LST"), MissingListFileTime);
    ASSERT_EQ(TakeIoResult(), 0);
    NameDaysRecord r0 = ReadNameDaysRecord(file_, 0);
    NameDaysRecord r1 = ReadNameDaysRecord(file_, 1);
    ASSERT_EQ(TakeIoResult(), 0);
    EXPECT_EQ(T(r0.name), Cp866("RU.ТЕСТ"));
    EXPECT_EQ(RecordValue(r0), 60);
    EXPECT_EQ(T(r1.name), "C:\\FIDO\\FOREVER.LST");
    EXPECT_EQ(RecordValue(r1), -1);
    CloseFile(file_);

    std::string b = Bytes();
    ASSERT_EQ(b.size(), 520u);
    EXPECT_EQ(b.substr(0, 8), "\x07" + Cp866("RU.ТЕСТ"));
    EXPECT_EQ(b.substr(256, 4), std::string("\x3C\x00\x00\x00", 4));
    EXPECT_EQ(b.substr(516, 4), std::string("\xFF\xFF\xFF\xFF", 4));
}

TEST_F(StoreTest, FailedReadsGiveNothingAndLeaveTheResultPending) {
    // A closed file.
    EXPECT_EQ(ReadIntRecord(file_, 0), 0);
    EXPECT_NE(TakeIoResult(), 0);

    // Past the end, and a record cut short by the end of the file.
    node_.WriteRaw("store.cre", std::string(256 + 100, 'A'));
    OpenRecords(file_, StringRecordSize);
    ASSERT_EQ(TakeIoResult(), 0);
    // Record 1 covers bytes 256 to 511, but the file ends at 356. The first byte there, 'A', is a
    // plausible length of 65, so a partial read taken as good would return 65 letters instead of
    // nothing.
    EXPECT_EQ(T(ReadStringRecord(file_, 1)), "");
    EXPECT_NE(TakeIoResult(), 0);
    EXPECT_EQ(T(ReadStringRecord(file_, 5)), "");
    EXPECT_NE(TakeIoResult(), 0);

    // A file opened with another record size is refused, not read into a
    // smaller record.
    EXPECT_EQ(ReadIntRecord(file_, 0), 0);
    EXPECT_NE(TakeIoResult(), 0);
    NameDaysRecord r = ReadNameDaysRecord(file_, 0);
    EXPECT_NE(TakeIoResult(), 0);
    EXPECT_EQ(r.name.len, 0);
    EXPECT_EQ(RecordValue(r), 0);
    // Writes are refused on a record size mismatch too; the comparison after closing shows that no
    // byte changed.
    WriteIntRecord(file_, 0, 7);
    EXPECT_NE(TakeIoResult(), 0);
    CloseFile(file_);
    EXPECT_EQ(Bytes(), std::string(256 + 100, 'A'));
}

// The sum adds little-endian 32-bit words modulo 2^32, with a short tail padded by zeros: "abc"
// counts as 0x00636261.
TEST(FileChecksum, Table) {
    Node node;
    // 3 blocks of 64 KiB and two bytes more, every byte 1: each word is
    // 0x01010101 and the last two bytes make 0x0101.
    const std::string ones(3 * 65536 + 2, '\x01');
    // 49152 words of 0x01010101 wrap to 0xC0C0C000, and the tail makes it 0xC0C0C101. The unsigned
    // type keeps the wrap well defined.
    const uint32_t onesSum = uint32_t{3 * 65536 / 4} * 0x01010101u + 0x0101u;
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t sum;
    } cases[] = {
        {"empty", "", 0},
        {"abc", "abc", 0x00636261u},
        {"one word", "abcd", 0x64636261u},
        {"five bytes", "\x01\x02\x03\x04\x05", 0x04030201u + 5},
        {"sum wraps", std::string("\xFF\xFF\xFF\xFF\x02\x00\x00\x00", 8), 1},
        {"high last byte", std::string("\x00\x00\x00\x00\xFF", 5), 0xFFu},
        {"several blocks", ones, onesSum},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        node.WriteRaw("f.bin", c.bytes);
        EXPECT_EQ(FileChecksum(S((node / "f.bin").string())), c.sum);
        // An empty file also sums to 0, so only this result tells it from a failed open.
        EXPECT_EQ(TakeIoResult(), 0);
    }
}

TEST(FileChecksum, FileThatCannotBeOpenedGivesZeroWithAPendingResult) {
    Node node;
    fs::create_directory(node / "dir");
    for (const char* name : {"missing.cfg", "dir"}) {
        SCOPED_TRACE(name);
        // Clears what the previous name left, so the check below sees this call's failure alone.
        TakeIoResult();
        EXPECT_EQ(FileChecksum(S((node / name).string())), 0u);
        EXPECT_NE(TakeIoResult(), 0);
    }
}

// A backend on which every file is write-protected: only a read-only
// open succeeds.
const OsBackend* WritableBackend = nullptr;
OsResult OpenProtected(const Str255& name, OsOpenMode mode, OsLinkRule links, OsHandle* handle) {
    if (mode != OsOpenMode::ReadOnly) return OsFailure(5);
    return WritableBackend->Open(name, mode, links, handle);
}

TEST(FileChecksum, WriteProtectedFileIsSummed) {
    Node node;
    node.WriteRaw("f.cfg", "abc");
    uint32_t sum = 0;
    IoResult result = {IoOk, 0};
    {
        LayeredOs protectedFiles;
        protectedFiles.table.Open = OpenProtected;
        // Must be set before the checksum runs, since OpenProtected passes read-only opens on
        // through this pointer.
        WritableBackend = protectedFiles.below;
        sum = FileChecksum(S((node / "f.cfg").string()));
        result = TakeIoResult();
    }
    EXPECT_EQ(sum, 0x00636261u);
    EXPECT_EQ(result, 0);
}

}  // namespace
