// The grimtok.cfg compiler.
#include "config/compile.h"

#include "config/scan.h"
#include "config/settings.h"
#include "config/store.h"
#include "platform/cp866.h"
#include "platform/paths.h"
#include "platform/files.h"
#include "report/log.h"
#include "report/report.h"
#include "run/run_state.h"

namespace {

// The statements of grimtok.cfg, by the position of their first letter in
// OwnLetters.
enum OwnStatement : uint8_t {
    PathStatement = 1,
    AllDayStatement = 2,
    DayStatement = 3,
    KillNowStatement = 4,
    ForeverStatement = 5,
    HowManyStatement = 6,
    MakePktStatement = 7,
    LogFileStatement = 8,
    WherePutStatement = 9,
    SetFlagStatement = 10,
};

constexpr auto& OwnLetters = "PADKFHMLWS"_cp;

// Every keyword but MAKEPKT must be followed by a blank; of MAKEPKT only
// the six letters after the M count, so MAKEPKTS will do.
constexpr StatementTail OwnTails[] = {
    MakeTail("ATH "_cp, 4),    MakeTail("LLDAY "_cp, 6),  MakeTail("AY "_cp, 3),
    MakeTail("ILLNOW "_cp, 7), MakeTail("OREVER "_cp, 7), MakeTail("OWMANY "_cp, 7),
    MakeTail("AKEPKT"_cp, 6),  MakeTail("OGFILE "_cp, 7), MakeTail("HEREPUT "_cp, 8),
    MakeTail("ETFLAG "_cp, 7),
};
static_assert(sizeof OwnTails / sizeof OwnTails[0] == OwnLetters.len);

// The longest values.  A number has at most eight characters; the
// directories leave room for "\" and a file name of 11 or 12 characters.
constexpr uint8_t NumberLimit = 8;
constexpr uint8_t PathLimit = 244;
constexpr uint8_t WherePutLimit = 243;
constexpr uint8_t NameLimit = 255;

constexpr auto& NoText = ""_cp;
// Keeps a report out of the log.
constexpr auto& ConsoleOnly = "!"_cp;

template <unsigned N>
void ReportAtLine(uint8_t code, const StatementReader& r, const ShortStr<N>& text) {
    ReportError(code, r.lineNumber, text);
}

void ReportAtLine(uint8_t code, const StatementReader& r) { ReportAtLine(code, r, NoText); }

// The next value of the statement; a word longer than limit is error
// tooLong.
Str255 TakeValue(Str255& line, uint8_t limit, const StatementReader& r, uint8_t tooLong) {
    Str255 word = NextWord(line, limit, OwnConfig);
    if (IsWordTooLong(word)) ReportAtLine(tooLong, r);
    return word;
}

// A number of days; a value without leading digits is error 3.
int32_t TakeDays(Str255& line, const StatementReader& r, uint8_t tooLong, int32_t days) {
    Str255 word = TakeValue(line, NumberLimit, r, tooLong);
    int32_t status;
    ParseLeadingNumber(word, days, status);
    if (status != 0) ReportAtLine(3, r);
    return days;
}

void CompileDayRule(Str255& line, const StatementReader& r) {
    int32_t days = TakeDays(line, r, 14, 0);
    Str255 area = TakeValue(line, NameLimit, r, 15);
    if (area.len == 0) ReportAtLine(3, r);
    WriteNameDaysRecord(DaysStore, RecordCount(DaysStore), UpperCaseAscii(area), days);
}

void CompileAreaList(Str255& line, const StatementReader& r, AreaListKind kind) {
    Str255 name = UpperCaseAscii(TakeValue(line, NameLimit, r, 16));
    if (name.len == 0) ReportAtLine(3, r);
    LoadAreaListFile(name, kind);
}

// A log named by LOGFILE takes the reports from here on, and the run's
// separator if no log has one yet.  Blanks alone after the keyword name no
// log and change nothing.
bool CompileLogFile(Str255& line, const StatementReader& r) {
    Str255 name = NextWord(line, NameLimit, OwnConfig);
    if (IsWordTooLong(name)) ReportAtLine(17, r, ConsoleOnly);
    if (name.len == 0) return false;
    Settings.LogFile = name;
    Run.ErrorsToLog = true;
    if (!Run.LogStarted) LogEvent(RunSeparator);
    return true;
}

// The letter directory must take a new file.
void CompileWherePut(Str255& line, const StatementReader& r) {
    Settings.WherePut = TakeValue(line, WherePutLimit, r, 36);
    AssignText(WorkText, PathInDirectory(Settings.WherePut, "grimtok.tmp"_cp));
    CreateText(WorkText);
    if (TakeIoResult() != 0) ReportError(35, 1, NoText);
    CloseText(WorkText);
    EraseFile(WorkText);
}

// The flag file must be openable or creatable; an existing one is erased,
// as is the one just made: a run creates it anew when it made letters.
void CompileSetFlag(Str255& line, const StatementReader& r) {
    Settings.SetFlag = TakeValue(line, NameLimit, r, 19);
    ReportOnIoError();
    AssignText(WorkText, Settings.SetFlag);
    OpenTextRead(WorkText);
    if (TakeIoResult() != 0) {
        CreateText(WorkText);
        if (TakeIoResult() != 0) ReportAtLine(29, r);
    }
    CloseText(WorkText);
    EraseFile(WorkText);
    Settings.SetFlagGiven = true;
}

// Handles one statement; true when it was a LOGFILE that took effect.
bool CompileStatement(uint8_t kind, Str255& line, const StatementReader& r) {
    switch (kind) {
        case PathStatement:
            Settings.Path = TakeValue(line, PathLimit, r, 11);
            break;
        case AllDayStatement:
            Settings.AllDay = TakeDays(line, r, 12, Settings.AllDay);
            if (Settings.AllDay == 0) ReportAtLine(3, r);
            break;
        case DayStatement:
            CompileDayRule(line, r);
            break;
        case KillNowStatement:
            CompileAreaList(line, r, KillNowList);
            break;
        case ForeverStatement:
            CompileAreaList(line, r, ForeverList);
            break;
        case HowManyStatement:
            Settings.HowMany = TakeDays(line, r, 13, Settings.HowMany);
            break;
        case MakePktStatement:
            Settings.MakePkt = true;
            break;
        case LogFileStatement:
            return CompileLogFile(line, r);
        case WherePutStatement:
            CompileWherePut(line, r);
            break;
        case SetFlagStatement:
            CompileSetFlag(line, r);
            break;
        default:
            break;
    }
    return false;
}

// The settings records of ever.cre: the log, the echo processor's
// directory, the letter directory and the flag file.
void WriteSettingsRecords() {
    WriteStringRecord(EverStore, EverLogFile, Settings.LogFile);
    WriteStringRecord(EverStore, EverPath, Settings.Path);
    WriteStringRecord(EverStore, EverWherePut, Settings.WherePut);
}

// The first area name of a list file line, upper-cased: the text before
// the first blank (a tab belongs to the name).
Str255 AreaNameOf(uint8_t first, const Str255& rest) {
    Str255 name;
    name.len = 0;
    ConcatChar(name, first);
    ConcatString(name, rest);
    unsigned blank = FindChar(' ', name);
    if (blank != 0) name.len = static_cast<uint8_t>(blank - 1);
    return UpperCaseAscii(name);
}

}  // namespace

void LoadAreaListFile(const Str255& name, AreaListKind kind) {
    AssignText(WorkText, name);
    OpenTextRead(WorkText);
    if (TakeIoResult() != 0) {
        WriteNameDaysRecord(IncludeStore, RecordCount(IncludeStore), name, MissingListFileTime);
        ReportError(38, 1, name);
    }
    int32_t fileTime = 0;
    FileModifiedTime(WorkText, fileTime);
    WriteNameDaysRecord(IncludeStore, RecordCount(IncludeStore), name, fileTime);

    RecordFile& areas = kind == KillNowList ? KillStore : EverStore;
    uint32_t next = RecordCount(areas);
    // Lines are taken like the statements of grimtok.cfg, with a carried
    // remainder of this reading's own (grimtok.cfg's statement in hand keeps
    // its own).  So a file whose lines end in a line feed alone gives the
    // names of its CR LF twin: a name that a read of 255 characters cuts
    // goes on in the file, and a remainder ending at a line feed does not
    // make the reader skip to the next carriage return, past every line
    // that follows.  An empty carried remainder leaves the file at the start
    // of a line, where blanks and empty lines are passed over.
    CarriedLine carry{};
    while ((carry.pos != 0 && carry.text.len != 0) || !SeekTextEof(WorkText)) {
        uint8_t first;
        Str255 rest;
        TakeStatementLine(WorkText, carry, first, rest);
        if (first != ' ' && first != ';') WriteStringRecord(areas, next++, AreaNameOf(first, rest));
        SkipRestOfLine(WorkText, carry);
        if (TakeIoResult() != 0) {
            CloseText(WorkText);
            ReportError(30, 1, NoText);
        }
    }
    CloseText(WorkText);
}

void CompileOwnConfig() {
    // The settings records first, so that the areas of FOREVER follow
    // them; the node address is the full read's to write.
    WriteSettingsRecords();
    AssignString(Settings.SetFlag, WordTooLong);
    WriteStringRecord(EverStore, EverSetFlag, Settings.SetFlag);
    WriteStringRecord(EverStore, EverNodeAddress, Run.NodeAddress);
    SeekRecord(KillStore, KillFirstArea);

    OpenTextRead(OwnConfigText);
    ReportOnIoError();

    StatementReader r;
    StartStatements(r, OwnConfig, OwnLetters, OwnTails, true);
    bool logFileTookEffect = false;
    uint8_t kind;
    Str255 line;
    bool tailMatched;
    while (NextStatement(r, kind, line, tailMatched)) {
        // An unknown word after a capital L is kept out of the log.
        if (!tailMatched) ReportAtLine(1, r, r.first == 'L' ? ConsoleOnly : NoText);
        if (CompileStatement(kind, line, r)) logFileTookEffect = true;
    }
    // A failure left pending stops every later read, so the statements
    // after it were never seen: the disk error is the one to report, not
    // a missing WHEREPUT or PATH.
    ReportOnIoError();

    if (!logFileTookEffect && !Run.LogStarted) LogEvent(RunSeparator);
    if (IsWordTooLong(Settings.WherePut)) ReportError(18, 1, NoText);
    if (IsWordTooLong(Settings.Path)) ReportError(37, 1, NoText);

    int32_t ownConfigTime = 0;
    FileModifiedTime(OwnConfigText, ownConfigTime);
    WriteIntRecord(KolldayStore, KollOwnConfigTime, ownConfigTime);
    WriteIntRecord(KolldayStore, KollAllDay, Settings.AllDay);
    WriteIntRecord(KolldayStore, KollHowMany, Settings.HowMany);
    CloseText(OwnConfigText);

    WriteSettingsRecords();
    if (Settings.SetFlagGiven) WriteStringRecord(EverStore, EverSetFlag, Settings.SetFlag);

    Run.DayRuleCount = static_cast<int32_t>(RecordCount(DaysStore));
    Run.EverCount = static_cast<int32_t>(RecordCount(EverStore));
    Run.KillCount = static_cast<int32_t>(RecordCount(KillStore));
    Run.DaysCount = static_cast<int32_t>(RecordCount(DaysStore));
    ReportOnIoError();
    LogEvent(SettingsHeader);
}
