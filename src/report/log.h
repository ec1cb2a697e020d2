// The run log: a text file that is only ever appended to, opened and
// closed once per event.  Every entry but the run separator begins with
// the stamp "05-03-2001 09:07:02 ".
#pragma once

#include <stdint.h>

#include "platform/cp866.h"
#include "platform/short_str.h"
#include "report/report.h"

enum LogEventKind : uint8_t {
    RunSeparator = 1,     // an empty line and the date between asterisks
    SettingsHeader = 2,   // the settings in force
    LettersNeeded = 3,    // s1 the address, s2 the dead area
    LettersCreated = 4,   // s1 the address
    FlagCreated = 5,
    DeadAreaFound = 6,    // s1 the area
    DeadAreaRemoved = 7,  // s1 the area
};

// The entries of a flag made and of a dead area found (then its name),
// after the stamp.
inline constexpr const auto& FlagCreatedText = "    Создан флаг."_cp;
inline constexpr const auto& DeadAreaFoundText = "    Обнаружена мертвая эха "_cp;

// Appends the entry of one event to the log named by Settings.LogFile,
// creating the log when it is missing, and sets Run.LogStarted.  When the
// log can neither be appended to nor created, error 33 ends the run.
Outcome LogEventText(LogEventKind kind, const Str255& s1, const Str255& s2);

template <unsigned N = 1, unsigned M = 1>
[[nodiscard]] inline Outcome LogEvent(LogEventKind kind, const ShortStr<N>& s1 = ShortStr<1>{}, const ShortStr<M>& s2 = ShortStr<1>{}) {
    Str255 a, b;
    AssignString(a, s1);
    AssignString(b, s2);
    return LogEventText(kind, a, b);
}
