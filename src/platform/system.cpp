// File times, the clock, the run's lock and the end of the process.
#include "platform/system.h"

#include "platform/io_result.h"
#include "platform/names.h"
#include "platform/text_files.h"

// Converts file times between one packed 32-bit value and separate fields, and passes clock,
// sleep, lock and exit requests to the Os table. Lock failures other than a held lock go to the
// shared pending I/O result.
DateTimeParts UnpackFileTime(int32_t packed) {
    // Unsigned, so the shift for the year brings in no sign bits: years from 2044 on make the
    // packed value negative.
    uint32_t v = static_cast<uint32_t>(packed);
    DateTimeParts p;
    p.year = static_cast<int32_t>(v >> 25) + 1980;
    p.month = static_cast<int32_t>((v >> 21) & 0x0F);
    p.day = static_cast<int32_t>((v >> 16) & 0x1F);
    p.hour = static_cast<int32_t>((v >> 11) & 0x1F);
    p.minute = static_cast<int32_t>((v >> 5) & 0x3F);
    p.second = static_cast<int32_t>(v & 0x1F) * 2;
    return p;
}

// Seconds are halved to fit five bits, so an odd one is lost: 10:30:45 packs as 20480 + 960 + 22
// and unpacks as 10:30:44.
int32_t PackFileTime(const DateTimeParts& p) {
    uint32_t date = static_cast<uint32_t>((p.year - 1980) * 512 + p.month * 32 + p.day);
    uint32_t time = static_cast<uint32_t>(p.hour * 2048 + p.minute * 32 + p.second / 2);
    return static_cast<int32_t>((date << 16) | (time & 0xFFFF));
}

void LocalDate(int32_t& year, int32_t& month, int32_t& day, int32_t& dayOfWeek) {
    OsDateTime now;
    Os->LocalTime(&now);
    year = now.year;
    month = now.month;
    day = now.day;
    dayOfWeek = now.dayOfWeek;
}

// Reads the clock anew, so a date taken separately may belong to the other side of midnight.
void LocalTimeOfDay(int32_t& hour, int32_t& minute, int32_t& second, int32_t& hundredths) {
    OsDateTime now;
    Os->LocalTime(&now);
    hour = now.hour;
    minute = now.minute;
    second = now.second;
    hundredths = now.hundredths;
}

void SleepMilliseconds(uint32_t ms) { Os->Sleep(ms); }

bool TakeRunLock(const Str255& name) {
    OsHandle held = 0;  // kept open to the end of the process
    OsResult r = NamesAFile(name) ? Os->Lock(name, &held) : NoSuchName;
    // Returns before SetIoResult, so a lock held elsewhere leaves no new result pending.
    if (r.status == OsStatus::InUse) return false;
    SetIoResult(r);
    return true;
}

void ExitProgram(int32_t status) {
    // An unfinished console line is still in the buffer and would be lost without this.
    CloseText(Console);  // writes what the console holds; it stays open
    Os->Exit(status);
    __builtin_unreachable();
}

