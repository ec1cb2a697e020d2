// Numbered error reports with their fixed messages, and the stamp of the
// run log.
#pragma once

#include "platform/short_str.h"

// Reports error `code`.  number is a grimtok.cfg line number, the number of
// the configuration file that holds a statement, or 1 (fatal) / 0 (report
// and go on), by code.  The text "!" keeps the report out of the log.
// Returns only for a warning or number 0; otherwise the run ends here with
// exit status 0 after the compiled store is erased (and after one
// recompile-and-rerun when the settings came from the store).
void ReportErrorText(uint8_t code, int32_t number, const Str255& text);

template <unsigned N>
inline void ReportError(uint8_t code, int32_t number, const ShortStr<N>& text) {
    Str255 t;
    AssignString(t, text);
    ReportErrorText(code, number, t);
}

// A failure left pending ends the run as the disk error (30), the check
// made after every file operation whose failure matters.
void ReportOnIoError();

// The decimal text of n with a 0 in front when it has one character.
ShortStr<11> TwoDigits(int32_t n);

// "05-03-2001 09:07:02 ": today's date (after ComputeToday) and the time
// of day given.
ShortStr<32> LogStamp(int32_t hour, int32_t minute, int32_t second);

// Whether the error number `code` lets the run go on.
bool IsWarningCode(uint8_t code);
