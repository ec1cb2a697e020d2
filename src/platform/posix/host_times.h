// A host file time as the program sees it: local time packed in the FAT
// layout, which holds the years 1980 to 2107.
#pragma once

#include <stdint.h>
#include <time.h>

inline uint32_t PackedLocalTime(time_t t) {
    struct tm tm;
    if (localtime_r(&t, &tm) == nullptr) return 0;
    int year = tm.tm_year + 1900;
    if (year < 1980) return (1u << 5 | 1u) << 16;  // the earliest packed date, 1 January 1980
    if (year > 2107) year = 2107;
    uint32_t date = static_cast<uint32_t>((year - 1980) * 512 + (tm.tm_mon + 1) * 32 + tm.tm_mday);
    uint32_t clock = static_cast<uint32_t>(tm.tm_hour * 2048 + tm.tm_min * 32 + tm.tm_sec / 2);
    return date << 16 | clock;
}
