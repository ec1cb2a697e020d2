// Calendar arithmetic on day numbers.
#include "shared/calendar.h"

#include "platform/files.h"

namespace {

// Every run of 48 months holds exactly one 29 February, since every year
// divisible by 4 is a leap year: 4 * 365 + 1 days.
constexpr uint32_t DaysInFourYears = 1461;

constexpr int8_t MonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int32_t MonthLength(int32_t year, int32_t month) {
    if (month == 2 && year % 4 == 0) return 29;
    return MonthLengths[month - 1];
}

}  // namespace

DayNumber AddDaysToDate(CalendarDate date, int32_t n) {
    int32_t y = date.year;
    int32_t m = date.month < 1 ? 1 : (date.month > 12 ? 12 : date.month);
    // A day of the month and a count that is never negative: the sum fits
    // 32 bits without a sign, so no wider arithmetic is needed.
    uint32_t d = static_cast<uint32_t>(date.day) + static_cast<uint32_t>(n);
    if (d > static_cast<uint32_t>(MonthLength(y, m))) {
        // Whole four-year runs first: they are what the month-by-month
        // carry below would pass through, 1461 days each, so at most four
        // years of months are left to step through.
        uint32_t runs = (d - 1) / DaysInFourYears;
        if (runs > (LastDayNumber / 10000) / 4) return LastDayNumber;
        y += static_cast<int32_t>(runs * 4);
        d -= runs * DaysInFourYears;
        while (d > static_cast<uint32_t>(MonthLength(y, m))) {
            d -= static_cast<uint32_t>(MonthLength(y, m));
            if (++m == 13) {
                m = 1;
                ++y;
            }
        }
    }
    if (y > 9999) return LastDayNumber;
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
    DateTimeParts parts = UnpackFileTime(packed);
    return AddDaysToDate(CalendarDate{parts.year, parts.month, parts.day}, 0);
}
