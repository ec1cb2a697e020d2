// File times in their packed layout, the local date and time, the run's
// lock and the end of the process.
#pragma once

#include "platform/os.h"
#include "platform/short_str.h"

struct DateTimeParts {
    int32_t year, month, day, hour, minute, second;
};
DateTimeParts UnpackFileTime(int32_t packed);
int32_t PackFileTime(const DateTimeParts& parts);

void LocalDate(int32_t& year, int32_t& month, int32_t& day, int32_t& dayOfWeek);
void LocalTimeOfDay(int32_t& hour, int32_t& minute, int32_t& second, int32_t& hundredths);
void SleepMilliseconds(uint32_t ms);

// Takes the lock of the working directory's node through the file name:
// true when this process holds it now (until it ends), false when another
// process holds it.  A lock that cannot be had for another reason (a file
// system without locks) does not stop the run: true, and the failure is
// left pending for the caller to take.
bool TakeRunLock(const Str255& name);

// Flushes the console and ends the process.
[[noreturn]] void ExitProgram(int32_t status);
