// The area survey: the day limit of an area, the death test on the date of
// its message base, and the records of an area found dead.
#include "survey/survey.h"

#include "config/settings.h"
#include "config/store.h"
#include "corpses/corpse_list.h"
#include "letters/queue.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "report/log.h"
#include "report/report.h"
#include "shared/calendar.h"
#include "shared/message_base.h"
#include "shared/run_state.h"
#include "shared/scan.h"
#include "tosser/subscribers.h"

namespace {


// Takes each address record of the subscriber scan into the area's letter
// group at once.
bool TakeAddressRecord(void* group, const Str255& record) {
    return AddAddressRecord(*static_cast<LetterGroup*>(group), record);
}

// What is recorded for an area found dead: its letter group first, then
// its corpse.  A run that stops between the two leaves letters queued
// without a corpse, and the next survey finds the area dead again, and its
// group standing in the queue, which it does not queue again; never a
// corpse whose letters were not queued, which would be removed with no
// letter ever sent.
Outcome RecordDeadArea(const Str255& name, const Str255& path, const StatementSource& source, const Str255& rest) {
    if (Outcome o = LogEvent(DeadAreaFound, name); Ends(o)) return o;
    if (Outcome o = ReportOnIoError(); Ends(o)) return o;

    bool listed = false;
    uint32_t corpses = 0;
    if (Outcome o = FindCorpse(name, path, listed, corpses); Ends(o) || listed) return o;

    LetterGroup group;
    StartLetterGroup(group, name, GroupKind::Unsubscribe);
    Str255 list = FindSubscriberList(rest, source);
    SubscriberScan scan{};
    Outcome scanned = ScanSubscribers(list, source, name, SubscriberRecordSink{&group, &TakeAddressRecord}, scan);
    if (scan.sinkFailed || scan.listError) {
        // A write failed (the run ends) or the list is faulty (the next
        // survey finds the area dead again): the area leaves no trace.
        DiscardIoResult();
        DropLetterGroup(group);
        LeaveCorpseList(corpses);
        return scan.sinkFailed ? ReportError(Report::DiskError) : scanned;
    }

    // A list without an address to notify leaves the corpse alone.
    CorpseRecord corpse{};
    AssignString(corpse.ConfigFile, source.FileName);
    AssignString(corpse.BasePath, path);
    AssignString(corpse.AreaName, name);
    corpse.RemoveOn = AddDaysToDate(Run.TodayDate, Settings.HowMany);
    if (Outcome o = AddCorpse(corpse, corpses); Ends(o)) {
        // The letters go too: the next survey finds the area again.
        DropLetterGroup(group);
        DiscardIoResult();
        return o;
    }
    CloseLetterGroup(group);
    CloseCorpseList();
    return scanned;
}

}  // namespace

int32_t AreaDayLimit(const Str255& name, DayRule* rule) {
    DayRule from = DayRule::AllDay;
    int32_t limit = Settings.AllDay;
    Str255 key = UpperCaseAscii(name);
    if (IsForeverArea(key)) {
        from = DayRule::Forever;
        limit = NeverDies;
    } else if (IsKillNowArea(key)) {
        from = DayRule::KillNow;
        limit = 0;
    } else if (LastDayRule(key, limit)) {  // the last rule for the area counts
        from = DayRule::Day;
    }
    if (rule != nullptr) *rule = from;
    return limit;
}

// The platform may take a base as missing from a listing of its folder
// read earlier in the run, without asking for the name (os.h, PathTime).
// A listing can only be stale by a base made after it was read, that is
// during this run: dated today, such a base is alive under any day limit
// but KILLNOW's, and a base taken as missing is only passed over, nothing
// logged, listed or erased for it.  The next survey dates it.
bool AreaBaseDate(const Str255& path, DayNumber& day) {
    Str255 name = path;  // at most 251 characters: the extension fits
    ConcatString(name, DatingExtension);
    // No packed time is 0: it would be day 0 of month 0 of 1980.
    int32_t time = 0;
    if (!NamedFileTime(name, time) || time == 0) return false;
    day = FileTimeToDayNumber(time);
    return true;
}

AreaJudgement JudgeArea(const Str255& name, const Str255& path) {
    AreaJudgement j{Standing::NoBase, 0, 0, DayRule::AllDay, 0};
    if (!AreaBaseDate(path, j.baseDate)) return j;
    j.limit = AreaDayLimit(name, &j.rule);
    if (j.limit == NeverDies) {
        j.standing = Standing::Forever;
        return j;
    }
    j.lastDay = AddDaysToDayNumber(j.baseDate, j.limit);
    j.standing = j.lastDay > Run.Today ? Standing::Living : Standing::Dead;
    return j;
}

Outcome SurveyArea(const Str255& name, const Str255& path, const StatementSource& source, const Str255& rest) {
    const AreaJudgement j = JudgeArea(name, path);
    if (j.standing == Standing::Living && Run.NextSurvey > j.lastDay) Run.NextSurvey = j.lastDay;
    if (j.standing != Standing::Dead) return Outcome::GoOn;
    return RecordDeadArea(name, path, source, rest);
}
