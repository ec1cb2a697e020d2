// Calendar day numbers: adding days to dates and day numbers, file times.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "shared/calendar.h"

namespace {

int32_t ReferenceMonthLength(int32_t year, int32_t month) {
    static const int32_t lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && year % 4 == 0 ? 29 : lengths[month - 1];
}

// The plain month-by-month carry, held at the last day of 9999 once it
// passes that year.
DayNumber ReferenceAddDays(CalendarDate date, int32_t n) {
    int32_t y = date.year, m = date.month;
    int64_t d = static_cast<int64_t>(date.day) + n;
    while (d > ReferenceMonthLength(y, m)) {
        d -= ReferenceMonthLength(y, m);
        if (++m == 13) {
            m = 1;
            if (++y > 9999) return LastDayNumber;
        }
    }
    if (y > 9999) return LastDayNumber;
    return y * 10000 + m * 100 + static_cast<int32_t>(d);
}

TEST(Calendar, WorkedExamples) {
    struct Case {
        CalendarDate date;
        int32_t n;
        DayNumber expected;
    } cases[] = {
        {{2024, 1, 31}, 1, 20240201},  {{2023, 12, 31}, 1, 20240101}, {{2024, 2, 28}, 1, 20240229},
        {{2023, 2, 28}, 1, 20230301},  {{2100, 2, 28}, 1, 21000229},  {{2024, 3, 15}, 50, 20240504},
        {{2024, 3, 15}, 0, 20240315},  {{2024, 1, 1}, 366, 20250101}, {{2024, 4, 31}, 0, 20240501},
        {{2024, 2, 29}, 1461, 20280229}, {{2096, 3, 1}, 1461, 21000301},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AddDaysToDate(c.date, c.n), c.expected)
            << c.date.year << '-' << c.date.month << '-' << c.date.day << " + " << c.n;
    }
    EXPECT_EQ(AddDaysToDayNumber(20240229, 365), 20250228);
    EXPECT_EQ(FileTimeToDayNumber(static_cast<int32_t>(0x586F528F)), 20240315);
}

TEST(Calendar, DayNumbersFromEveryRouteCompareAsDates) {
    // A file written on 15 March 2024 whose area lives 50 days is alive on
    // 3 May and dead on 4 May, whatever route each day number took.
    DayNumber lastDay = AddDaysToDayNumber(FileTimeToDayNumber(static_cast<int32_t>(0x586F528F)), 50);
    EXPECT_EQ(lastDay, AddDaysToDate({2024, 3, 15}, 50));
    EXPECT_GT(lastDay, AddDaysToDate({2024, 5, 3}, 0));
    EXPECT_EQ(lastDay, AddDaysToDayNumber(20240430, 4));
    EXPECT_LT(AddDaysToDate({2024, 12, 31}, 0), AddDaysToDayNumber(20241231, 1));
}

TEST(Calendar, AgreesWithTheMonthByMonthCarry) {
    // Every start day of a span around the leap days of 2096 and 2100, with
    // counts around month, year and four-year lengths.
    const int32_t counts[] = {0,    1,    27,   28,   29,   30,   31,    58,    59,     60,
                              364,  365,  366,  730,  1095, 1460, 1461,  1462,  2921,   2922,
                              2923, 5843, 5844, 5845, 36524, 36525, 36526, 146096, 146097, 99999};
    for (int32_t y = 2095; y <= 2101; ++y) {
        for (int32_t m = 1; m <= 12; ++m) {
            for (int32_t d = 1; d <= ReferenceMonthLength(y, m); ++d) {
                for (int32_t n : counts) {
                    CalendarDate date{y, m, d};
                    ASSERT_EQ(AddDaysToDate(date, n), ReferenceAddDays(date, n))
                        << y << '-' << m << '-' << d << " + " << n;
                }
            }
        }
    }
    // Random dates of the years a file time can hold, with counts of up to
    // eight digits, those past the year 9999 included.
    std::mt19937 random(20261216);
    for (int i = 0; i < 3000; ++i) {
        int32_t y = 1980 + static_cast<int32_t>(random() % 128);
        int32_t m = 1 + static_cast<int32_t>(random() % 12);
        int32_t d = 1 + static_cast<int32_t>(random() % ReferenceMonthLength(y, m));
        int32_t n = i % 3 == 0 ? static_cast<int32_t>(random() % 100000000)
                               : static_cast<int32_t>(random() % 40000);
        CalendarDate date{y, m, d};
        ASSERT_EQ(AddDaysToDate(date, n), ReferenceAddDays(date, n)) << y << '-' << m << '-' << d << " + " << n;
        DayNumber x = y * 10000 + m * 100 + d;
        ASSERT_EQ(AddDaysToDayNumber(x, n), ReferenceAddDays(date, n)) << x << " + " << n;
    }
}

TEST(Calendar, DatesPastTheYear9999AreHeldAtItsLastDay) {
    EXPECT_EQ(AddDaysToDayNumber(20261216, 99999999), LastDayNumber);
    EXPECT_EQ(AddDaysToDate({2026, 12, 16}, 2147483647), LastDayNumber);
    EXPECT_EQ(AddDaysToDate({9999, 12, 31}, 0), LastDayNumber);
    EXPECT_EQ(AddDaysToDate({9999, 12, 30}, 1), LastDayNumber);
    EXPECT_EQ(AddDaysToDate({9999, 12, 31}, 1), LastDayNumber);
    EXPECT_EQ(AddDaysToDate({9999, 2, 28}, 1), 99990301);
    // So an area whose day limit has eight digits is never found dead.
    EXPECT_GT(AddDaysToDayNumber(FileTimeToDayNumber(static_cast<int32_t>(0x586F528F)), 99999999),
              AddDaysToDate({9999, 12, 30}, 0));
}

TEST(Calendar, FileTimesWithoutAValidMonthStayInTheTable) {
    // A time of 0 (no time) and a month field of 15 read no month length
    // outside the table; the month counts as the nearest valid one.
    EXPECT_EQ(FileTimeToDayNumber(0), 19800100);
    EXPECT_EQ(FileTimeToDayNumber(static_cast<int32_t>(0x59E00000u | (31u << 16))), 20241231);
    EXPECT_EQ(AddDaysToDate({2024, 0, 31}, 1), 20240201);
    EXPECT_EQ(AddDaysToDate({2024, 15, 31}, 1), 20250101);
}

}  // namespace
