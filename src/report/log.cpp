#include "report/log.h"

#include "config/settings.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "report/report.h"
#include "run/run.h"
#include "run/run_state.h"

namespace {

// The log of the events: a text file of their own, not the one of the
// error reports.
TextFile EventLog;

// Continuation lines of the settings block start under the first value:
// the width of the stamp and "[ ".
constexpr auto& SettingIndent = "                      "_cp;
static_assert(SettingIndent.len == 22);

// A text and its argument, ending the line.
template <unsigned N, unsigned M = 1>
void WriteLine(const ShortStr<N>& text, const ShortStr<M>& argument = ShortStr<1>{}) {
    WriteTextItem(EventLog, text);
    WriteTextItem(EventLog, argument);
    WriteLineEnd(EventLog);
}

template <unsigned N, unsigned M = 1>
void WriteSettingLine(const ShortStr<N>& label, const ShortStr<M>& value = ShortStr<1>{}) {
    WriteTextItem(EventLog, SettingIndent);
    WriteLine(label, value);
}

void WriteSeparator() {
    WriteLineEnd(EventLog);
    WriteTextItem(EventLog, "****************************** "_cp);
    WriteTextItem(EventLog, TwoDigits(Run.TodayDate.day));
    WriteTextChar(EventLog, '-');
    WriteTextItem(EventLog, TwoDigits(Run.TodayDate.month));
    WriteTextChar(EventLog, '-');
    WriteTextItem(EventLog, Run.TodayDate.year);
    WriteLine(" ********************************"_cp);
}

void WriteSettings() {
    WriteLine("[ LogFile="_cp, Settings.LogFile);
    WriteSettingLine("Path="_cp, Settings.Path);
    WriteSettingLine("AllDay="_cp, IntToDecimal(Settings.AllDay));
    if (Settings.MakePkt) {
        WriteSettingLine("MakePkt=true "_cp);
    } else {
        WriteSettingLine("MakePkt=false "_cp);
    }
    WriteSettingLine("WherePut="_cp, Settings.WherePut);
    if (Settings.SetFlagGiven) {
        WriteTextItem(EventLog, SettingIndent);
        WriteTextItem(EventLog, "SetFlag="_cp);
        WriteTextItem(EventLog, Settings.SetFlag);
        WriteLine(" ]"_cp);
    } else {
        WriteSettingLine("Флаг не устанавливается ]"_cp);
    }
}

}  // namespace

void LogEventText(LogEventKind kind, const Str255& s1, const Str255& s2) {
    Run.LogStarted = true;
    DiscardIoResult();
    AssignText(EventLog, Settings.LogFile);
    AppendText(EventLog);
    if (TakeIoResult() != 0) {
        CreateText(EventLog);
        if (TakeIoResult() != 0) {
            ReportError(33, 1, ShortStr<1>{});
            return;
        }
    }

    int32_t hour, minute, second, hundredths;
    LocalTimeOfDay(hour, minute, second, hundredths);
    ComputeToday();

    if (kind == RunSeparator) {
        WriteSeparator();
    } else {
        WriteTextItem(EventLog, LogStamp(hour, minute, second));
        switch (kind) {
            case SettingsHeader:
                WriteSettings();
                break;
            case LettersNeeded:
                // The H of the first word and the a ending the third are
                // Latin letters: every log of this program has them so.
                WriteTextItem(EventLog, "    Hеобходимо создать письмa: "_cp);
                WriteTextItem(EventLog, s1);
                WriteLine(" в связи со смертью "_cp, s2);
                break;
            case LettersCreated:
                WriteLine("    Созданы письма для "_cp, s1);
                break;
            case FlagCreated:
                WriteLine("    Создан флаг."_cp);
                break;
            case DeadAreaFound:
                WriteLine("    Обнаружена мертвая эха "_cp, s1);
                break;
            case DeadAreaRemoved:
                WriteLine("    Удалена мертвая эха "_cp, s1);
                break;
            default:
                break;
        }
    }
    CloseText(EventLog);
}
