// The store check: whether the compiled store still stands for grimtok.cfg,
// its list files, ventrix.cfg and its include files, and for itself; and
// the closing steps that leave it marked, time-stamped and check-summed for
// the next run.
#include "config/store_check.h"

#include "config/checksum.h"
#include "config/compile.h"
#include "config/settings.h"
#include "config/store.h"
#include "platform/cp866.h"
#include "platform/paths.h"
#include "report/log.h"
#include "report/report.h"
#include "shared/run_state.h"
#include "shared/scan.h"

namespace {

bool IoFailed() { return TakeIoResult() != 0; }

// The store files are the program's own: never opened through a link.
void BindStoreFiles() {
    AssignFile(DaysStore, "days.cre"_cp, OsLinkRule::Refuse);
    AssignFile(EverStore, "ever.cre"_cp, OsLinkRule::Refuse);
    AssignFile(KillStore, "kill.cre"_cp, OsLinkRule::Refuse);
    AssignFile(IncludeStore, "include.cre"_cp, OsLinkRule::Refuse);
    AssignFile(KolldayStore, "kollday.cre"_cp, OsLinkRule::Refuse);
}


// Opens the log or the flag for reading through WorkText, or creates it
// when it is not there; false when neither works.  The file is left closed.
// Their names are the operator's: a link there is followed only when it and
// its file have one owner.
bool OpenOrCreateWork(const Str255& name) {
    AssignText(WorkText, name, OsLinkRule::SameOwner);
    OpenTextRead(WorkText);
    if (IoFailed()) {
        CreateText(WorkText);
        if (IoFailed()) return false;
    }
    CloseText(WorkText);
    DiscardIoResult();
    return true;
}

bool OpensForReading(const Str255& name) {
    AssignText(WorkText, name);
    OpenTextRead(WorkText);
    if (IoFailed()) return false;
    CloseText(WorkText);
    DiscardIoResult();
    return true;
}

// failed: a stored path no longer serves: the log, ventrix.cfg, the letter
// directory, the flag file, or the stored node address.
Outcome CheckStoredPaths(bool& failed) {
    failed = true;
    if (FindChar('\\', Settings.LogFile) != 0) {
        if (!OpenOrCreateWork(Settings.LogFile)) return Outcome::GoOn;
        if (!Run.LogStarted) {
            if (Outcome o = LogEvent(RunSeparator); Ends(o)) return o;
        }
    }
    LocateTosserConfig();
    if (!OpensForReading(Run.TosserConfigPath)) return Outcome::GoOn;

    if (!LetterDirectoryTakesFiles()) return Outcome::GoOn;
    DiscardIoResult();

    if (!IsWordTooLong(Settings.SetFlag)) {
        // A file that holds more than a flag is never erased as one: the
        // compilation reports it.
        if (!OpenOrCreateWork(Settings.SetFlag) || !HoldsAtMostAFlag(Settings.SetFlag)) return Outcome::GoOn;
        EraseFile(WorkText);  // an existing flag goes when the settings are checked
        DiscardIoResult();
        Settings.SetFlagGiven = true;
    } else {
        Settings.SetFlagGiven = false;
    }
    // The unset address (one NUL) fails too.
    failed = !IsAddressText(Run.NodeAddress);
    return Outcome::GoOn;
}

// kollday.cre stands at record 0.  same is false when grimtok.cfg has
// changed since the store was made; also learns whether ventrix.cfg has a
// new time.
Outcome LoadStoreHeader(bool& same) {
    same = true;
    int32_t time = 0;
    OpenTextRead(OwnConfigText);
    FileModifiedTime(OwnConfigText, time);
    if (ReadIntRecord(KolldayStore, KollOwnConfigTime) != time) same = false;
    Settings.AllDay = ReadIntRecord(KolldayStore, KollAllDay);
    Settings.HowMany = ReadIntRecord(KolldayStore, KollHowMany);
    Run.TosserConfigTime = ReadIntRecord(KolldayStore, KollTosserConfigTime);
    if (ReadIntRecord(KolldayStore, KollMakePkt) == MakePktSet) Settings.MakePkt = true;
    CloseText(OwnConfigText);
    if (Outcome o = ReportOnIoError(); Ends(o)) return o;

    LocateTosserConfig();
    AssignText(TosserConfigText, Run.TosserConfigPath);
    OpenTextRead(TosserConfigText);
    if (IoFailed()) return ReportError(Report::TosserConfigMissing);
    int32_t tosserTime = 0;
    FileModifiedTime(TosserConfigText, tosserTime);
    CloseText(TosserConfigText);
    DiscardIoResult();
    if (tosserTime == Run.TosserConfigTime) Run.FullRescanDue = false;
    Run.TosserConfigTime = tosserTime;

    Run.DayRuleCount = ReadIntRecord(KolldayStore, KollDayRuleCount);
    Run.TosserIncludeCount = ReadIntRecord(KolldayStore, KollTosserIncludeCount);
    Run.NextSurvey = ReadIntRecord(KolldayStore, KollNextSurvey);
    return Outcome::GoOn;
}

// changed: an include file of ventrix.cfg is missing or has a new time:
// the run then reads the whole configuration again.
Outcome TosserIncludesChanged(bool& changed) {
    if (Outcome o = ReportOnIoError(); Ends(o)) return o;
    changed = true;
    for (int32_t k = 0; k < Run.TosserIncludeCount; ++k) {
        NameDaysRecord r = ReadNameDaysRecord(DaysStore, static_cast<uint32_t>(Run.DayRuleCount + k));
        AssignText(WorkText, r.name);
        OpenTextRead(WorkText);
        if (IoFailed()) return Outcome::GoOn;
        int32_t time = 0;
        FileModifiedTime(WorkText, time);
        CloseText(WorkText);
        if (time != RecordValue(r)) return Outcome::GoOn;
    }
    changed = IoFailed();
    return Outcome::GoOn;
}

// changed: a KILLNOW or FOREVER list file is missing or has a new time.
// A list file that was missing when the store was made is error 38.
Outcome ListFilesChanged(bool& changed) {
    changed = true;
    if (IoFailed()) return Outcome::GoOn;
    uint32_t count = RecordCount(IncludeStore);
    for (uint32_t i = 0; i < count; ++i) {
        NameDaysRecord r = ReadNameDaysRecord(IncludeStore, i);
        int32_t recorded = RecordValue(r);
        AssignText(WorkText, r.name);
        OpenTextRead(WorkText);
        bool opened = !IoFailed();
        if (!opened && recorded != MissingListFileTime) return Outcome::GoOn;
        if (recorded == MissingListFileTime) {
            if (opened) CloseText(WorkText);
            DiscardIoResult();
            return ReportError(Report::ListFileMissing, r.name);
        }
        int32_t time = 0;
        FileModifiedTime(WorkText, time);
        CloseText(WorkText);
        if (time != recorded) return Outcome::GoOn;
    }
    changed = IoFailed();
    return Outcome::GoOn;
}

int32_t CurrentTime(const RecordFile& f) {
    int32_t time = 0;
    FileModifiedTime(f, time);
    return time;
}

// true when a store file was changed outside a finished run.
bool StoreFileTimesChanged() {
    bool changed = ReadIntRecord(KolldayStore, KollDaysTime) != CurrentTime(DaysStore);
    changed = ReadIntRecord(KolldayStore, KollKillTime) != CurrentTime(KillStore) || changed;
    changed = ReadIntRecord(KolldayStore, KollEverTime) != CurrentTime(EverStore) || changed;
    changed = ReadIntRecord(KolldayStore, KollIncludeTime) != CurrentTime(IncludeStore) || changed;
    SeekRecord(KolldayStore, KollMakePkt);
    return changed;
}

bool SumMatches(uint32_t record, uint32_t sum) {
    return static_cast<uint32_t>(ReadIntRecord(KolldayStore, record)) == sum;
}

// false on any mismatch of the magic number or a checksum.
bool ChecksumsValid() {
    bool valid = ReadIntRecord(KolldayStore, KollMagic) == StoreMagic;
    valid = valid && SumMatches(KollOwnConfigSum, FileChecksum("grimtok.cfg"_cp));
    valid = valid && SumMatches(KollDaysSum, FileChecksum(DaysStore));
    valid = valid && SumMatches(KollEverSum, FileChecksum(EverStore));
    valid = valid && SumMatches(KollIncludeSum, FileChecksum(IncludeStore));
    valid = valid && SumMatches(KollKillSum, FileChecksum(KillStore));
    valid = valid && SumMatches(KollTosserConfigSum, FileChecksum(Run.TosserConfigPath));
    uint32_t record = KollListFileSums;
    uint32_t lists = RecordCount(IncludeStore);
    for (uint32_t i = 0; valid && i < lists; ++i, ++record) {
        NameDaysRecord r = ReadNameDaysRecord(IncludeStore, i);
        uint32_t sum = RecordValue(r) == MissingListFileTime ? 0 : FileChecksum(r.name);
        valid = SumMatches(record, sum);
    }
    for (int32_t k = 0; valid && k < Run.TosserIncludeCount; ++k, ++record) {
        NameDaysRecord r = ReadNameDaysRecord(DaysStore, static_cast<uint32_t>(Run.DayRuleCount + k));
        valid = SumMatches(record, FileChecksum(r.name));
    }
    SeekRecord(DaysStore, 0);
    SeekRecord(IncludeStore, 0);
    return !IoFailed() && valid;
}

Outcome RebuildStore() {
    ResetSettings();
    AssignString(Run.NodeAddress, WordTooLong);
    Run.FullRescanDue = true;
    Run.RunFromStore = false;
    Run.TosserIncludeCount = 0;
    Run.DayRuleCount = 0;
    Run.EverCount = 0;
    Run.KillCount = 0;
    Run.DaysCount = 0;
    CreateRecords(DaysStore, NameDaysRecordSize);
    CreateRecords(EverStore, StringRecordSize);
    CreateRecords(KillStore, StringRecordSize);
    CreateRecords(IncludeStore, NameDaysRecordSize);
    // The run marker; FinishRun writes "nor" into it.
    WriteStringRecord(KillStore, KillStoreMarker, "nor"_cp);
    CreateRecords(KolldayStore, IntRecordSize);
    return CompileOwnConfig();
}

// ever.cre: the settings (the log, PATH, WHEREPUT, SETFLAG) and the node
// address, which must still serve.
Outcome LoadStoredSettings(bool& rebuild) {
    OpenRecords(EverStore, StringRecordSize);
    if (IoFailed() || rebuild || RecordCount(EverStore) < 5) {
        rebuild = true;
    } else {
        Settings.LogFile = ReadStringRecord(EverStore, EverLogFile);
        Settings.Path = ReadStringRecord(EverStore, EverPath);
        Settings.WherePut = ReadStringRecord(EverStore, EverWherePut);
        Settings.SetFlag = ReadStringRecord(EverStore, EverSetFlag);
        Run.NodeAddress = ReadStringRecord(EverStore, EverNodeAddress);
        Settings.SetFlagGiven = !IsWordTooLong(Settings.SetFlag);
        if (Outcome o = CheckStoredPaths(rebuild); Ends(o)) return o;
    }
    Run.EverCount = rebuild ? 0 : static_cast<int32_t>(RecordCount(EverStore));
    return Outcome::GoOn;
}

// kill.cre: the run marker must say that the run that used the store last
// finished.  kill.cre is opened whatever was found before.
void CheckRunMarker(bool& rebuild) {
    OpenRecords(KillStore, StringRecordSize);
    if (IoFailed() || RecordCount(KillStore) == 0) {
        rebuild = true;
    } else {
        if (!SameString(ReadStringRecord(KillStore, KillStoreMarker), "nor"_cp)) rebuild = true;
        SeekRecord(KillStore, KillFirstArea);
    }
    Run.KillCount = rebuild ? 0 : static_cast<int32_t>(RecordCount(KillStore));
}

// kollday.cre: its own record count, then grimtok.cfg's time and the
// numbers of the store (LoadStoreHeader).
Outcome LoadStoreHeaderRecords(bool& rebuild) {
    OpenRecords(KolldayStore, IntRecordSize);
    uint32_t count = RecordCount(KolldayStore);
    int32_t recorded = 0;
    if (count < 19) {
        rebuild = true;
    } else {
        recorded = ReadIntRecord(KolldayStore, KollRecordCount);
        SeekRecord(KolldayStore, 0);
    }
    if (IoFailed() || (count >= 19 && static_cast<int32_t>(count) != recorded)) rebuild = true;
    if (rebuild) return Outcome::GoOn;
    bool same = true;
    if (Outcome o = LoadStoreHeader(same); Ends(o)) return o;
    rebuild = !same;
    return Outcome::GoOn;
}

// days.cre holds the DAY rules and the include files of ventrix.cfg.
void CheckDaysStore(bool& rebuild) {
    OpenRecords(DaysStore, NameDaysRecordSize);
    uint32_t count = RecordCount(DaysStore);
    if (IoFailed() || static_cast<int32_t>(count) != Run.DayRuleCount + Run.TosserIncludeCount) rebuild = true;
    Run.DaysCount = rebuild ? 0 : static_cast<int32_t>(count);
}

}  // namespace

Outcome LoadCompiledStore(bool force) {
    if (Outcome o = ReportOnIoError(); Ends(o)) return o;
    Run.RunFromStore = !force;
    BindStoreFiles();
    RecordFile* const files[] = {&DaysStore, &EverStore, &KillStore, &IncludeStore, &KolldayStore};
    for (const RecordFile* f : files) {
        if (Outcome o = RefuseLinkInPlace(f->name); Ends(o)) return o;
    }
    bool rebuild = force;
    if (Outcome o = LoadStoredSettings(rebuild); Ends(o)) return o;
    CheckRunMarker(rebuild);
    if (!rebuild) {
        if (Outcome o = LoadStoreHeaderRecords(rebuild); Ends(o)) return o;
    }
    if (Outcome o = ReportOnIoError(); Ends(o)) return o;
    if (!rebuild) CheckDaysStore(rebuild);
    if (!rebuild && Run.TosserIncludeCount > 0 && !Run.FullRescanDue) {
        if (Outcome o = TosserIncludesChanged(Run.FullRescanDue); Ends(o)) return o;
    }
    if (!rebuild) {
        OpenRecords(IncludeStore, NameDaysRecordSize);
        rebuild = IoFailed();
        if (!rebuild) {
            if (Outcome o = ListFilesChanged(rebuild); Ends(o)) return o;
        }
    }
    if (!rebuild) rebuild = StoreFileTimesChanged();
    if (!rebuild) rebuild = !ChecksumsValid();
    if (IoFailed()) rebuild = true;

    if (rebuild) return RebuildStore();
    WriteStringRecord(KillStore, KillStoreMarker, "err"_cp);
    SeekRecord(KillStore, KillFirstArea);
    return LogEvent(SettingsHeader);
}

namespace {

// The closing steps' first part: the store files closed and opened again,
// so that their file times are those on the disk, and those times kept in
// kollday.cre.
Outcome FlushStoreFiles() {
    if (Outcome o = ReportOnIoError(); Ends(o)) return o;
    CloseFile(DaysStore);
    OpenRecords(DaysStore, NameDaysRecordSize);
    CloseFile(KillStore);
    OpenRecords(KillStore, StringRecordSize);
    CloseFile(EverStore);
    OpenRecords(EverStore, StringRecordSize);
    CloseFile(IncludeStore);
    OpenRecords(IncludeStore, NameDaysRecordSize);
    WriteIntRecord(KolldayStore, KollDaysTime, CurrentTime(DaysStore));
    WriteIntRecord(KolldayStore, KollKillTime, CurrentTime(KillStore));
    WriteIntRecord(KolldayStore, KollEverTime, CurrentTime(EverStore));
    WriteIntRecord(KolldayStore, KollIncludeTime, CurrentTime(IncludeStore));
    SeekRecord(KolldayStore, KollMakePkt);
    return Outcome::GoOn;
}

// The magic number, the record count and the checksum of every file the
// store was made from and of the store's own files.
Outcome WriteStoreChecksums() {
    OpenRecords(KolldayStore, IntRecordSize);
    WriteIntRecord(KolldayStore, KollMagic, StoreMagic);
    WriteIntRecord(KolldayStore, KollRecordCount, StoreMagic);
    WriteIntRecord(KolldayStore, KollOwnConfigSum, static_cast<int32_t>(FileChecksum("grimtok.cfg"_cp)));
    WriteIntRecord(KolldayStore, KollDaysSum, static_cast<int32_t>(FileChecksum(DaysStore)));
    WriteIntRecord(KolldayStore, KollEverSum, static_cast<int32_t>(FileChecksum(EverStore)));
    WriteIntRecord(KolldayStore, KollIncludeSum, static_cast<int32_t>(FileChecksum(IncludeStore)));
    WriteIntRecord(KolldayStore, KollKillSum, static_cast<int32_t>(FileChecksum(KillStore)));
    WriteIntRecord(KolldayStore, KollTosserConfigSum, static_cast<int32_t>(FileChecksum(Run.TosserConfigPath)));

    uint32_t record = KollListFileSums;
    OpenRecords(IncludeStore, NameDaysRecordSize);
    uint32_t lists = RecordCount(IncludeStore);
    for (uint32_t i = 0; i < lists; ++i, ++record) {
        NameDaysRecord r = ReadNameDaysRecord(IncludeStore, i);
        uint32_t sum = RecordValue(r) == MissingListFileTime ? 0 : FileChecksum(r.name);
        WriteIntRecord(KolldayStore, record, static_cast<int32_t>(sum));
    }
    CloseFile(IncludeStore);
    OpenRecords(DaysStore, NameDaysRecordSize);
    for (int32_t k = 0; k < Run.TosserIncludeCount; ++k, ++record) {
        NameDaysRecord r = ReadNameDaysRecord(DaysStore, static_cast<uint32_t>(Run.DayRuleCount + k));
        WriteIntRecord(KolldayStore, record, static_cast<int32_t>(FileChecksum(r.name)));
    }
    CloseFile(DaysStore);
    WriteIntRecord(KolldayStore, KollRecordCount, static_cast<int32_t>(20 + lists) + Run.TosserIncludeCount);
    return ReportOnIoError();
}

}  // namespace

Outcome CloseStore() {
    WriteIntRecord(KolldayStore, KollMakePkt, Settings.MakePkt ? MakePktSet : MakePktNotSet);
    if (Outcome o = ReportOnIoError(); Ends(o)) return o;
    WriteStringRecord(KillStore, KillStoreMarker, "nor"_cp);
    if (Outcome o = FlushStoreFiles(); Ends(o)) return o;
    if (Outcome o = ReportOnIoError(); Ends(o)) return o;
    if (Outcome o = WriteStoreChecksums(); Ends(o)) return o;
    CloseStoreFiles();
    return ReportOnIoError();
}
