// Calendar arithmetic on day numbers.
#include "run/calendar.h"

namespace {

int32_t MonthLength(int32_t year, int32_t month) {
    static const int8_t lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && year % 4 == 0) return 29;
    return lengths[month - 1];
}

}  // namespace

// Carries the excess month by month: 31 January 2001 plus 30 is day 61, then 30 of February, then
// 2 March.
DayNumber AddDaysToDate(CalendarDate date, int32_t n) {
    int32_t y = date.year, m = date.month;
    // Summed in 64 bits, so a large n cannot overflow.
    int64_t d = static_cast<int64_t>(date.day) + n;
    while (d > MonthLength(y, m)) {
        d -= MonthLength(y, m);
        if (++m == 13) {
            m = 1;
            ++y;
        }
        // Caps the result before the year outgrows a DayNumber.
        if (y > 9999) return LastDayNumber;
    }
    return y * 10000 + m * 100 + static_cast<int32_t>(d);
}

DayNumber AddDaysToDayNumber(DayNumber x, int32_t n) {
    CalendarDate date;
    date.year = x / 10000;
    date.day = x % 100;
    date.month = ((x - date.day) % 10000) / 100;
    return AddDaysToDate(date, n);
}

DayNumber FileTimeToDayNumber(int32_t packed) {
    // Unsigned, so years from 2044, which set the top bit, shift down without a sign.
    uint32_t v = static_cast<uint32_t>(packed);
    CalendarDate date;
    date.year = static_cast<int32_t>(v >> 25) + 1980;
    date.month = static_cast<int32_t>((v >> 21) & 0x0F);
    date.day = static_cast<int32_t>((v >> 16) & 0x1F);
    // Adding 0 days still carries 31 April to 1 May.
    return AddDaysToDate(date, 0);
}
