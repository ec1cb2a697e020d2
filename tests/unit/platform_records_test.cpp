// Files of fixed-size records: positions, counts, short reads, truncation,
// the read cache, erase and rename, and the pending result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "unit/platform_helpers.h"

using namespace platform_test;

namespace {

// Record i of a file: every byte tells the record and its place in it.
std::string Pattern(uint32_t index, uint32_t size) {
    // Byte k of record i is (7i + 13k) mod 256, so record 1 starts 7, 20, 33. Both factors are
    // odd, so two records differ in each byte unless their indexes are a multiple of 256 apart,
    // and a record repeats itself after 256 bytes.
    std::string r(size, '\0');
    for (uint32_t k = 0; k < size; ++k) r[k] = static_cast<char>((index * 7 + k * 13) & 0xFF);
    return r;
}

// The exact contents a file of `count` records must have. Tests append a few loose bytes to it
// when they want a broken last record.
std::string Records(uint32_t count, uint32_t size) {
    std::string all;
    for (uint32_t i = 0; i < count; ++i) all += Pattern(i, size);
    return all;
}

// gtest builds a new fixture for each test, so `f` starts out zeroed and closed every time.
class RecordFiles : public PlatformTest {
  protected:
    // The assertion returns from Open alone, not from the test that called it. Taking the result
    // also clears it, so what a test checks later comes from its own operations.
    void Open(const std::string& file, uint16_t size) {
        AssignFile(f, Name(file));
        OpenRecords(f, size);
        ASSERT_EQ(TakeIoResult(), 0);
    }
    // The buffer is sized from the open file, so `f` must have been opened or created first. A
    // failed read still returns a string of full length, zero where nothing was read, and leaves
    // the result for the caller to take.
    std::string ReadOne() {
        std::string r(f.recordSize, '\0');
        ReadRecord(f, r.data());
        return r;
    }

    RecordFile f{};
};

TEST_F(RecordFiles, CreateWriteSeekReadRoundTrip) {
    AssignFile(f, Name("a.cre"));
    CreateRecords(f, 260);
    // Each write moves the position on by one record, so five writes from record 0 leave both
    // position and count at 5.
    for (uint32_t i = 0; i < 5; ++i) WriteRecord(f, Pattern(i, 260).data());
    EXPECT_EQ(RecordPosition(f), 5u);
    EXPECT_EQ(RecordCount(f), 5u);
    SeekRecord(f, 2);
    EXPECT_EQ(ReadOne(), Pattern(2, 260));
    EXPECT_EQ(RecordPosition(f), 3u);
    // The record count is the end: a write there appends.
    SeekRecord(f, 5);
    // The sixth record makes the file 6 * 260 = 1560 bytes long, which the comparison with
    // Records(6, 260) confirms.
    WriteRecord(f, Pattern(5, 260).data());
    CloseFile(f);
    EXPECT_EQ(TakeIoResult(), 0);
    EXPECT_EQ(Read("a.cre"), Records(6, 260));
}

TEST_F(RecordFiles, RecordCountCountsWholeRecords) {
    struct Case {
        uint32_t bytes;
        uint16_t size;
        uint32_t count;
    } cases[] = {{1000, 260, 3}, {1000, 1, 1000}, {1000, 4, 250}, {1000, 772, 1}, {771, 772, 0}, {0, 256, 0}};
    // The count is bytes divided by record size, rounded down: 1000 / 260 gives 3 with 220 bytes
    // left over, and 771 bytes hold no record of 772.
    for (const Case& c : cases) {
        Write("n.cre", std::string(c.bytes, 'x'));
        Open("n.cre", c.size);
        EXPECT_EQ(RecordCount(f), c.count) << c.bytes << " bytes, records of " << c.size;
        CloseFile(f);
        EXPECT_EQ(TakeIoResult(), 0);
    }
}

// The count right after an opening may come from what the opening saw;
// one after anything else looks at the file as it is, changed here or
// elsewhere since.
TEST_F(RecordFiles, ACountAfterAChangeSeesTheChange) {
    Write("g.cre", Records(3, 4));
    Open("g.cre", 4);
    EXPECT_EQ(RecordCount(f), 3u);
    Write("g.cre", Records(5, 4));  // another writer
    EXPECT_EQ(ReadOne(), Pattern(0, 4));
    EXPECT_EQ(RecordCount(f), 5u);
    Open("g.cre", 4);
    RecordFile other{};
    AssignFile(other, Name("g.cre"));
    OpenRecords(other, 4);
    SeekRecord(other, 5);
    WriteRecord(other, Pattern(5, 4).data());
    EXPECT_EQ(RecordCount(f), 6u);
    CloseFile(other);
    EXPECT_EQ(TakeIoResult(), 0);
}

TEST_F(RecordFiles, OpenMissingFileFailsAndLeavesItClosed) {
    AssignFile(f, Name("missing.cre"));
    OpenRecords(f, 4);
    EXPECT_NE(TakeIoResult(), 0);
    EXPECT_FALSE(Exists("missing.cre"));
    // Closing reports a failure too, which shows that the failed open did not leave `f` open.
    CloseFile(f);
    EXPECT_NE(TakeIoResult(), 0);
}

TEST_F(RecordFiles, CreateEmptiesAnExistingFile) {
    Write("e.cre", Records(3, 4));
    AssignFile(f, Name("e.cre"));
    CreateRecords(f, 4);
    EXPECT_EQ(RecordCount(f), 0u);
    CloseFile(f);
    EXPECT_EQ(TakeIoResult(), 0);
    EXPECT_EQ(Read("e.cre"), "");
}

TEST_F(RecordFiles, ShortReadAtTheEndFailsWithWhatCouldBeRead) {
    // The file has 524 bytes. Record 2 starts at byte 520, so only the four bytes of "tail" are
    // there to read.
    Write("s.cre", Records(2, 260) + "tail");
    Open("s.cre", 260);
    SeekRecord(f, 2);
    // The filler shows how far the read wrote: the 256 bytes after "tail" must still be '#'.
    std::string buffer(260, '#');
    ReadRecord(f, buffer.data());
    EXPECT_NE(TakeIoResult(), 0);
    EXPECT_EQ(buffer.substr(0, 4), "tail");
    EXPECT_EQ(buffer.substr(4), std::string(256, '#'));
    // Past the end nothing at all can be read.
    SeekRecord(f, 3);
    // Record 3 would start at byte 780, beyond the 524 in the file. The result is taken once after
    // both calls, so the test does not say which of them set it.
    ReadRecord(f, buffer.data());
    EXPECT_NE(TakeIoResult(), 0);
}

TEST_F(RecordFiles, ReadRecordBlockGivesFewerAtTheEndWithoutFailing) {
    // Four bytes at a time over a file of one-byte records, as a checksum
    // reads: the last block is short and nothing fails.
    Write("b.dat", "abcdefghij");
    Open("b.dat", 1);
    std::string got;
    uint32_t n = 0;
    std::vector<uint32_t> counts;
    // A count below 4 ends the loop. Ten bytes give 4, 4 and 2; a length divisible by 4 would need
    // one more read that gives 0.
    do {
        char block[4];
        ReadRecordBlock(f, block, 4, n);
        got.append(block, n);
        counts.push_back(n);
    } while (n == 4);
    EXPECT_EQ(TakeIoResult(), 0);
    EXPECT_EQ(got, "abcdefghij");
    EXPECT_EQ(counts, (std::vector<uint32_t>{4, 4, 2}));
    EXPECT_EQ(RecordPosition(f), 10u);
}

TEST_F(RecordFiles, ReadRecordBlockCountsWholeRecordsOnly) {
    Write("w.cre", Records(3, 260) + "part");
    Open("w.cre", 260);
    SeekRecord(f, 1);
    std::string buffer(260 * 5, '\0');
    // A starting value that cannot be right, so the check fails if the call does not set the
    // count.
    uint32_t got = 99;
    ReadRecordBlock(f, buffer.data(), 5, got);
    EXPECT_EQ(TakeIoResult(), 0);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(buffer.substr(0, 520), Pattern(1, 260) + Pattern(2, 260));
    // The position advances by the two whole records delivered, from 1 to 3, and not into the four
    // loose bytes.
    EXPECT_EQ(RecordPosition(f), 3u);
}

TEST_F(RecordFiles, LargeBlockReadsMatchTheFile) {
    // Blocks larger than the read cache, starting inside a cached stretch.
    const uint32_t block = RecordCacheSize / 772 + 25;
    // One record for the first read, a full block, then a block that falls 21 records short.
    // `block` itself exceeds the cache by more than 24 records.
    const uint32_t count = 1 + block + (block - 21);
    const std::string all = Records(count, 772);
    Write("big.cre", all);
    Open("big.cre", 772);
    EXPECT_EQ(ReadOne(), Pattern(0, 772));
    std::string buffer(772 * block, '\0');
    uint32_t got = 0;
    ReadRecordBlock(f, buffer.data(), block, got);
    EXPECT_EQ(got, block);
    // Compared inside EXPECT_TRUE so that a mismatch does not print buffers this large.
    EXPECT_TRUE(buffer == all.substr(772, 772 * block));
    ReadRecordBlock(f, buffer.data(), block, got);
    EXPECT_EQ(got, block - 21);
    // Only the front is compared, because the read was short and delivered block - 21 records.
    EXPECT_TRUE(buffer.substr(0, 772 * (block - 21)) == all.substr(772 * (1 + block)));
    EXPECT_EQ(TakeIoResult(), 0);
}

TEST_F(RecordFiles, SequentialReadsAcrossCacheRefills) {
    // 772-byte records do not divide the cache: records straddle its ends.
    const uint32_t count = 3 * RecordCacheSize / 772 + 5;
    Write("seq.cre", Records(count, 772));
    Open("seq.cre", 772);
    EXPECT_EQ(RecordCount(f), count);
    for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(ReadOne(), Pattern(i, 772)) << "record " << i;
    EXPECT_EQ(TakeIoResult(), 0);
    ReadOne();
    EXPECT_NE(TakeIoResult(), 0);
}

TEST_F(RecordFiles, ReadsSeeEarlierWritesAndTruncation) {
    const uint32_t straddling = RecordCacheSize / 772;  // holds the first cache boundary
    const uint32_t count = 2 * straddling + 10;         // past two cache lengths
    Write("c.cre", Records(count, 772));
    Open("c.cre", 772);
    for (uint32_t i = 0; i < count; ++i) ReadOne();
    const std::string changed(772, 'Z');
    // The order must ascend: the check on the following record needs it unchanged, so straddling +
    // 1 may be overwritten only after straddling has been tested.
    for (uint32_t at : {0u, straddling, straddling + 1, count - 1}) {
        SeekRecord(f, at);
        ReadOne();  // bring the stretch into the cache first
        SeekRecord(f, at);
        WriteRecord(f, changed.data());
        SeekRecord(f, at);
        EXPECT_EQ(ReadOne(), changed) << "record " << at;
        EXPECT_NE(ReadOne(), changed) << "after record " << at;
        TakeIoResult();  // the read after the last record is past the end
    }
    // Cut the file inside the cached stretch, then extend it again.
    SeekRecord(f, 20);
    // Truncation cuts at the current position, so seeking to 20 first keeps records 0 to 19.
    TruncateRecords(f);
    EXPECT_EQ(RecordCount(f), 20u);
    SeekRecord(f, 20);
    ReadOne();
    EXPECT_NE(TakeIoResult(), 0);
    SeekRecord(f, 20);
    const std::string fresh(772, 'N');
    WriteRecord(f, fresh.data());
    WriteRecord(f, fresh.data());
    // Record 19 is the last old one and 20 and 21 are new. Nothing of the old record 20 may come
    // back from the cache, and a read at 22 must fail.
    SeekRecord(f, 19);
    EXPECT_EQ(ReadOne(), Pattern(19, 772));
    EXPECT_EQ(ReadOne(), fresh);
    EXPECT_EQ(ReadOne(), fresh);
    EXPECT_EQ(TakeIoResult(), 0);
    ReadOne();
    EXPECT_NE(TakeIoResult(), 0);
}

// A record the read cache holds whole is read in place, as ReadRecord
// would read it; one it does not hold is left to ReadRecord.
TEST_F(RecordFiles, AHeldRecordIsTheRecordReadInPlace) {
    const uint32_t straddling = RecordCacheSize / 772;  // holds the cache's end
    const uint32_t count = straddling + 3;
    Write("h.cre", Records(count, 772));
    Open("h.cre", 772);
    EXPECT_EQ(HeldRecord(f), nullptr);  // nothing read yet
    EXPECT_EQ(RecordPosition(f), 0u);
    EXPECT_EQ(ReadOne(), Pattern(0, 772));
    for (uint32_t i = 1; i < straddling; ++i) {
        const uint8_t* held = HeldRecord(f);
        ASSERT_NE(held, nullptr) << "record " << i;
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(held), 772), Pattern(i, 772)) << "record " << i;
        ASSERT_EQ(RecordPosition(f), i + 1);
    }
    EXPECT_EQ(HeldRecord(f), nullptr);
    EXPECT_EQ(RecordPosition(f), straddling);
    EXPECT_EQ(ReadOne(), Pattern(straddling, 772));
    // A write shows in the held record; past the end nothing is held.
    const std::string changed(772, 'Z');
    WriteRecord(f, changed.data());
    SeekRecord(f, straddling + 1);
    const uint8_t* held = HeldRecord(f);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(held), 772), changed);
    SeekRecord(f, count);
    EXPECT_EQ(HeldRecord(f), nullptr);
    CloseFile(f);
    EXPECT_EQ(HeldRecord(f), nullptr);
    EXPECT_EQ(TakeIoResult(), 0);
}

TEST_F(RecordFiles, AppendedRecordsAreReadAfterTheCachedEnd) {
    Write("g.cre", Records(3, 260));
    Open("g.cre", 260);
    for (int i = 0; i < 3; ++i) ReadOne();
    // No seek is needed: three reads have left the position at the end, so this write appends
    // record 3.
    WriteRecord(f, Pattern(3, 260).data());
    SeekRecord(f, 2);
    EXPECT_EQ(ReadOne(), Pattern(2, 260));
    EXPECT_EQ(ReadOne(), Pattern(3, 260));
    EXPECT_EQ(TakeIoResult(), 0);
}

TEST_F(RecordFiles, ReopeningAnOpenFileStartsAtRecordZeroWithTheNewSize) {
    Write("r.cre", Records(4, 4));
    Open("r.cre", 4);
    SeekRecord(f, 3);
    // Reopened without a close. The same 16 bytes now count as two records of 8, the first made of
    // the old records 0 and 1.
    OpenRecords(f, 8);
    EXPECT_EQ(TakeIoResult(), 0);
    EXPECT_EQ(RecordPosition(f), 0u);
    EXPECT_EQ(RecordCount(f), 2u);
    EXPECT_EQ(ReadOne(), Pattern(0, 4) + Pattern(1, 4));
}

// The file is assigned but not opened. Each call has to report that itself, and not even the write
// may create the file.
TEST_F(RecordFiles, EveryOperationOnAClosedFileLeavesAResult) {
    AssignFile(f, Name("closed.cre"));
    char buffer[16] = {};
    uint32_t got = 0;
    ExpectEachLeavesAResult({
        {"SeekRecord", [&] { SeekRecord(f, 0); }},
        {"ReadRecord", [&] { ReadRecord(f, buffer); }},
        {"WriteRecord", [&] { WriteRecord(f, buffer); }},
        {"ReadRecordBlock", [&] { ReadRecordBlock(f, buffer, 1, got); }},
        {"RecordCount", [&] { RecordCount(f); }},
        {"RecordPosition", [&] { RecordPosition(f); }},
        {"TruncateRecords", [&] { TruncateRecords(f); }},
        {"CloseFile", [&] { CloseFile(f); }},
    });
    EXPECT_FALSE(Exists("closed.cre"));
}

TEST_F(RecordFiles, RecordOperationsRunWhileAResultIsPending) {
    AssignFile(f, Name("p.cre"));
    CreateRecords(f, 4);
    SetIoResult(EarlierFailure);
    WriteRecord(f, "abcd");
    WriteRecord(f, "efgh");
    SeekRecord(f, 1);
    std::string r = ReadOne();
    EXPECT_EQ(r, "efgh");
    EXPECT_EQ(RecordCount(f), 2u);
    EXPECT_EQ(TakeIoResult(), EarlierFailure);  // succeeding operations leave it alone
    // A failure replaces the pending result.
    SetIoResult(EarlierFailure);
    ReadOne();
    IoResult result = TakeIoResult();
    EXPECT_NE(result, 0);
    EXPECT_NE(result, EarlierFailure);
    CloseFile(f);
    EXPECT_EQ(TakeIoResult(), 0);
    EXPECT_EQ(Read("p.cre"), "abcdefgh");
}

TEST_F(RecordFiles, EraseDeletesAndFailsOnAMissingFile) {
    Write("x.cre", "data");
    AssignFile(f, Name("x.cre"));
    EraseFile(f);
    EXPECT_EQ(TakeIoResult(), 0);
    EXPECT_FALSE(Exists("x.cre"));
    // The name is still assigned, so the second erase looks for the same file and finds it gone.
    EraseFile(f);
    EXPECT_NE(TakeIoResult(), 0);
}

}  // namespace
