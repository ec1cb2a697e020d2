// Dates as day numbers: year * 10000 + month * 100 + day, compared as
// integers.  Every year divisible by 4 is a leap year.
#pragma once

#include <stdint.h>

using DayNumber = int32_t;

struct CalendarDate {
    int32_t year;
    int32_t month;
    int32_t day;
};

// The latest date a DayNumber of this program stands for.
constexpr DayNumber LastDayNumber = 99991231;

DayNumber AddDaysToDate(CalendarDate date, int32_t n);
DayNumber AddDaysToDayNumber(DayNumber x, int32_t n);
DayNumber FileTimeToDayNumber(int32_t packedFileTime);
