// The error reporter: the console and log lines of a report, and the
// notice of a rerun.
#include "report/report.h"

#include "platform/cp866.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "report/events.h"
#include "shared/run_settings.h"
#include "shared/run_state.h"

namespace {

// The log of the reports: a text file of their own, not the one of the run
// log's events.
TextFile reportLog;

void WriteMessage(TextFile& t, const ReportKind& kind) { WriteTextBytes(t, kind.message, kind.messageLength); }

// Opens the log for a report that goes there: not with the text "!", and
// only while error logging is on.  A log that can neither be appended to
// nor created turns the report into message 33 with the text "!", and
// error logging stops.  Gives whether the report goes to the log.
bool OpenReportLog(const ReportKind*& kind, Str255& text) {
    if (SameString(text, "!"_cp) || !Run.ErrorsToLog) return false;
    AssignText(reportLog, Settings.LogFile, OsLinkRule::SameOwner);
    if (OpenLogForAppending(reportLog)) return true;
    kind = &KindOf(Report::LogNotCreated);
    AssignString(text, "!"_cp);
    Run.ErrorsToLog = false;
    return false;
}

// The notice of the rerun, on the console and, with the report, in the
// log, which is closed then.  A notice that cannot be written ends the run
// at once, with "Ошибка работы с диском!".
Outcome AskForRerun(bool toLog) {
    DiscardIoResult();
    if (toLog) {
        WriteTextBytes(reportLog, RerunNotice.text, RerunNotice.length);
        WriteLineEnd(reportLog);
        CloseText(reportLog);  // the notice reaches the disk here
    }
    WriteTextBytes(Console, RerunNotice.text, RerunNotice.length);
    WriteLineEnd(Console);
    if (TakeIoResult() != 0) {
        WriteTextBytes(Console, RerunNoticeFailed.text, RerunNoticeFailed.length);
        WriteLineEnd(Console);
        return Outcome::EndRun;
    }
    return Outcome::RetryRun;
}

// Shows and logs a report of `kind`: its message, then the line number or
// the text; the file of a faulty statement follows, on a line of its own
// on the console.
Outcome Reported(const ReportKind& given, int32_t line, const Str255& file, const Str255& givenText) {
    const ReportKind* kind = &given;
    Str255 text = givenText;
    DiscardIoResult();
    bool toLog = OpenReportLog(kind, text);
    ClockReading clock = ReadClock();

    Str255 tail = text;
    if (kind->argument == ReportArgument::OwnConfigLine) AssignString(tail, IntToDecimal(line));
    Str255 extra;
    extra.len = 0;
    if (kind->argument == ReportArgument::Statement) AssignString(extra, ", описанной в файле "_cp);
    if (kind->argument == ReportArgument::Statement || kind->argument == ReportArgument::StatementBare) {
        ConcatString(extra, file);
    }
    WriteMessage(Console, *kind);
    WriteTextItem(Console, tail);
    WriteLineEnd(Console);
    if (extra.len != 0) {
        WriteTextItem(Console, extra);
        WriteLineEnd(Console);
    }
    if (toLog) {
        WriteTextItem(reportLog, LogStamp(clock.date, clock.hour, clock.minute, clock.second));
        WriteMessage(reportLog, *kind);
        WriteTextItem(reportLog, tail);
        WriteTextItem(reportLog, extra);
        WriteLineEnd(reportLog);
    }

    // Whether the run ends is the report's own kind's to say, also when it
    // was shown as message 33 for a log that could not be opened; whether
    // it is redone, the kind shown.
    const bool ends = !given.warning;
    RunEvent shown{RunEventKind::MessageShown};
    shown.report = kind->number;
    shown.warning = given.warning;
    Outcome outcome = ends ? Outcome::EndRun : Outcome::GoOn;
    if (ends && Run.RunFromStore && kind->retries) {
        outcome = AskForRerun(toLog);
    } else if (toLog) {
        CloseText(reportLog);
        DiscardIoResult();
    }
    TellRun(shown);
    return outcome;
}

}  // namespace

Outcome ReportText(Report r, const Str255& text) { return Reported(KindOf(r), 0, Str255{}, text); }

Outcome ReportAtLineText(Report r, int32_t line, const Str255& text) { return Reported(KindOf(r), line, Str255{}, text); }

Outcome ReportInStatementText(Report r, const Str255& file, const Str255& text) {
    return Reported(KindOf(r), 0, file, text);
}

bool OpenLogForAppending(TextFile& log) {
    AppendText(log);
    if (TakeIoResult() == 0) return true;
    // Only a log that is not there is created: one that is there but
    // cannot be appended to now keeps its lines.
    if (FindEntry(log.name, AnyAttribute)) return false;
    CreateText(log);
    return TakeIoResult() == 0;
}

Outcome RefuseLinkInPlaceOf(const Str255& name) {
    if (!IsLinkEntry(name)) return Outcome::GoOn;
    return ReportError(Report::LinkInPlaceOfOwnFile, name);
}

Outcome ReportOnIoError() {
    if (TakeIoResult() != 0) return ReportError(Report::DiskError);
    return Outcome::GoOn;
}

ShortStr<11> TwoDigits(int32_t n) {
    ShortStr<11> s = IntToDecimal(n);
    if (s.len == 1) {
        s.ch[1] = s.ch[0];
        s.ch[0] = '0';
        s.len = 2;
    }
    return s;
}

ShortStr<32> LogStamp(const CalendarDate& date, int32_t hour, int32_t minute, int32_t second) {
    ShortStr<32> s;
    s.len = 0;
    ConcatString(s, TwoDigits(date.day));
    ConcatChar(s, '-');
    ConcatString(s, TwoDigits(date.month));
    ConcatChar(s, '-');
    ConcatString(s, IntToDecimal(date.year));
    ConcatChar(s, ' ');
    ConcatString(s, TwoDigits(hour));
    ConcatChar(s, ':');
    ConcatString(s, TwoDigits(minute));
    ConcatChar(s, ':');
    ConcatString(s, TwoDigits(second));
    ConcatChar(s, ' ');
    return s;
}

ClockReading ReadClock() {
    ClockReading r;
    int32_t hundredths, dayOfWeek;
    LocalTimeOfDay(r.hour, r.minute, r.second, hundredths);
    LocalDate(r.date.year, r.date.month, r.date.day, dayOfWeek);
    return r;
}
