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

// The latest date a DayNumber of this program stands for: a sum of days
// that would go past 31 December 9999 gives this day.
constexpr DayNumber LastDayNumber = 99991231;

// The day n days after date; it only carries forward (n is never
// negative).  A day above the month's length is carried into the next
// months (31 April gives 1 May); a month outside 1 to 12, as a broken file
// time may give, counts as the nearest of them.
DayNumber AddDaysToDate(CalendarDate date, int32_t n);
// The same for a day number.
DayNumber AddDaysToDayNumber(DayNumber x, int32_t n);
// The date of a packed file time; the time of day is dropped.
DayNumber FileTimeToDayNumber(int32_t packedFileTime);
