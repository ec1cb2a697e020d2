// The area survey: the day limit of an area, the death test on the date of
// its message base, and the records of an area found dead.
#include "survey/survey.h"

#include "config/scan.h"
#include "config/settings.h"
#include "config/store.h"
#include "corpses/corpse_list.h"
#include "letters/queue.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "report/log.h"
#include "report/report.h"
#include "run/calendar.h"
#include "run/run_state.h"
#include "tosser/subscribers.h"

namespace {

// The ".sqp" file of the area in hand, opened for its time stamp only.
TextFile BaseText{};

// The record in hand of the corpse list scan.
CorpseRecord Listed{};

// The area's base opened and its date taken; false when there is no base
// to judge by (it cannot be opened, or its time cannot be read).
bool BaseDate(const Str255& path, DayNumber& day) {
    Str255 name = path;  // at most 251 characters: the extension fits
    ConcatString(name, ".sqp"_cp);
    AssignText(BaseText, name);
    OpenTextRead(BaseText);
    if (PendingIoResult != 0) {
        DiscardIoResult();
        return false;
    }
    // No packed time is 0: it would be day 0 of month 0 of 1980.
    int32_t time = 0;
    FileModifiedTime(BaseText, time);
    CloseText(BaseText);
    if (time == 0) return false;
    day = FileTimeToDayNumber(time);
    return true;
}

// Positions f at record n and cuts it there.
void CutBack(RecordFile& f, uint32_t n) {
    SeekRecord(f, n);
    TruncateRecords(f);
}

// Closes a list; an empty one is erased, so that an area that left nothing
// in it leaves no file either.
void CloseList(RecordFile& f, bool empty) {
    CloseFile(f);
    if (empty) EraseFile(f);
}

// A write failed: both files go back to what they held before the area,
// and the run ends.
void GiveUpArea(uint32_t corpses, uint32_t groupStart) {
    DiscardIoResult();
    CutBack(LetterQueueFile, groupStart);
    CloseList(LetterQueueFile, groupStart == 0);
    CutBack(CorpseListFile, corpses);
    CloseList(CorpseListFile, corpses == 0);
    ReportError(30, 1, ""_cp);
}

template <unsigned N>
void AppendQueueRecord(const ShortStr<N>& text) {
    QueueRecord r{};
    AssignString(r, text);
    WriteRecord(LetterQueueFile, &r);
}

// Opens a list file and gives the number of its records.  Only a missing
// list is created: one that exists and cannot be opened must not be
// replaced by an empty one.  False when the list is not open and measured;
// a list created here is then erased again.
bool OpenList(RecordFile& f, uint16_t recordSize, uint32_t& records) {
    records = 0;
    bool created = false;
    OpenRecords(f, recordSize);
    if (TakeIoResult() != 0) {
        if (FindEntry(f.name, AnyAttribute)) return false;
        CreateRecords(f, recordSize);
        if (TakeIoResult() != 0) return false;
        created = true;
    }
    records = RecordCount(f);
    if (TakeIoResult() == 0) return true;
    CloseFile(f);
    if (created) EraseFile(f);
    DiscardIoResult();
    return false;
}

// The letter group of the area in hand.  grimtok.let is opened, and the
// marker and the area's name written, when the first address record is
// ready: an area without an address to notify leaves the file alone.
struct LetterGroup {
    Str255 area;
    bool started;
    uint32_t start;  // the records of grimtok.let before the group
};
LetterGroup Group{};

// Takes each address record of the subscriber scan at once.
bool AppendAddressRecord(const Str255& record) {
    if (!Group.started) {
        if (!OpenList(LetterQueueFile, QueueRecordSize, Group.start)) return false;
        Group.started = true;
        SeekRecord(LetterQueueFile, Group.start);
        AppendQueueRecord(LetterGroupMarker);
        AppendQueueRecord(Group.area);
    }
    AppendQueueRecord(record);
    return PendingIoResult == 0;
}

// Opens grimtok.trp and tells whether it lists the area; records gives the
// number of its records.
bool IsCorpse(const Str255& name, const Str255& path, uint32_t& records) {
    if (!OpenList(CorpseListFile, CorpseRecordSize, records)) ReportError(30, 1, ""_cp);
    bool listed = false;
    for (uint32_t i = 0; i < records && !listed && PendingIoResult == 0; ++i) {
        ReadRecord(CorpseListFile, &Listed);
        listed = PendingIoResult == 0 && SameString(Listed.BasePath, path) && SameString(Listed.AreaName, name);
    }
    // A list that cannot be read whole cannot tell whether the area is in it.
    if (TakeIoResult() != 0) {
        CloseFile(CorpseListFile);
        ReportError(30, 1, ""_cp);
    }
    return listed;
}

// The corpse just added goes again, and the run ends.
void DropCorpse(uint32_t corpses) {
    DiscardIoResult();
    CutBack(CorpseListFile, corpses);
    CloseList(CorpseListFile, corpses == 0);
    ReportError(30, 1, ""_cp);
}

// What is recorded for an area found dead.
void RecordDeadArea(const Str255& name, const Str255& path, const StatementSource& source, const Str255& rest) {
    LogEvent(DeadAreaFound, name);
    ReportOnIoError();

    uint32_t corpses = 0;
    if (IsCorpse(name, path, corpses)) {
        CloseFile(CorpseListFile);
        return;
    }
    CorpseRecord corpse{};
    AssignString(corpse.ConfigFile, source.FileName);
    AssignString(corpse.BasePath, path);
    AssignString(corpse.AreaName, name);
    corpse.RemoveOn = AddDaysToDate(Run.TodayDate, Settings.HowMany);
    SeekRecord(CorpseListFile, corpses);
    WriteRecord(CorpseListFile, &corpse);
    // What a failed write may have left of the record goes too.
    if (PendingIoResult != 0) DropCorpse(corpses);

    Group.area = name;
    Group.started = false;
    Str255 list = FindSubscriberList(rest, source);
    SubscriberScan scan = ScanSubscribers(list, source, name, &AppendAddressRecord);
    if (scan.sinkFailed) {
        if (!Group.started) DropCorpse(corpses);
        GiveUpArea(corpses, Group.start);
    }
    // A faulty list leaves no trace: the next survey finds the area dead
    // again.  A list without an address to notify leaves the corpse alone.
    if (Group.started) {
        if (scan.listError) CutBack(LetterQueueFile, Group.start);
        CloseList(LetterQueueFile, scan.listError && Group.start == 0);
    }
    if (scan.listError) CutBack(CorpseListFile, corpses);
    CloseList(CorpseListFile, scan.listError && corpses == 0);
}

}  // namespace

int32_t AreaDayLimit(const Str255& name) {
    Str255 key = UpperCaseAscii(name);
    for (int32_t n = EverFirstArea; n < Run.EverCount; ++n) {
        if (SameString(ReadStringRecord(EverStore, static_cast<uint32_t>(n)), key)) return NeverDies;
    }
    for (int32_t n = KillFirstArea; n < Run.KillCount; ++n) {
        if (SameString(ReadStringRecord(KillStore, static_cast<uint32_t>(n)), key)) return 0;
    }
    // The last rule for the area counts.
    int32_t limit = Settings.AllDay;
    if (Run.DaysCount != 0) {
        for (int32_t n = 0; n < Run.DayRuleCount; ++n) {
            NameDaysRecord rule = ReadNameDaysRecord(DaysStore, static_cast<uint32_t>(n));
            if (SameString(rule.name, key)) limit = RecordValue(rule);
        }
    }
    return limit;
}

void SurveyArea(const Str255& name, const Str255& path, const StatementSource& source, const Str255& rest) {
    DayNumber written = 0;
    if (!BaseDate(path, written)) return;
    int32_t limit = AreaDayLimit(name);
    if (limit == NeverDies) return;
    DayNumber last = AddDaysToDayNumber(written, limit);
    if (last > Run.Today) {
        if (Run.NextSurvey > last) Run.NextSurvey = last;
        return;
    }
    RecordDeadArea(name, path, source, rest);
}
