// The run sequence from the banner to the exit.
#include "run/run.h"

#include "config/compile.h"
#include "config/settings.h"
#include "config/store.h"
#include "config/store_check.h"
#include "corpses/corpse_list.h"
#include "corpses/rewrite.h"
#include "letters/queue.h"
#include "letters/requests.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "platform/arguments.h"
#include "platform/platform_word.h"
#include "report/events.h"
#include "report/log.h"
#include "report/report.h"
#include "shared/run_state.h"
#include "survey/survey.h"
#include "tosser/reader.h"

namespace {

// What the program says when it is asked for help: in ASCII, which every
// terminal shows as it is.
struct TextRef {
    const uint8_t* bytes;
    uint8_t len;
};
template <unsigned N>
constexpr TextRef Ref(const ShortStr<N>& s) {
    return {s.ch, s.len};
}
constexpr TextRef UsageLines[] = {
    Ref("Usage: grimtok [--help | --version]"_cp),
    Ref(""_cp),
    Ref("Finds the echo areas whose message base has been silent longer than its"_cp),
    Ref("day limit, writes the AreaFix requests and notices about them, and after"_cp),
    Ref("the grace period removes them from the Ventrix configuration and erases"_cp),
    Ref("their bases.  It works in the current directory, on grimtok.cfg there,"_cp),
    Ref("and takes no arguments for a run.  See grimtok(1): man grimtok."_cp),
};
// The status of a refused command line, as command line programs have it.
constexpr int32_t UsageStatus = 2;

void WriteConsoleLine(const uint8_t* bytes, uint8_t len) {
    WriteTextBytes(Console, bytes, len);
    WriteLineEnd(Console);
}

template <unsigned N>
void ShowLine(const ShortStr<N>& s) {
    WriteConsoleLine(s.ch, s.len);
}

// What the passes over the echo processor's configuration do with its
// statements: every echo area is surveyed, and the letters queued for a
// link with a password are written.
Outcome SurveyEchoArea(void*, const Str255& name, const Str255& path, const StatementSource& source,
                       const Str255& rest) {
    return SurveyArea(name, path, source, rest);
}

Outcome SendLinkLetters(void*, const Str255& address, const Str255& name, const Str255& password) {
    return SendQueuedLetters(address, name, password);
}

constexpr StatementHandlers RunHandlers = {nullptr, &SurveyEchoArea, &SendLinkLetters};

Outcome CheckOwnConfigPresent() {
    if (Outcome o = ReportOnIoError(); Ends(o)) return o;
    AssignText(OwnConfigText, "grimtok.cfg"_cp);
    OpenTextRead(OwnConfigText);
    if (TakeIoResult() != 0) return ReportError(Report::OwnConfigMissing, "!"_cp);
    CloseText(OwnConfigText);
    DiscardIoResult();
    return Outcome::GoOn;
}

// The link pass: every link with a password gets the letters queued for its
// address, then every address still queued gets them with an empty
// password, to the name "SysOp".  The spent queue goes.
Outcome WriteQueuedLetters() {
    if (Outcome o = RunSurvey(TosserPass::LinkPass, RunHandlers); Ends(o)) return o;
    EraseSpentQueue();
    return Outcome::GoOn;
}

// The flag file: made with two blanks when it is missing, left as it is
// when it exists.  False when it could not be made.  A link of its name is
// followed only when it and its file have one owner.
bool MakeFlagFile() {
    AssignText(WorkText, Settings.SetFlag, OsLinkRule::SameOwner);
    OpenTextRead(WorkText);
    if (TakeIoResult() != 0) {
        CreateText(WorkText);
        WriteTextItem(WorkText, FlagText);
    }
    CloseText(WorkText);
    return TakeIoResult() == 0;
}

Outcome CreateFlagFile() {
    if (!MakeFlagFile()) return ReportError(Report::FlagNotCreated);
    return LogEvent(FlagCreated, Settings.SetFlag);
}

// A run that made letters and then ended on an error still raises the flag,
// so that the letters are sent.  Nothing is redone: whatever fails here
// only shows.
void FlagLettersOfFailedRun() {
    if (!Run.LettersMade || !Settings.SetFlagGiven || FindEntry(Settings.SetFlag, AnyAttribute)) return;
    DiscardIoResult();
    Run.RunFromStore = false;
    if (MakeFlagFile()) static_cast<void>(LogEvent(FlagCreated, Settings.SetFlag));
}

// One run at a time in a node's directory: the working directory's lock,
// which the system lets go of when the run ends, however it ends.
inline constexpr const auto& RunLockName = "grimtok.lck"_cp;
inline constexpr const auto& RunInProgressLine =
    "Программа уже запущена в этом каталоге, этот запуск ничего не изменил."_cp;

// The program's own files besides the store (whose check names its own):
// a link in the place of one ends the run before anything is touched.
Outcome RefuseLinksInPlaceOfOwnFiles() {
    if (Outcome o = RefuseLinkInPlace(RunLockName); Ends(o)) return o;
    if (Outcome o = RefuseLinkInPlace(CorpseListFile.name); Ends(o)) return o;
    if (Outcome o = RefuseLinkInPlace(LetterQueueFile.name); Ends(o)) return o;
    return RefuseLinkInPlace(JournalName);
}

// The periodic survey is due on its stored day.  A day further off than an
// area can live from today (the survey stores at most today + ALLDAY) was
// stored by a run whose clock ran ahead: it is due as well.
bool PeriodicSurveyDue() {
    return Run.NextSurvey <= Run.Today || Run.NextSurvey > AddDaysToDate(Run.TodayDate, Settings.AllDay);
}

// The sequence of one run, from the start to the store's closing steps.
Outcome RunSequence() {
    Run.ConfigCarry.text.len = 0;
    Run.ConfigCarry.pos = 0;
    Run.WorkCarry.text.len = 0;
    Run.WorkCarry.pos = 0;
    Run.LogStarted = false;
    // An unattended program's log holds its errors: every report but those
    // kept to the console goes there, to the default log until the
    // settings name another.
    Run.ErrorsToLog = true;
    AssignString(Settings.LogFile, "grimtok.log"_cp);
    Run.TooManyLetters = false;
    ShowBanner();
    TellRun(RunEvent{RunEventKind::BannerShown});
    Run.LettersMade = false;
    BindRunFiles();
    ForgetCorpseIndex();
    ForgetStandingGroups();
    Settings.SetFlagGiven = false;
    if (Outcome o = CheckOwnConfigPresent(); Ends(o)) return o;
    Str255 lockName;
    AssignString(lockName, RunLockName);
    if (!TakeRunLock(lockName)) {
        ShowLine(RunInProgressLine);
        TellRun(RunEvent{RunEventKind::MessageShown});
        return Outcome::GoOn;
    }
    DiscardIoResult();  // a directory that cannot be locked is run all the same
    if (Outcome o = RefuseLinksInPlaceOfOwnFiles(); Ends(o)) return o;
    if (Outcome o = PutBackKeptOldText(); Ends(o)) return o;
    if (Outcome o = LoadCompiledStore(false); Ends(o)) return o;
    ComputeToday();
    if (Run.FullRescanDue) {
        if (Outcome o = ReadTosserConfig(TosserPass::FullRead, RunHandlers); Ends(o)) return o;
    } else if (PeriodicSurveyDue()) {
        if (Outcome o = RunSurvey(TosserPass::AreaPass, RunHandlers); Ends(o)) return o;
    }
    // The configuration's files are known now, as read this run or as the
    // store lists them: a removal that a stopped run left is finished only
    // for one of them.
    if (Outcome o = FinishInterruptedRemoval(); Ends(o)) return o;
    return FinishRun();
}

// The run once more, from grimtok.cfg compiled by force: a full read and
// the end-of-run steps.  It cannot be redone again: the compilation clears
// RunFromStore.
Outcome RecompileAndRerun() {
    ForgetStandingGroups();
    if (Outcome o = LoadCompiledStore(true); Ends(o)) return o;
    if (Outcome o = ReadTosserConfig(TosserPass::FullRead, RunHandlers); Ends(o)) return o;
    if (Outcome o = FinishInterruptedRemoval(); Ends(o)) return o;
    return FinishRun();
}

}  // namespace

void StartAsAFreshProcess() {
    ResetRunState();
    ForgetStoreFiles();
    ForgetCorpseIndex();
    ForgetStandingGroups();
}

void BindRunFiles() {
    AssignFile(CorpseListFile, "grimtok.trp"_cp, OsLinkRule::Refuse);
    AssignFile(LetterQueueFile, "grimtok.let"_cp, OsLinkRule::Refuse);
    AssignText(OwnConfigText, "grimtok.cfg"_cp);
    AssignString(Run.NodeAddress, WordTooLong);
    AssignString(Settings.WherePut, WordTooLong);
}

void ShowBanner() {
    ShowLine(""_cp);
    ShowLine("           Grimtok - утилита системного оператора узла FidoNet."_cp);
    ShowLine("        Авторы: the Grimtok authors, 2026.  Предназначена для"_cp);
    ShowLine("создания писем об отписки от мертвых эхо-конференций, удаления трупов"_cp);
    ShowLine("мертвых эх, а также уведомления об этом тех, кто был подписан на них."_cp);
    ShowLine("         Работает только при наличии эхо-процессора Ventrix."_cp);
    ShowLine(BannerVersionLine);
    ShowLine("         все пожелания  по поводу работы программы по адресу"_cp);
    ShowLine("             координатору проекта Grimtok, FidoNet 2:9999/9999"_cp);
    ShowLine(""_cp);
}

void ComputeToday() {
    int32_t dayOfWeek;
    LocalDate(Run.TodayDate.year, Run.TodayDate.month, Run.TodayDate.day, dayOfWeek);
    Run.Today = AddDaysToDate(Run.TodayDate, 0);
}

Outcome FinishRun() {
    bool exists = false;
    if (Outcome o = LetterQueueExists(exists); Ends(o)) return o;
    if (exists) {
        if (Outcome o = WriteQueuedLetters(); Ends(o)) return o;
    }
    if (Run.LettersMade && Settings.SetFlagGiven) {
        if (Outcome o = CreateFlagFile(); Ends(o)) return o;
    }
    if (Outcome o = CorpseListExists(exists); Ends(o)) return o;
    if (exists && AnyCorpseDue()) {
        if (Outcome o = RemoveDueCorpses(); Ends(o)) return o;
    }
    if (Outcome o = ReportOnIoError(); Ends(o)) return o;
    return CloseStore();
}

void RunGrimtok() {
    Outcome outcome = RunSequence();
    if (outcome == Outcome::RetryRun) {
        // Whatever the second run meets ends it for good.  The store is
        // made anew.
        CloseStoreFiles();
        ComputeToday();
        static_cast<void>(RecompileAndRerun());
    }
    if (Ends(outcome)) {
        FlagLettersOfFailedRun();
        // After a fatal report the next run compiles grimtok.cfg afresh.
        EraseStoreFiles();
    }
}

void GrimtokMain(const ProgramArguments& arguments) {
    if (arguments.count == 0) {
        RunGrimtok();
        ExitProgram(0);
    }
    // Asked for help or the version, the program shows it and does
    // nothing else; any other word is refused, nothing done either.
    const Str255& word = arguments.first;
    if (arguments.count == 1 && (SameString(word, "-h"_cp) || SameString(word, "--help"_cp) ||
                                 SameString(word, "-?"_cp))) {
        for (const TextRef& line : UsageLines) WriteConsoleLine(line.bytes, line.len);
        ExitProgram(0);
    }
    if (arguments.count == 1 && SameString(word, "--version"_cp)) {
        ShowLine(VersionLine);
        ExitProgram(0);
    }
    Str255 refusal;
    AssignString(refusal, "grimtok: takes no arguments, not \""_cp);
    ConcatString(refusal, word);
    ConcatString(refusal, "\" (grimtok --help tells more)"_cp);
    ShowLine(refusal);
    ExitProgram(UsageStatus);
}
