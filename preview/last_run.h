// The most recent run of grimtok as its log tells it: the areas it found
// dead, the letters it made, the areas it removed, the flag, its warnings
// and errors.  The log is read by the texts the log and the reporter write
// (report/log.h, report/reports.h), so that its format stays written once.
#pragma once

#include <time.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "preview/output.h"
#include "shared/calendar.h"

namespace preview {

// A moment a log line gives: a separator its date, an entry its stamp.
struct LogMoment {
    CalendarDate date{};
    int32_t hour = 0, minute = 0, second = 0;
    bool timed = false;  // a stamp's; a separator has the date alone
};

struct LoggedEntry {
    enum Kind : uint8_t {
        Dead,     // area
        Letters,  // address, area; made: the letters were written
        Removed,  // area
        Flag,
        Message,  // number, warning, text: the message and what followed it
        Notice,   // text: the notice of a run redone from a recompiled store
        Other,    // text: a line of no kind the log writes
    } kind = Other;
    Text866 area;
    Text866 address;
    bool made = false;
    uint8_t number = 0;
    bool warning = false;
    Text866 text;
};

struct LoggedRun {
    bool found = false;  // the log holds a run
    LogMoment began;     // its first stamp, or its separator's date
    LogMoment last;      // its last stamp or date
    std::vector<LoggedEntry> entries;  // what it did, in order; the settings are left out

    // Whether it ended on an error: then its first error.
    const LoggedEntry* Error() const;
};

// The most recent run of a log (code page 866, lines ending in CR LF).  A
// run begins at its separator, or at its settings when it writes none (a
// run from the store whose log lies in the node's directory); an error
// ends a run, but for the notice that it is redone, whose separator and
// settings belong to the same run.  A run that stops before it writes
// either leaves only its message: it begins a run when it comes hours
// after the line before it.
LoggedRun LastRunOfLog(const std::string& log);

// The moment a log line gives, as the host's clock counts (local time).
time_t HostTime(const LogMoment& m);
// YYYY-MM-DD, and HH:MM:SS after it when the moment has a time.
std::string MomentText(const LogMoment& m);

// What --last-run shows: the run, one entry a line, under a line naming
// its moment and the log; nothing when it did nothing.  When no run has
// written to the log in the hour before `now`, a line says so first.
void WriteLastRun(std::ostream& out, const std::optional<LoggedRun>& run, const std::string& logShown, time_t now,
                  Encoding encoding);

}  // namespace preview
