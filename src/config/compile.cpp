// The grimtok.cfg compiler.
#include "config/compile.h"

#include "config/settings.h"
#include "config/store.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "report/log.h"
#include "report/report.h"
#include "shared/run_state.h"
#include "shared/scan.h"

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
// directories leave room for "\\" and the longest file name the program
// puts there (ventrix.cfg, grimtok.tmp; a packet's 8 + 4 characters), so
// that no name built from them is ever cut at 255 characters.
constexpr uint8_t NumberLimit = 8;
constexpr uint8_t PathLimit = 243;
constexpr uint8_t WherePutLimit = 242;
constexpr uint8_t NameLimit = 255;

constexpr auto& NoText = ""_cp;

// A flag file read back byte by byte.
RecordFile flagBytes;
// Keeps a report out of the log.
constexpr auto& ConsoleOnly = "!"_cp;

// A report about the statement in hand, at its line.
template <unsigned N = 1>
Outcome ReportStatement(Report report, const StatementReader& r, const ShortStr<N>& text = ShortStr<1>{}) {
    return ReportAtLine(report, r.lineNumber, text);
}

// The next value of the statement; a word longer than limit is error
// tooLong.
Outcome TakeValue(Str255& line, uint8_t limit, const StatementReader& r, Report tooLong, Str255& word) {
    word = NextWord(line, limit, OwnConfig);
    if (IsWordTooLong(word)) return ReportStatement(tooLong, r);
    return Outcome::GoOn;
}

// A number of days; a value without leading digits is error 3.  days
// keeps its value when the word holds no number.
Outcome TakeDays(Str255& line, const StatementReader& r, Report tooLong, int32_t& days) {
    Str255 word;
    if (Outcome o = TakeValue(line, NumberLimit, r, tooLong, word); Ends(o)) return o;
    int32_t status;
    ParseLeadingNumber(word, days, status);
    if (status != 0) return ReportStatement(Report::WrongValue, r);
    return Outcome::GoOn;
}

Outcome CompileDayRule(Str255& line, const StatementReader& r) {
    int32_t days = 0;
    if (Outcome o = TakeDays(line, r, Report::DayTooLarge, days); Ends(o)) return o;
    Str255 area;
    if (Outcome o = TakeValue(line, NameLimit, r, Report::DayAreaNameTooLong, area); Ends(o)) return o;
    if (area.len == 0) return ReportStatement(Report::WrongValue, r);
    WriteNameDaysRecord(DaysStore, RecordCount(DaysStore), UpperCaseAscii(area), days);
    return Outcome::GoOn;
}

Outcome CompileAreaList(Str255& line, const StatementReader& r, AreaListKind kind) {
    Str255 name;
    if (Outcome o = TakeValue(line, NameLimit, r, Report::ListNameTooLong, name); Ends(o)) return o;
    name = UpperCaseAscii(name);
    if (name.len == 0) return ReportStatement(Report::WrongValue, r);
    return LoadAreaListFile(name, kind);
}

// A log named by LOGFILE takes the events and reports from here on, and
// the run's separator if no log has one yet.  Blanks alone after the keyword name no
// log and change nothing.
Outcome CompileLogFile(Str255& line, const StatementReader& r, bool& tookEffect) {
    Str255 name = NextWord(line, NameLimit, OwnConfig);
    if (IsWordTooLong(name)) return ReportStatement(Report::LogNameTooLong, r, ConsoleOnly);
    if (name.len == 0) return Outcome::GoOn;
    tookEffect = true;
    Settings.LogFile = name;
    if (!Run.LogStarted) return LogEvent(RunSeparator);
    return Outcome::GoOn;
}

// The letter directory must take a new file.
Outcome CompileWherePut(Str255& line, const StatementReader& r) {
    if (Outcome o = TakeValue(line, WherePutLimit, r, Report::WherePutTooLong, Settings.WherePut); Ends(o)) return o;
    if (!LetterDirectoryTakesFiles()) return ReportError(Report::WherePutMissing);
    return Outcome::GoOn;
}

// The flag file must be openable or creatable; an existing one is erased,
// as is the one just made: a run creates it anew when it made letters.  A
// file that holds more than a flag does is no flag (a slip of the pen
// naming the configuration): it is left alone, error 29.
Outcome CompileSetFlag(Str255& line, const StatementReader& r) {
    if (Outcome o = TakeValue(line, NameLimit, r, Report::FlagNameTooLong, Settings.SetFlag); Ends(o)) return o;
    if (Outcome o = ReportOnIoError(); Ends(o)) return o;
    AssignText(WorkText, Settings.SetFlag, OsLinkRule::SameOwner);
    OpenTextRead(WorkText);
    if (TakeIoResult() != 0) {
        CreateText(WorkText);
        if (TakeIoResult() != 0) return ReportStatement(Report::FlagNotMade, r);
    }
    CloseText(WorkText);
    if (!HoldsAtMostAFlag(Settings.SetFlag)) return ReportStatement(Report::FlagNotMade, r);
    EraseFile(WorkText);
    Settings.SetFlagGiven = true;
    return Outcome::GoOn;
}

// Handles one statement; logFileTookEffect is set by a LOGFILE that named
// a log.
Outcome CompileStatement(uint8_t kind, Str255& line, const StatementReader& r, bool& logFileTookEffect) {
    switch (kind) {
        case PathStatement:
            return TakeValue(line, PathLimit, r, Report::PathTooLong, Settings.Path);
        case AllDayStatement:
            if (Outcome o = TakeDays(line, r, Report::AllDayTooLarge, Settings.AllDay); Ends(o)) return o;
            if (Settings.AllDay == 0) return ReportStatement(Report::WrongValue, r);
            return Outcome::GoOn;
        case DayStatement:
            return CompileDayRule(line, r);
        case KillNowStatement:
            return CompileAreaList(line, r, KillNowList);
        case ForeverStatement:
            return CompileAreaList(line, r, ForeverList);
        case HowManyStatement:
            return TakeDays(line, r, Report::HowManyTooLarge, Settings.HowMany);
        case MakePktStatement:
            Settings.MakePkt = true;
            return Outcome::GoOn;
        case LogFileStatement:
            return CompileLogFile(line, r, logFileTookEffect);
        case WherePutStatement:
            return CompileWherePut(line, r);
        case SetFlagStatement:
            return CompileSetFlag(line, r);
        default:
            return Outcome::GoOn;
    }
}

// The settings records of ever.cre: the log, the echo processor's
// directory, the letter directory and the flag file.
void WriteSettingsRecords() {
    WriteStringRecord(EverStore, EverLogFile, Settings.LogFile);
    WriteStringRecord(EverStore, EverPath, Settings.Path);
    WriteStringRecord(EverStore, EverWherePut, Settings.WherePut);
}

// The first area name of a list file line, upper-cased: the text before
// the first blank or tab.
Str255 AreaNameOf(uint8_t first, const Str255& rest) {
    Str255 name;
    name.len = 0;
    ConcatChar(name, first);
    ConcatString(name, rest);
    for (unsigned i = 0; i < name.len; ++i) {
        if (name.ch[i] == ' ' || name.ch[i] == '\t') {
            name.len = static_cast<uint8_t>(i);
            break;
        }
    }
    return UpperCaseAscii(name);
}

// The byte-order mark that editors put before UTF-8 text.
constexpr uint8_t ByteOrderMark[] = {0xEF, 0xBB, 0xBF};

// The first line of a list file without a byte-order mark before it: its
// first character is then the one after the mark and its blanks.
void SkipByteOrderMark(uint8_t& first, Str255& rest) {
    if (first != ByteOrderMark[0] || rest.len < 2 || rest.ch[0] != ByteOrderMark[1] ||
        rest.ch[1] != ByteOrderMark[2]) {
        return;
    }
    rest = StripLeadingBlanks(SubString(rest, 3, 255));
    first = ' ';
    if (rest.len == 0) return;
    first = rest.ch[0];
    DeleteSubstring(rest, 1, 1);
}

// The end of grimtok.cfg: the log's separator if nothing wrote one, the
// settings that must have been given, grimtok.cfg's time and the numbers
// in kollday.cre, the settings records, the counts, the settings block.
Outcome FinishCompilation(bool logFileTookEffect) {
    if (!logFileTookEffect && !Run.LogStarted) {
        if (Outcome o = LogEvent(RunSeparator); Ends(o)) return o;
    }
    if (IsWordTooLong(Settings.WherePut)) return ReportError(Report::WherePutNotGiven);
    if (IsWordTooLong(Settings.Path)) return ReportError(Report::PathNotSet);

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
    if (Outcome o = ReportOnIoError(); Ends(o)) return o;
    return LogEvent(SettingsHeader);
}

}  // namespace

bool HoldsAtMostAFlag(const Str255& name) {
    AssignFile(flagBytes, name, OsLinkRule::SameOwner);
    OpenRecordsRead(flagBytes, 1);
    if (!flagBytes.open) {
        DiscardIoResult();
        return false;
    }
    uint8_t bytes[FlagText.len + 1];
    uint32_t got = 0;
    ReadRecordBlock(flagBytes, bytes, sizeof bytes, got);
    bool flag = TakeIoResult() == 0 && got <= FlagText.len;
    for (uint32_t i = 0; flag && i < got; ++i) flag = bytes[i] == ' ';
    CloseFile(flagBytes);
    DiscardIoResult();
    return flag;
}

Outcome LoadAreaListFile(const Str255& name, AreaListKind kind) {
    AssignText(WorkText, name);
    OpenTextRead(WorkText);
    if (TakeIoResult() != 0) {
        WriteNameDaysRecord(IncludeStore, RecordCount(IncludeStore), name, MissingListFileTime);
        return ReportError(Report::ListFileMissing, name);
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
    bool firstLine = true;
    while ((carry.pos != 0 && carry.text.len != 0) || !SeekTextEof(WorkText)) {
        uint8_t first;
        Str255 rest;
        TakeStatementLine(WorkText, carry, first, rest);
        if (firstLine) SkipByteOrderMark(first, rest);
        firstLine = false;
        if (first != ' ' && first != ';') WriteStringRecord(areas, next++, AreaNameOf(first, rest));
        SkipRestOfLine(WorkText, carry);
        if (TakeIoResult() != 0) {
            CloseText(WorkText);
            return ReportError(Report::DiskError);
        }
    }
    CloseText(WorkText);
    return Outcome::GoOn;
}

namespace {

// Reads the statements of grimtok.cfg, open, and finishes the compilation.
Outcome CompileStatements() {
    StatementReader r;
    StartStatements(r, OwnConfig, OwnLetters, OwnTails, true);
    bool logFileTookEffect = false;
    uint8_t kind;
    Str255 line;
    bool tailMatched;
    while (NextStatement(r, kind, line, tailMatched)) {
        // An unknown word after a capital L is kept out of the log.
        if (!tailMatched) return ReportStatement(Report::UnknownStatement, r, r.first == 'L' ? ConsoleOnly : NoText);
        if (Outcome o = CompileStatement(kind, line, r, logFileTookEffect); Ends(o)) return o;
    }
    // A failure left pending stops every later read, so the statements
    // after it were never seen: the disk error is the one to report, not
    // a missing WHEREPUT or PATH.
    if (Outcome o = ReportOnIoError(); Ends(o)) return o;

    return FinishCompilation(logFileTookEffect);
}

}  // namespace

Outcome CompileOwnConfig() {
    // The settings records first, so that the areas of FOREVER follow
    // them; the node address is the full read's to write.
    WriteSettingsRecords();
    AssignString(Settings.SetFlag, WordTooLong);
    WriteStringRecord(EverStore, EverSetFlag, Settings.SetFlag);
    WriteStringRecord(EverStore, EverNodeAddress, Run.NodeAddress);
    SeekRecord(KillStore, KillFirstArea);

    OpenTextRead(OwnConfigText);
    if (Outcome o = ReportOnIoError(); Ends(o)) return o;
    Outcome o = CompileStatements();
    // Whatever ended the compilation, grimtok.cfg is closed.
    if (Ends(o) && OwnConfigText.mode != TextMode::Closed) {
        CloseText(OwnConfigText);
        DiscardIoResult();
    }
    return o;
}
