// The survey of one echo area: whether its message base has been silent
// for longer than the area's day limit, and what is recorded for an area
// found dead.
#pragma once

#include <stdint.h>

#include "platform/short_str.h"
#include "report/report.h"
#include "tosser/source.h"

#include "shared/calendar.h"

// The day limit of an area named in a FOREVER list.
inline constexpr int32_t NeverDies = -1;

// The setting an area's day limit comes from.
enum class DayRule : uint8_t { AllDay, Day, Forever, KillNow };

// The day limit of an area: NeverDies for a FOREVER area, 0 for a KILLNOW
// area, else the days of its DAY rule (the last one when there are
// several), else ALLDAY.  Names are compared upper-cased (ASCII letters
// only), as the store holds them.
int32_t AreaDayLimit(const Str255& name, DayRule* rule = nullptr);

// The date of an area's base (path as written): the last-write date of its
// ".sqp" file, looked up without opening it.  False when there is none to
// judge by: no such plain file, or it cannot be looked at.
bool AreaBaseDate(const Str255& path, DayNumber& day);

// What the survey makes of an area on the day (Run.Today): no base to
// judge by; never to die (FOREVER); living until its last day (the date of
// its base plus its day limit); or dead, its last day not after today.
enum class Standing : uint8_t { NoBase, Forever, Living, Dead };
struct AreaJudgement {
    Standing standing;
    DayNumber baseDate;  // with a base
    int32_t limit;       // with a base
    DayRule rule;        // with a base
    DayNumber lastDay;   // living or dead
};
AreaJudgement JudgeArea(const Str255& name, const Str255& path);

// Surveys the area of one ECHOAREA statement: its name and path as
// written, where the statement was read, and the statement's text after
// the path, in which the subscriber list follows the options.
//
// The area's last day is the date of its base's ".sqp" file plus its day
// limit.  A living area brings Run.NextSurvey forward to its last day; an
// area whose base cannot be opened is passed over without a word.  An area
// found dead is logged, and unless grimtok.trp lists it already (same path
// and name), it is added there with its removal day and its subscribers
// are queued in grimtok.let as one group.  A faulty subscriber list
// (error 8) leaves no trace of the area; a list without an address to
// notify leaves the corpse and no group.  A failed write ends the run with
// error 30, the two files cut back to what they held before.
Outcome SurveyArea(const Str255& name, const Str255& path, const StatementSource& source, const Str255& rest);
