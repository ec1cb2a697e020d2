// Numbered error reports with their fixed messages, and the stamp of the
// run log.
//
// A report shows its message and logs it; it never ends the run itself.
// It gives an Outcome that the caller passes up unchanged until the run,
// which alone decides how the run ends: a warning lets the caller go on, a
// fatal report ends the run (after the run has been redone once from a
// recompiled store, when the settings came from the store and the error
// allows it).
#pragma once

#include "platform/files.h"
#include "platform/short_str.h"
#include "report/reports.h"
#include "shared/calendar.h"

// What a step leaves the run to do.
enum class [[nodiscard]] Outcome : uint8_t {
    GoOn,      // nothing ended the run
    EndRun,    // a fatal report: the run ends and its store is erased
    RetryRun,  // a fatal report after which the run is first redone once from
               // a recompiled store; its notice has been shown
};

// Whether a step ended the run; its outcome then goes up to the run as it is.
constexpr bool Ends(Outcome o) { return o != Outcome::GoOn; }

// Reports r, by what its kind says (report/reports.h): it shows the
// message with its text after it on the console and writes it to the log
// (unless the text is "!", or error logging is off).  A warning lets the
// run go on; an error ends it, and when the settings came from the store
// and the error allows it, the report first shows and logs the notice
// " Попытка перекомпиляции файлов!" and asks for the run to be redone once
// from a recompiled store (a notice that cannot be written ends the run at
// once, with "Ошибка работы с диском!").  A report only shows and logs:
// the step that fails closes what it had open, and the run closes the
// store.
Outcome ReportText(Report r, const Str255& text);
// The same for a fault of a grimtok.cfg line, shown by its number.
Outcome ReportAtLineText(Report r, int32_t line, const Str255& text);
// The same for a faulty statement of the configuration file `file`, which
// is named after the message.
Outcome ReportInStatementText(Report r, const Str255& file, const Str255& text);

template <unsigned N = 1>
[[nodiscard]] inline Outcome ReportError(Report r, const ShortStr<N>& text = ShortStr<1>{}) {
    Str255 t;
    AssignString(t, text);
    return ReportText(r, t);
}
template <unsigned N = 1>
[[nodiscard]] inline Outcome ReportAtLine(Report r, int32_t line, const ShortStr<N>& text = ShortStr<1>{}) {
    Str255 t;
    AssignString(t, text);
    return ReportAtLineText(r, line, t);
}
template <unsigned N = 1>
[[nodiscard]] inline Outcome ReportInStatement(Report r, const Str255& file, const ShortStr<N>& text = ShortStr<1>{}) {
    Str255 t;
    AssignString(t, text);
    return ReportInStatementText(r, file, t);
}

// Opens the run log bound to `log` for appending, creating it when it is
// not there; false when neither can be done (nothing is pending then).  A
// log that is there but cannot be appended to now keeps its lines.  The log
// is bound with OsLinkRule::SameOwner: its name is the operator's, and a
// link there is followed only when it and its file have one owner.
bool OpenLogForAppending(TextFile& log);

// A symbolic link in the place of one of the program's own files (its
// store, lists, journal and lock): message 39 with the name, which ends the
// run.  The system never opens those files through a link, so nothing
// behind it has been touched.  GoOn when the name is no link.
Outcome RefuseLinkInPlaceOf(const Str255& name);
template <unsigned N>
[[nodiscard]] inline Outcome RefuseLinkInPlace(const ShortStr<N>& name) {
    Str255 n;
    AssignString(n, name);
    return RefuseLinkInPlaceOf(n);
}

// A failure left pending is the disk error, which ends the run: the check
// made after every file operation whose failure matters.
Outcome ReportOnIoError();

// The decimal text of n with a 0 in front when it has one character.
ShortStr<11> TwoDigits(int32_t n);

// The local time of day and then today's date, as a report or a log entry
// stamps them.  Reading the clock changes nothing of the run's own day.
struct ClockReading {
    CalendarDate date;
    int32_t hour, minute, second;
};
ClockReading ReadClock();

// "05-03-2001 09:07:02 ": a date and a time of day.
ShortStr<32> LogStamp(const CalendarDate& date, int32_t hour, int32_t minute, int32_t second);

