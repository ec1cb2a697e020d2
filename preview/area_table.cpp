#include "preview/area_table.h"

#include <algorithm>
#include <climits>

#include "config/settings.h"
#include "config/store.h"
#include "config/store_check.h"
#include "corpses/corpse_list.h"
#include "letters/queue.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "preview/overlay_os.h"
#include "preview/run_preview.h"
#include "run/run.h"
#include "shared/run_state.h"
#include "tosser/reader.h"

namespace preview {

namespace {

template <unsigned N>
std::string Text(const ShortStr<N>& s) {
    return std::string(reinterpret_cast<const char*>(s.ch), s.len);
}

// Each record of one of the program's lists as it stands, through the
// program's own record files.
template <class Record, class Take>
void ReadList(RecordFile& file, uint16_t size, Take take) {
    OpenRecordsRead(file, size);
    if (TakeIoResult() != 0) return;
    uint32_t count = RecordCount(file);
    Record r{};
    for (uint32_t i = 0; i < count && PendingIoResult == 0; ++i) {
        ReadRecord(file, &r);
        if (PendingIoResult == 0) take(r);
    }
    CloseFile(file);
    TakeIoResult();
}

// grimtok.trp as it stands.
std::vector<CorpseEntry> ReadCorpses() {
    std::vector<CorpseEntry> corpses;
    ReadList<CorpseRecord>(CorpseListFile, CorpseRecordSize, [&](const CorpseRecord& r) {
        corpses.push_back({Text(r.AreaName), Text(r.BasePath), Text(r.ConfigFile), r.RemoveOn});
    });
    return corpses;
}

// grimtok.let as it stands: each group's area and the addresses left in it.
std::vector<QueueGroup> ReadQueue() {
    std::vector<QueueGroup> groups;
    bool nameNext = false;
    GroupKind kind = GroupKind::Unsubscribe;
    ReadList<QueueRecord>(LetterQueueFile, QueueRecordSize, [&](const QueueRecord& r) {
        if (IsGroupMarker(r, kind)) {
            nameNext = true;
        } else if (nameNext) {
            groups.push_back({Text(r), kind, {}});
            nameNext = false;
        } else if (!groups.empty()) {
            std::string record = Text(r);
            for (size_t at = 0; at < record.size();) {
                size_t blank = record.find(' ', at);
                if (blank == std::string::npos) blank = record.size();
                if (blank > at) groups.back().addresses.push_back(record.substr(at, blank - at));
                at = blank + 1;
            }
        }
    });
    return groups;
}

struct TableReading {
    NodeState* state;
};

// One echo area of the full read: its base date and day limit as the
// survey takes them, and where it stands on the day.
Outcome TakeArea(void* context, const Str255& name, const Str255& path, const StatementSource& source,
                 const Str255&) {
    NodeState& s = *static_cast<TableReading*>(context)->state;
    AreaState a{};
    a.name = Text(name);
    a.base = Text(path);
    a.file = Text(source.FileName);
    // The survey's own judgement of the area.
    const AreaJudgement j = JudgeArea(name, path);
    a.hasBase = j.standing != Standing::NoBase;
    a.lastWrite = j.baseDate;
    if (a.hasBase) {
        a.limitDays = j.limit;
        a.rule = j.rule;
    } else {
        a.limitDays = AreaDayLimit(name, &a.rule);
    }
    a.ageDays = a.hasBase ? DaysBetween(a.lastWrite, Run.Today) : 0;
    auto corpse = std::find_if(s.corpses.begin(), s.corpses.end(), [&](const CorpseEntry& c) {
        return !c.file.empty() && c.base == a.base && c.area == a.name;
    });
    if (corpse != s.corpses.end()) {
        a.status = AreaState::Corpse;
        a.diesOn = corpse->removeOn;
    } else if (j.standing == Standing::NoBase || j.standing == Standing::Forever) {
        a.status = AreaState::Never;
    } else {
        a.diesOn = j.lastDay;
        a.status = j.standing == Standing::Dead ? AreaState::Dead : AreaState::Alive;
    }
    s.areas.push_back(a);
    return Outcome::GoOn;
}

Outcome NoLink(void*, const Str255&, const Str255&, const Str255&) { return Outcome::GoOn; }

}  // namespace

int32_t DaysBetween(DayNumber from, DayNumber to) {
    // By the program's own calendar: the n for which n days after `from`
    // is `to` (days only carry forward, so a later `from` counts back).
    if (to < from) return -DaysBetween(to, from);
    int32_t low = 0, high = 1;
    while (AddDaysToDayNumber(from, high) < to && high < (1 << 29)) high *= 2;
    while (low < high) {
        const int32_t mid = low + (high - low) / 2;
        if (AddDaysToDayNumber(from, mid) < to) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

NodeState ReadNodeState(const timespec& start) {
    OverlayOs os(start);
    // A preview has run before on another layer.
    StartAsAFreshProcess();
    BindRunFiles();
    NodeState s;
    s.corpses = ReadCorpses();
    s.queue = ReadQueue();
    size_t shown = os.ConsoleText().size();
    if (!Ends(LoadCompiledStore(false))) {
        ComputeToday();
        TableReading reading{&s};
        static_cast<void>(ReadTosserConfig(TosserPass::FullRead, StatementHandlers{&reading, &TakeArea, &NoLink}));
    }
    ComputeToday();
    s.day = Run.Today;
    CloseText(Console);
    s.notes = CrLfLines(os.ConsoleText().substr(shown));
    // What dies soonest first; areas that never die last.
    auto due = [](const AreaState& a) { return a.status == AreaState::Never ? INT_MAX : a.diesOn; };
    std::stable_sort(s.areas.begin(), s.areas.end(), [&](const AreaState& a, const AreaState& b) {
        if (due(a) != due(b)) return due(a) < due(b);
        return a.name < b.name;
    });
    return s;
}

}  // namespace preview
