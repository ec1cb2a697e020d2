// The error reporter: the message table, the console and log lines, the
// closing of what the failing step had open, the recompile-and-rerun and
// the erasure of the compiled store.
#include "report/report.h"

#include "config/settings.h"
#include "config/store.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "shared/run_state.h"

namespace {

struct TextRef {
    const uint8_t* bytes;
    uint8_t len;
};

template <unsigned N>
constexpr TextRef Ref(const ShortStr<N>& s) {
    return {s.ch, s.len};
}

// Messages by code; 7 has none.  Some words hold Latin look-alike letters
// (the C of 12 to 14, the O of 28) and 30 lacks a letter: they are written
// so in every log this program has ever made.
constexpr TextRef Messages[42] = {
    {nullptr, 0},
    Ref("Неизвестная инструкция в файле grimtok.cfg, в строке "_cp),
    Ref("Не найден файл grimtok.cfg"_cp),
    Ref("Неверный тип в файле grimtok.cfg, в строке "_cp),
    Ref("Файл ventrix.cfg отсутствует или к нему указан неверный путь!"_cp),
    Ref("Ошибка в ventrix.cfg при подключении файла "_cp),
    Ref("Ошибка при анализе описания эхо-конференции "_cp),
    {nullptr, 0},
    Ref("Ошибка анализа описания подписчиков эхи "_cp),
    Ref("Слишком длинное имя эхи "_cp),
    Ref("Слишком длинное имя файла эхи "_cp),
    Ref("Слишком длинный путь к процессору Ventrix в файле grimtok.cfg. Строка "_cp),
    Ref("Cлишком большое значение параметра AllDay в файле grimtok.cfg. Строка "_cp),
    Ref("Cлишком большое значение параметра Howmany в файле grimtok.cfg. Строка "_cp),
    Ref("Cлишком большое значение параметра Day в файле grimtok.cfg. Строка "_cp),
    Ref("Слишком длинное имя эхи параметра Day в файле grimtok.cfg. Строка "_cp),
    Ref("Слишком длинное имя эхи в файле grimtok.cfg. Строка "_cp),
    Ref("Слишком длинное имя лог-файла в grimtok.cfg. Строка "_cp),
    Ref("Не указан в grimtok.cfg маршрут для писем (параметр WherePut)."_cp),
    Ref("Слишком длинное имя файла-флага в grimtok.cfg. Строка "_cp),
    Ref("Некорректное значение ключевого слова Address в ventrix.cfg."_cp),
    Ref("Не установлено значение ключевого слова Address в ventrix.cfg."_cp),
    Ref("Слишком длинное имя Include-файла в ventrix.cfg."_cp),
    Ref("Include без имени файла в ventrix.cfg."_cp),
    Ref("Некорректный адрес  в описании Link в файле "_cp),
    Ref("Слишком длинная строка в описании Link в файле "_cp),
    Ref("Слишком длинный пароль в описании линка в файле "_cp),
    Ref("Слишком длинное имя линка в файле "_cp),
    Ref("Oшибка анализа ехи "_cp),
    Ref("Невозможно создать флаг. Ошибка в grimtok.cfg строка "_cp),
    Ref("Ошибка работы с диком!"_cp),
    Ref("Не найден подключаемый файл "_cp),
    Ref("Не удается создать флаг."_cp),
    Ref("Ошибка создания лог-файла "_cp),
    Ref("Уже создано слишком много писем, дальнейшее их создание будет только после их отправки!"_cp),
    Ref("Не существует указанного параметром WherePut маршрута. Ошибка в grimtok.cfg."_cp),
    Ref("Слишком длинный маршрут устанавливаемый WherePut. Ошибка в grimtok.cfg строка "_cp),
    Ref("Не установлено ключевое слово Path в grimtok.cfg."_cp),
    Ref("Отсутствует подключаемый в grimtok.cfg файл "_cp),
    Ref("Вместо служебного файла программы найдена ссылка "_cp),
    Ref("Запись отброшена: файл не входит в конфигурацию Ventrix "_cp),
    Ref("Не удается стереть файл базы сообщений "_cp),
};
constexpr uint8_t MessageCount = sizeof Messages / sizeof Messages[0];

bool IsLineNumberCode(uint8_t code) {
    switch (code) {
        case 1: case 3: case 11: case 12: case 13: case 14: case 15:
        case 16: case 17: case 19: case 29: case 36:
            return true;
        default:
            return false;
    }
}

bool IsTosserStatementCode(uint8_t code) {
    switch (code) {
        case 6: case 9: case 10: case 24: case 25: case 26: case 27: case 28:
            return true;
        default:
            return false;
    }
}

// Errors met while reading grimtok.cfg, and the disk error.
bool ClosesOwnConfig(uint8_t code) {
    return code == 1 || code == 3 || (code >= 11 && code <= 19) || code == 29 || code == 30 ||
           (code >= 35 && code <= 38);
}

bool AllowsRetry(uint8_t code) {
    return (code >= 1 && code <= 5) || (code >= 11 && code <= 19) || code == 29 || code == 31 ||
           code == 32 || code == 33 || code == 35 || code == 38;
}

// The log of the reports: a text file of their own, not the one of the run
// log's events.
TextFile reportLog;

void WriteRef(TextFile& t, TextRef r) { WriteTextBytes(t, r.bytes, r.len); }

// The name of the configuration file that holds a statement: 1 is
// ventrix.cfg itself, k + 1 the k-th include file recorded after the DAY
// rules in days.cre.
Str255 FilePhrase(uint8_t code, int32_t fileNumber) {
    Str255 extra;
    extra.len = 0;
    bool bare = code >= 24 && code <= 27;
    if (!bare) AssignString(extra, ", описанной в файле "_cp);
    if (fileNumber == 1) {
        ConcatString(extra, PathInDirectory(Settings.Path, "ventrix.cfg"_cp));
    } else if (fileNumber >= 2) {
        Str255 name = StoredTosserInclude(fileNumber - 1);
        // A failed read must not keep the report itself off the console.
        if (TakeIoResult() != 0) name.len = 0;
        ConcatString(extra, name);
    } else {
        extra.len = 0;
    }
    return extra;
}

void CloseTextQuietly(TextFile& t) {
    CloseText(t);
    DiscardIoResult();
}

// Opens the log for a report that goes there: not with the text "!", and
// only while error logging is on.  A log that can neither be appended to
// nor created turns the report into error 33 with the text "!", and error
// logging stops.  Gives whether the report goes to the log.
bool OpenReportLog(uint8_t& code, Str255& text) {
    if (SameString(text, "!"_cp) || !Run.ErrorsToLog) return false;
    AssignText(reportLog, Settings.LogFile, OsLinkRule::SameOwner);
    if (OpenLogForAppending(reportLog)) return true;
    code = 33;
    AssignString(text, "!"_cp);
    Run.ErrorsToLog = false;
    return false;
}

// What the failing step had open: the store files and grimtok.cfg after an
// error of reading grimtok.cfg or the disk error, the store files after a
// missing ventrix.cfg, the store files and ventrix.cfg after the errors of
// its ADDRESS and the disk error.
void CloseWhatTheStepHadOpen(uint8_t code, int32_t number) {
    if (number != 0 && ClosesOwnConfig(code)) {
        CloseStoreFiles();
        CloseTextQuietly(OwnConfigText);
    }
    if (number != 0 && code == 4) CloseStoreFiles();
    if (code == 20 || code == 21 || code == 30) {
        CloseStoreFiles();
        CloseTextQuietly(TosserConfigText);
    }
}

// The notice of the rerun, on the console and, with the report, in the
// log, which is closed then.  A notice that cannot be written ends the run
// at once, with "Ошибка работы с диском!".
Outcome AskForRerun(bool toLog) {
    DiscardIoResult();
    if (toLog) {
        WriteTextItem(reportLog, " Попытка перекомпиляции файлов!"_cp);
        WriteLineEnd(reportLog);
        CloseText(reportLog);  // the notice reaches the disk here
    }
    WriteTextItem(Console, " Попытка перекомпиляции файлов!"_cp);
    WriteLineEnd(Console);
    if (TakeIoResult() != 0) {
        CloseStoreFiles();
        CloseTextQuietly(TosserConfigText);
        CloseTextQuietly(OwnConfigText);
        CloseTextQuietly(WorkText);
        WriteTextItem(Console, "Ошибка работы с диском!"_cp);
        WriteLineEnd(Console);
        return Outcome::EndRun;
    }
    CloseStoreFiles();
    return Outcome::RetryRun;
}

}  // namespace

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
    return ReportError(39, 1, name);
}

Outcome ReportOnIoError() {
    if (TakeIoResult() != 0) return ReportError(30, 1, ""_cp);
    return Outcome::GoOn;
}

bool IsWarningCode(uint8_t code) { return code == 8 || (code >= 22 && code <= 27); }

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

Outcome ReportErrorText(uint8_t code, int32_t number, const Str255& givenText) {
    Str255 text = givenText;
    DiscardIoResult();
    bool toLog = OpenReportLog(code, text);
    ClockReading clock = ReadClock();

    // The line number, or the text, follows the message; the name of the
    // file that holds a faulty statement goes on a line of its own.
    Str255 tail = text;
    if (IsLineNumberCode(code)) AssignString(tail, IntToDecimal(number));
    Str255 extra;
    extra.len = 0;
    if (IsTosserStatementCode(code)) extra = FilePhrase(code, number);
    TextRef message = code < MessageCount ? Messages[code] : TextRef{nullptr, 0};
    WriteRef(Console, message);
    WriteTextItem(Console, tail);
    WriteLineEnd(Console);
    if (extra.len != 0) {
        WriteTextItem(Console, extra);
        WriteLineEnd(Console);
    }
    if (toLog) {
        WriteTextItem(reportLog, LogStamp(clock.date, clock.hour, clock.minute, clock.second));
        WriteRef(reportLog, message);
        WriteTextItem(reportLog, tail);
        WriteTextItem(reportLog, extra);
        WriteLineEnd(reportLog);
    }

    CloseWhatTheStepHadOpen(code, number);
    // A report that lets the run go on (a warning, or number 0) never
    // starts a rerun: the rerun belongs to a run that ends.
    bool ends = number != 0 && !IsWarningCode(code);
    if (ends && Run.RunFromStore && AllowsRetry(code)) return AskForRerun(toLog);
    if (toLog) {
        CloseText(reportLog);
        DiscardIoResult();
    }
    return ends ? Outcome::EndRun : Outcome::GoOn;
}
