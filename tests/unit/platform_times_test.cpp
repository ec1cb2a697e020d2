// Packed file times, the last-write time of open files and the clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/files.h"
#include "unit/platform_helpers.h"

using namespace platform_test;

namespace {

TEST(PackedFileTime, PackAndUnpack) {
    struct Case {
        DateTimeParts parts;
        uint32_t packed;
    } cases[] = {
        {{2001, 3, 5, 9, 7, 2}, 0x2A6548E1},  // date half 0x2A65, time half 0x48E1
        {{1980, 1, 1, 0, 0, 0}, 0x00210000},
        {{2107, 12, 31, 23, 59, 58}, 0xFF9FBF7D},
        {{2026, 12, 16, 10, 0, 0}, 0x5D905000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<uint32_t>(PackFileTime(c.parts)), c.packed) << std::hex << c.packed;
        DateTimeParts p = UnpackFileTime(static_cast<int32_t>(c.packed));
        EXPECT_EQ(p.year, c.parts.year);
        EXPECT_EQ(p.month, c.parts.month);
        EXPECT_EQ(p.day, c.parts.day);
        EXPECT_EQ(p.hour, c.parts.hour);
        EXPECT_EQ(p.minute, c.parts.minute);
        EXPECT_EQ(p.second, c.parts.second);
    }
    // An odd second is halved towards zero: 09:07:03 packs as 09:07:02.
    EXPECT_EQ(PackFileTime({2001, 3, 5, 9, 7, 3}), 0x2A6548E1);
}

// File times are local times; the directory stamps them in UTC, so the
// tests run with UTC as the local zone.
class FileTimes : public PlatformTest {
  protected:
    void SetUp() override {
        PlatformTest::SetUp();
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

TEST_F(FileTimes, OpenFilesGiveTheirLastWriteInLocalTime) {
    Write("v.cfg", "text");
    Write("d.cre", "abcd");
    dir.SetTime("v.cfg", 2001, 3, 5, 9, 7, 3);
    dir.SetTime("d.cre", 2026, 12, 16, 10, 0, 0);
    TextFile t{};
    AssignText(t, Name("v.cfg"));
    OpenTextRead(t);
    RecordFile f{};
    AssignFile(f, Name("d.cre"));
    OpenRecords(f, 4);
    ASSERT_EQ(TakeIoResult(), 0);
    int32_t textTime = -1, recordTime = -1;
    SetIoResult(EarlierFailure);
    FileModifiedTime(t, textTime);
    FileModifiedTime(f, recordTime);
    EXPECT_EQ(TakeIoResult(), EarlierFailure);  // no result of its own
    EXPECT_EQ(static_cast<uint32_t>(textTime), 0x2A6548E1u);
    EXPECT_EQ(static_cast<uint32_t>(recordTime), 0x5D905000u);
    // A closed file keeps the earlier value and leaves no result.
    CloseText(t);
    CloseFile(f);
    FileModifiedTime(t, textTime);
    FileModifiedTime(f, recordTime);
    EXPECT_EQ(static_cast<uint32_t>(textTime), 0x2A6548E1u);
    EXPECT_EQ(static_cast<uint32_t>(recordTime), 0x5D905000u);
    EXPECT_EQ(TakeIoResult(), 0);
}

TEST(Clock, LocalDateAndTimeAgreeWithTheHost) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        time_t before = time(nullptr);
        int32_t year, month, day, dayOfWeek, hour, minute, second, hundredths;
        LocalDate(year, month, day, dayOfWeek);
        LocalTimeOfDay(hour, minute, second, hundredths);
        time_t after = time(nullptr);
        if (before != after) continue;  // a second boundary passed: look again
        std::tm tm{};
        localtime_r(&before, &tm);
        EXPECT_EQ(year, tm.tm_year + 1900);
        EXPECT_EQ(month, tm.tm_mon + 1);
        EXPECT_EQ(day, tm.tm_mday);
        EXPECT_EQ(dayOfWeek, tm.tm_wday);
        EXPECT_EQ(hour, tm.tm_hour);
        EXPECT_EQ(minute, tm.tm_min);
        EXPECT_EQ(second, tm.tm_sec);
        EXPECT_GE(hundredths, 0);
        EXPECT_LE(hundredths, 99);
        return;
    }
    FAIL() << "the clock never stood still for a second";
}

}  // namespace
