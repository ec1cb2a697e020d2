/*
 * Turns a call of LogEventText into a notice to the run's listener and an entry in the log. The
 * listener is told first, from an event that EventOf builds; then the log is opened, the entry
 * written by its kind, and the log closed again. The writing helpers share eventLog and neither
 * open nor check it, so they work only between the opening and the closing in LogEventText.
 */
#include "report/log.h"

#include "platform/cp866.h"
#include "platform/files.h"
#include "report/events.h"
#include "report/report.h"
#include "shared/run_settings.h"
#include "shared/run_state.h"

namespace {

// The log of the events: a text file of their own, not the one of the
// error reports.
TextFile eventLog;

// A text and its argument, ending the line.
template <unsigned N, unsigned M = 1>
void WriteLine(const ShortStr<N>& text, const ShortStr<M>& argument = ShortStr<1>{}) {
    WriteTextItem(eventLog, text);
    WriteTextItem(eventLog, argument);
    WriteLineEnd(eventLog);
}

template <unsigned N, unsigned M = 1>
void WriteSettingLine(const ShortStr<N>& label, const ShortStr<M>& value = ShortStr<1>{}) {
    WriteTextItem(eventLog, SettingIndent);
    WriteLine(label, value);
}

void WriteSeparator(const CalendarDate& today) {
    WriteLineEnd(eventLog);
    WriteTextItem(eventLog, SeparatorOpening);
    WriteTextItem(eventLog, TwoDigits(today.day));
    WriteTextChar(eventLog, '-');
    WriteTextItem(eventLog, TwoDigits(today.month));
    WriteTextChar(eventLog, '-');
    WriteTextItem(eventLog, today.year);
    WriteLine(SeparatorClosing);
}

void WriteSettings() {
    WriteLine(SettingsHeaderText, Settings.LogFile);
    WriteSettingLine("Path="_cp, Settings.Path);
    WriteSettingLine("AllDay="_cp, IntToDecimal(Settings.AllDay));
    if (Settings.MakePkt) {
        WriteSettingLine("MakePkt=true "_cp);
    } else {
        WriteSettingLine("MakePkt=false "_cp);
    }
    WriteSettingLine("WherePut="_cp, Settings.WherePut);
    // The bracket opened by the block's first line is closed here, so both branches end in " ]".
    // With a flag, its name stands between the label and the bracket: three pieces after the
    // indent, where WriteSettingLine takes two, hence the parts written singly.
    if (Settings.SetFlagGiven) {
        WriteTextItem(eventLog, SettingIndent);
        WriteTextItem(eventLog, "SetFlag="_cp);
        WriteTextItem(eventLog, Settings.SetFlag);
        WriteLine(" ]"_cp);
    } else {
        WriteSettingLine("Флаг не устанавливается ]"_cp);
    }
}

// The run's event of a log entry.
RunEvent EventOf(LogEventKind kind, const Str255& s1, const Str255& s2) {
    // The cast holds because each LogEventKind is defined from the RunEventKind of the same name.
    // The event only points at s1 and s2, so it is good no longer than the caller's strings: a
    // listener that needs a text later must copy it.
    RunEvent e{static_cast<RunEventKind>(kind)};
    switch (kind) {
        case LettersNeeded:
        case SubscribeRequested:
            e.text = &s1;
            e.area = &s2;
            break;
        case LettersCreated:
            e.text = &s1;
            break;
        case FlagCreated:
            e.file = &s1;
            break;
        case DeadAreaFound:
        case DeadAreaRemoved:
            e.area = &s1;
            break;
        default:
            break;
    }
    return e;
}

}  // namespace

Outcome LogEventText(LogEventKind kind, const Str255& s1, const Str255& s2) {
    TellListener(EventOf(kind, s1, s2));
    Run.LogStarted = true;
    // Drops a failure left pending by earlier work, which OpenLogForAppending could otherwise take
    // for its own.
    DiscardIoResult();
    AssignText(eventLog, Settings.LogFile, OsLinkRule::SameOwner);
    if (!OpenLogForAppending(eventLog)) return ReportError(Report::LogNotCreated);

    ClockReading clock = ReadClock();
    if (kind == RunSeparator) {
        WriteSeparator(clock.date);
    } else {
        WriteTextItem(eventLog, LogStamp(clock.date, clock.hour, clock.minute, clock.second));
        switch (kind) {
            case SettingsHeader:
                WriteSettings();
                break;
            case LettersNeeded:
                WriteTextItem(eventLog, LettersNeededText);
                WriteTextItem(eventLog, s1);
                WriteLine(LettersNeededMiddle, s2);
                break;
            case LettersCreated:
                WriteLine(LettersCreatedText, s1);
                break;
            // The flag file's name, s1, goes to the listener alone; the log line does not show it.
            case FlagCreated:
                WriteLine(FlagCreatedText);
                break;
            case DeadAreaFound:
                WriteLine(DeadAreaFoundText, s1);
                break;
            case DeadAreaRemoved:
                WriteLine(DeadAreaRemovedText, s1);
                break;
            // Here the area, s2, comes before the address, s1, the reverse of the LettersNeeded
            // line.
            case SubscribeRequested:
                WriteTextItem(eventLog, "    Создан запрос на подписку на эху "_cp);
                WriteTextItem(eventLog, s2);
                WriteLine(" для "_cp, s1);
                break;
            default:
                break;
        }
    }
    CloseText(eventLog);
    return Outcome::GoOn;
}
