// The reader of the echo processor's configuration.
#include "tosser/reader.h"

#include "config/scan.h"
#include "config/settings.h"
#include "config/store.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "report/report.h"
#include "run/calendar.h"
#include "run/run_state.h"
#include "tosser/source.h"
#include "tosser/statements.h"

namespace {

enum class Statement : uint8_t { Address, Include, Link, EchoArea };

// The keywords of one kind of file.  The kind of a statement is the
// position of its first letter in the selector; LINKMANAGER is found
// through LINK.
struct KeywordTable {
    const StatementTail* tails;
    const Statement* statements;  // by kind - 1
    uint8_t count;
    uint8_t link, linkManager;    // kinds
};

// ventrix.cfg, with the selectors "AI;E", ";;;E" and ";;L;".
constexpr StatementTail TosserConfigTails[] = {
    MakeTail("DDRESS "_cp, 7), MakeTail("NCLUDE "_cp, 7), MakeTail("INK "_cp, 4),
    MakeTail("CHOAREA "_cp, 8), MakeTail("INKMANAGER "_cp, 11),
};
constexpr Statement TosserConfigStatements[] = {Statement::Address, Statement::Include, Statement::Link,
                                                Statement::EchoArea, Statement::Link};
constexpr KeywordTable TosserConfigKeywords = {TosserConfigTails, TosserConfigStatements, 5, 3, 5};

// Include files, with the selectors ";E" and "L;".
constexpr StatementTail IncludeTails[] = {
    MakeTail("INK "_cp, 4), MakeTail("CHOAREA "_cp, 8), MakeTail("INKMANAGER "_cp, 11),
};
constexpr Statement IncludeStatements[] = {Statement::Link, Statement::EchoArea, Statement::Link};
constexpr KeywordTable IncludeKeywords = {IncludeTails, IncludeStatements, 3, 1, 3};

// Of ADDRESS only the first word counts, at most this long.
constexpr uint8_t NodeAddressLimit = 23;

// The node's own address from the first ADDRESS statement of a full read.
// It goes into every letter and the store's check rejects a stored address
// of other characters, so a word that is not a full address ends the run
// like one that is too long.
void TakeNodeAddress(Str255& text) {
    Str255 word = NextWord(text, NodeAddressLimit, TosserConfig);
    Run.NodeAddress = word;
    if (IsWordTooLong(word) || !IsFullAddress(word)) ReportError(20, 1, ""_cp);
    WriteStringRecord(EverStore, EverNodeAddress, Run.NodeAddress);
    Run.FirstAddressPending = false;
}

// An INCLUDE statement of a full read: the file is recorded after the DAY
// rules in days.cre with its file time and read at once.  n counts the
// include files taken so far.
void TakeInclude(Str255& text, int32_t& n) {
    Str255 name = NextWord(text, 255, TosserConfig);
    if (IsWordTooLong(name)) {
        ReportError(22, 1, ""_cp);
        return;
    }
    if (name.len == 0) {
        ReportError(23, 1, ""_cp);
        return;
    }
    ReportOnIoError();
    AssignText(WorkText, name);
    OpenTextRead(WorkText);
    int32_t time = 0;
    if (TakeIoResult() == 0) FileModifiedTime(WorkText, time);
    CloseText(WorkText);
    if (time == 0) {
        DiscardIoResult();
        ReportError(5, 1, name);
    }
    WriteNameDaysRecord(DaysStore, static_cast<uint32_t>(Run.DayRuleCount + n), name, time);
    ++n;
    StatementSelector areas;
    AssignString(areas, ";E"_cp);
    ReadTosserInclude(name, areas, n);
}

// Reads the statements of the open text file of source.Words and hands
// each to its handler; includes counts the INCLUDE statements taken.
void ReadStatements(const StatementSelector& selector, const KeywordTable& keywords,
                    const StatementSource& source, int32_t& includes) {
    Str255 letters;
    AssignString(letters, selector);
    StatementReader r{};
    StartStatements(r, source.Words, letters, keywords.tails, keywords.count, false);
    r.alternateOf = keywords.link;
    r.alternateKind = keywords.linkManager;
    uint8_t kind;
    Str255 line;
    bool matched;
    while (NextStatement(r, kind, line, matched)) {
        if (!matched) continue;
        switch (keywords.statements[kind - 1]) {
            case Statement::Address:
                if (Run.FirstAddressPending) TakeNodeAddress(line);
                break;
            case Statement::Include:
                TakeInclude(line, includes);
                break;
            case Statement::Link:
                HandleLinkStatement(line, source);
                break;
            case Statement::EchoArea:
                HandleEchoAreaStatement(line, source);
                break;
        }
    }
}

}  // namespace

void LocateTosserConfig() { Run.TosserConfigPath = PathInDirectory(Settings.Path, "ventrix.cfg"_cp); }

void ReadTosserConfig(const StatementSelector& selector) {
    Run.NextSurvey = AddDaysToDate(Run.TodayDate, Settings.AllDay);
    int32_t includes = 0;
    Run.FullRead = SameString(selector, "AI;E"_cp);
    if (Run.FullRead) {
        AssignString(Run.NodeAddress, WordTooLong);
        Run.FirstAddressPending = true;
    }
    LocateTosserConfig();
    // A write that failed before (a log line) is a disk error, not a
    // missing ventrix.cfg.
    ReportOnIoError();
    AssignText(TosserConfigText, Run.TosserConfigPath);
    OpenTextRead(TosserConfigText);
    if (TakeIoResult() != 0) ReportError(4, 1, ""_cp);
    if (Run.FullRead) FileModifiedTime(TosserConfigText, Run.TosserConfigTime);

    StatementSource source{};
    source.FileName = Run.TosserConfigPath;
    source.FileNumber = TosserConfigFileNumber;
    source.Words = TosserConfig;
    ReadStatements(selector, TosserConfigKeywords, source, includes);
    // After every statement: the areas met before have been acted on.  A
    // read that failed before the ADDRESS line is a disk error.
    if (IsWordTooLong(Run.NodeAddress)) ReportError(TakeIoResult() != 0 ? 30 : 21, 1, ""_cp);
    CloseText(TosserConfigText);

    if (Run.FullRead) {
        Run.TosserIncludeCount = includes;
        WriteIntRecord(KolldayStore, KollTosserConfigTime, Run.TosserConfigTime);
        WriteIntRecord(KolldayStore, KollDayRuleCount, Run.DayRuleCount);
        WriteIntRecord(KolldayStore, KollTosserIncludeCount, includes);
        WriteIntRecord(KolldayStore, KollNextSurvey, Run.NextSurvey);
    }
    Run.EverCount = static_cast<int32_t>(RecordCount(EverStore));
    Run.DaysCount = static_cast<int32_t>(RecordCount(DaysStore));
}

void ReadTosserInclude(const Str255& fileName, const StatementSelector& selector, int32_t k) {
    StatementSource source{};
    source.FileName = fileName;
    source.FileNumber = k + 1;
    source.Words = Work;  // WordSource is 8-bit: never the file number
    AssignText(WorkText, fileName);
    OpenTextRead(WorkText);
    ClearCarry(Run.WorkCarry);
    // The store check has just opened every recorded include file; one that
    // is gone since leaves its result pending for the end of the run.
    if (WorkText.mode != TextMode::Input) return;

    int32_t noIncludes = 0;
    ReadStatements(selector, IncludeKeywords, source, noIncludes);
    CloseText(WorkText);
}

void RunSurvey(const StatementSelector& selector) {
    ReadTosserConfig(selector);
    StatementSelector includeSelector;
    AssignString(includeSelector, SubString(selector, 3, 2));
    for (int32_t k = 1; k <= Run.TosserIncludeCount; ++k) {
        NameDaysRecord include = ReadNameDaysRecord(DaysStore, static_cast<uint32_t>(Run.DayRuleCount + k - 1));
        ReadTosserInclude(include.name, includeSelector, k);
    }
    if (SameString(includeSelector, "L;"_cp)) {
        // Every address still queued: an empty password, the name "SysOp".
        Str255 all, sysop, none;
        AssignString(all, " "_cp);
        AssignString(sysop, "SysOp"_cp);
        none.len = 0;
        LinkLetters(all, sysop, none);
        Run.LettersMade = true;
    }
}
