// The run log: one opening per event, appended to.
#pragma once

#include <stdint.h>

#include "platform/short_str.h"

enum LogEventKind : uint8_t {
    RunSeparator = 1,
    SettingsHeader = 2,
    LettersNeeded = 3,
    LettersCreated = 4,
    FlagCreated = 5,
    DeadAreaFound = 6,
    DeadAreaRemoved = 7,
};

void LogEventText(LogEventKind kind, const Str255& s1, const Str255& s2);

template <unsigned N = 1, unsigned M = 1>
inline void LogEvent(LogEventKind kind, const ShortStr<N>& s1 = ShortStr<1>{}, const ShortStr<M>& s2 = ShortStr<1>{}) {
    Str255 a, b;
    AssignString(a, s1);
    AssignString(b, s2);
    LogEventText(kind, a, b);
}
