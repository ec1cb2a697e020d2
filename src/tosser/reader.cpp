// The reader of the echo processor's configuration.
#include "tosser/reader.h"

#include "config/settings.h"
#include "config/store.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "report/report.h"
#include "shared/calendar.h"
#include "shared/run_state.h"
#include "shared/scan.h"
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

// ventrix.cfg.  A pass reads the statements whose first letters stand in
// its selector: "AI;E" (full read), ";;;E" (area pass), ";;L;" (link pass).
constexpr StatementTail TosserConfigTails[] = {
    MakeTail("DDRESS "_cp, 7), MakeTail("NCLUDE "_cp, 7), MakeTail("INK "_cp, 4),
    EchoAreaTail, MakeTail("INKMANAGER "_cp, 11),
};
constexpr Statement TosserConfigStatements[] = {Statement::Address, Statement::Include, Statement::Link,
                                                Statement::EchoArea, Statement::Link};
constexpr KeywordTable TosserConfigKeywords = {TosserConfigTails, TosserConfigStatements, 5, 3, 5};

// Include files, with the selectors ";E" (full read, area pass) and "L;"
// (link pass).
constexpr StatementTail IncludeTails[] = {
    MakeTail("INK "_cp, 4), EchoAreaTail, MakeTail("INKMANAGER "_cp, 11),
};
constexpr Statement IncludeStatements[] = {Statement::Link, Statement::EchoArea, Statement::Link};
constexpr KeywordTable IncludeKeywords = {IncludeTails, IncludeStatements, 3, 1, 3};

// Of ADDRESS only the first word counts, at most this long.
constexpr uint8_t NodeAddressLimit = 23;

// The letters of the statements a pass reads, by position: a statement whose
// first letter stands at position k is of kind k; ";" only fills a position.
using StatementSelector = ShortStr<4>;

template <unsigned N>
StatementSelector Selector(const ShortStr<N>& letters) {
    StatementSelector s;
    AssignString(s, letters);
    return s;
}

StatementSelector TosserConfigSelector(TosserPass pass) {
    switch (pass) {
        case TosserPass::FullRead: return Selector("AI;E"_cp);
        case TosserPass::AreaPass: return Selector(";;;E"_cp);
        case TosserPass::LinkPass: break;
    }
    return Selector(";;L;"_cp);
}

StatementSelector IncludeSelector(TosserPass pass) {
    return pass == TosserPass::LinkPass ? Selector("L;"_cp) : Selector(";E"_cp);
}

// The node's own address from the first ADDRESS statement of a full read.
// It goes into every letter and the store's check rejects a stored address
// of other characters, so a word that is not a full address ends the run
// like one that is too long.
Outcome TakeNodeAddress(Str255& text) {
    Str255 word = NextWord(text, NodeAddressLimit, TosserConfig);
    Run.NodeAddress = word;
    if (IsWordTooLong(word) || !IsFullAddress(word)) return ReportError(Report::AddressWrong);
    StoreNodeAddress(Run.NodeAddress);
    Run.FirstAddressPending = false;
    return Outcome::GoOn;
}

// An INCLUDE statement of a full read: the file is recorded after the DAY
// rules in days.cre with its file time and read at once.  n counts the
// include files taken so far.
Outcome TakeInclude(Str255& text, int32_t& n, const StatementHandlers& handlers) {
    Str255 name = NextWord(text, 255, TosserConfig);
    if (IsWordTooLong(name)) return ReportError(Report::IncludeNameTooLong);
    if (name.len == 0) return ReportError(Report::IncludeWithoutName);
    if (Outcome o = ReportOnIoError(); Ends(o)) return o;
    AssignText(WorkText, name);
    OpenTextRead(WorkText);
    int32_t time = 0;
    if (TakeIoResult() == 0) FileModifiedTime(WorkText, time);
    CloseText(WorkText);
    if (time == 0) {
        DiscardIoResult();
        return ReportError(Report::IncludeMissing, name);
    }
    ++n;
    StoreTosserInclude(n, name, time);
    return ReadTosserInclude(name, TosserPass::FullRead, n, handlers);
}

// Reads the statements of the open text file of source.Words and hands
// each to its handler; includes counts the INCLUDE statements taken.
Outcome ReadStatements(const StatementSelector& selector, const KeywordTable& keywords,
                       const StatementSource& source, const StatementHandlers& handlers, int32_t& includes) {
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
        Outcome o = Outcome::GoOn;
        switch (keywords.statements[kind - 1]) {
            case Statement::Address:
                if (Run.FirstAddressPending) o = TakeNodeAddress(line);
                break;
            case Statement::Include:
                o = TakeInclude(line, includes, handlers);
                break;
            case Statement::Link:
                o = HandleLinkStatement(line, source, handlers);
                break;
            case Statement::EchoArea:
                o = HandleEchoAreaStatement(line, source, handlers);
                break;
        }
        if (Ends(o)) return o;
    }
    return Outcome::GoOn;
}

}  // namespace

Outcome ReadTosserConfig(TosserPass pass, const StatementHandlers& handlers) {
    Run.NextSurvey = AddDaysToDate(Run.TodayDate, Settings.AllDay);
    int32_t includes = 0;
    Run.FullRead = pass == TosserPass::FullRead;
    if (Run.FullRead) {
        AssignString(Run.NodeAddress, WordTooLong);
        Run.FirstAddressPending = true;
    }
    LocateTosserConfig();
    // A write that failed before (a log line) is a disk error, not a
    // missing ventrix.cfg.
    if (Outcome o = ReportOnIoError(); Ends(o)) return o;
    AssignText(TosserConfigText, Run.TosserConfigPath);
    OpenTextRead(TosserConfigText);
    if (TakeIoResult() != 0) return ReportError(Report::TosserConfigMissing);
    if (Run.FullRead) FileModifiedTime(TosserConfigText, Run.TosserConfigTime);

    StatementSource source{};
    source.FileName = Run.TosserConfigPath;
    source.FileNumber = TosserConfigFileNumber;
    source.Words = TosserConfig;
    Outcome o = ReadStatements(TosserConfigSelector(pass), TosserConfigKeywords, source, handlers, includes);
    // After every statement: the areas met before have been acted on.  A
    // read that failed before the ADDRESS line is a disk error.
    if (!Ends(o) && IsWordTooLong(Run.NodeAddress)) {
        o = ReportError(TakeIoResult() != 0 ? Report::DiskError : Report::AddressNotSet);
    }
    if (Ends(o)) {
        // Whatever ended the reading, ventrix.cfg is closed.
        CloseText(TosserConfigText);
        DiscardIoResult();
        return o;
    }
    CloseText(TosserConfigText);

    if (Run.FullRead) {
        Run.TosserIncludeCount = includes;
        StoreFullReadResults(Run.TosserConfigTime, Run.DayRuleCount, includes, Run.NextSurvey);
    }
    RecountStoreLists();
    return Outcome::GoOn;
}

Outcome ReadTosserInclude(const Str255& fileName, TosserPass pass, int32_t k, const StatementHandlers& handlers) {
    StatementSource source{};
    source.FileName = fileName;
    source.FileNumber = k + 1;
    source.Words = Work;
    AssignText(WorkText, fileName);
    OpenTextRead(WorkText);
    ClearCarry(Run.WorkCarry);
    // The store check has just opened every recorded include file; one that
    // is gone since leaves its result pending for the end of the run.
    if (WorkText.mode != TextMode::Input) return Outcome::GoOn;

    int32_t noIncludes = 0;
    if (Outcome o = ReadStatements(IncludeSelector(pass), IncludeKeywords, source, handlers, noIncludes); Ends(o)) {
        return o;
    }
    CloseText(WorkText);
    return Outcome::GoOn;
}

Outcome RunSurvey(TosserPass pass, const StatementHandlers& handlers) {
    if (Outcome o = ReadTosserConfig(pass, handlers); Ends(o)) return o;
    for (int32_t k = 1; k <= Run.TosserIncludeCount; ++k) {
        if (Outcome o = ReadTosserInclude(StoredTosserInclude(k), pass, k, handlers); Ends(o)) return o;
    }
    if (pass != TosserPass::LinkPass) return Outcome::GoOn;
    // Every address still queued: the link " " stands for all of them, with
    // an empty password and the name "SysOp".
    Str255 all, sysop, none;
    AssignString(all, " "_cp);
    AssignString(sysop, "SysOp"_cp);
    none.len = 0;
    if (Outcome o = handlers.Link(handlers.context, all, sysop, none); Ends(o)) return o;
    Run.LettersMade = true;
    return Outcome::GoOn;
}
