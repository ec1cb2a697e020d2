// The run sequence from the banner to the exit.
#include "run/run.h"

#include "config/settings.h"
#include "config/store.h"
#include "config/store_check.h"
#include "corpses/corpse_list.h"
#include "corpses/rewrite.h"
#include "letters/queue.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "platform/platform_word.h"
#include "report/log.h"
#include "report/report.h"
#include "run/run_state.h"
#include "tosser/reader.h"

namespace {

void WriteConsoleLine(const uint8_t* bytes, uint8_t len) {
    WriteTextBytes(Console, bytes, len);
    WriteLineEnd(Console);
}

template <unsigned N>
void ShowLine(const ShortStr<N>& s) {
    WriteConsoleLine(s.ch, s.len);
}

void CreateFlagFile() {
    AssignText(WorkText, Settings.SetFlag);
    OpenTextRead(WorkText);
    if (TakeIoResult() != 0) {
        CreateText(WorkText);
        WriteTextItem(WorkText, "  "_cp);
    }
    CloseText(WorkText);
    if (TakeIoResult() != 0) ReportError(32, 1, ""_cp);
    LogEvent(FlagCreated);
}

}  // namespace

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

void CheckOwnConfigPresent() {
    ReportOnIoError();
    AssignText(OwnConfigText, "grimtok.cfg"_cp);
    OpenTextRead(OwnConfigText);
    if (TakeIoResult() != 0) ReportError(2, 1, "!"_cp);
    CloseText(OwnConfigText);
    DiscardIoResult();
}

void ComputeToday() {
    int32_t dayOfWeek;
    LocalDate(Run.TodayDate.year, Run.TodayDate.month, Run.TodayDate.day, dayOfWeek);
    Run.Today = AddDaysToDate(Run.TodayDate, 0);
}

void FinishRun() {
    if (QueueExists(1)) {
        RunSurvey(";;L;"_cp);
        EraseSpentQueue();
    }
    if (Run.LettersMade && Settings.SetFlagGiven) CreateFlagFile();
    if (QueueExists(2) && AnyCorpseDue()) RemoveDueCorpses();
    ReportOnIoError();

    // The store's closing steps: the run marker back to "nor", then the
    // file times and checksums that the next run compares.
    WriteIntRecord(KolldayStore, KollMakePkt, Settings.MakePkt ? MakePktSet : MakePktNotSet);
    ReportOnIoError();
    WriteStringRecord(KillStore, KillStoreMarker, "nor"_cp);
    FlushStoreFiles();
    ReportOnIoError();
    WriteStoreChecksums();
    CloseStoreFiles();
    ReportOnIoError();
}

void RecompileAndRerun() {
    LoadCompiledStore(true);
    ReadTosserConfig("AI;E"_cp);
    FinishRun();
}

void GrimtokMain() {
    Run.ConfigCarry.text.len = 0;
    Run.ConfigCarry.pos = 0;
    Run.WorkCarry.text.len = 0;
    Run.WorkCarry.pos = 0;
    Run.LogStarted = false;
    Run.ErrorsToLog = false;
    Run.TooManyLetters = false;
    ShowBanner();
    Run.LettersMade = false;
    AssignFile(CorpseListFile, "grimtok.trp"_cp);
    AssignFile(LetterQueueFile, "grimtok.let"_cp);
    AssignString(Run.NodeAddress, WordTooLong);
    Settings.SetFlagGiven = false;
    AssignString(Settings.WherePut, WordTooLong);
    CheckOwnConfigPresent();
    LoadCompiledStore(false);
    ComputeToday();
    if (Run.FullRescanDue) {
        ReadTosserConfig("AI;E"_cp);
    } else if (Run.NextSurvey <= Run.Today) {
        RunSurvey(";;;E"_cp);
    }
    FinishRun();
    ExitProgram(0);
}
