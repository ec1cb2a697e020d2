#include "preview/area_table.h"

#include <algorithm>
#include <climits>
#include <set>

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
#include "shared/message_base.h"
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
    } else if (j.standing == Standing::NoBase) {
        a.status = AreaState::NoBase;
    } else if (j.standing == Standing::Forever) {
        a.status = AreaState::Never;
    } else {
        a.diesOn = j.lastDay;
        a.status = j.standing == Standing::Dead ? AreaState::Dead : AreaState::Alive;
    }
    s.areas.push_back(a);
    return Outcome::GoOn;
}

Outcome NoLink(void*, const Str255&, const Str255&, const Str255&) { return Outcome::GoOn; }

// The configuration files the run reads, as the store names them once the
// settings are loaded and the configuration read: grimtok.cfg, the list
// files of include.cre, ventrix.cfg and the include files of days.cre.
std::vector<std::string> ConfigurationFiles() {
    std::vector<std::string> names = {"grimtok.cfg"};
    if (IncludeStore.open) {
        const uint32_t lists = RecordCount(IncludeStore);
        for (uint32_t i = 0; i < lists && PendingIoResult == 0; ++i) {
            names.push_back(Text(ReadNameDaysRecord(IncludeStore, i).name));
        }
    }
    if (Run.TosserConfigPath.len != 0) names.push_back(Text(Run.TosserConfigPath));
    if (DaysStore.open) {
        for (int32_t k = 1; k <= Run.TosserIncludeCount && PendingIoResult == 0; ++k) {
            names.push_back(Text(StoredTosserInclude(k)));
        }
    }
    DiscardIoResult();
    return names;
}

// A base's path as file names are shown: the directories and the name as
// they are on the disk when its dating file is there, else as written.
std::string ShownBase(const OverlayOs& os, const std::string& base) {
    if (base.empty()) return base;
    const std::string dating(reinterpret_cast<const char*>(DatingExtension.ch), DatingExtension.len);
    std::string shown = os.ShownName(base + dating);
    return shown.substr(0, shown.size() - dating.size());
}

}  // namespace

bool LooksLikeUtf8(const std::string& bytes) {
    bool sequence = false;
    for (size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte gives the length and the least code point; no
        // overlong forms, no surrogates, nothing past U+10FFFF.
        size_t length = 0;
        unsigned least = 0, code = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2, least = 0x80, code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3, least = 0x800, code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4, least = 0x10000, code = c & 0x07;
        } else {
            return false;
        }
        if (i + length > bytes.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        sequence = true;
        i += length;
    }
    return sequence;
}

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
    std::set<std::string> read;
    for (const std::string& name : ConfigurationFiles()) {
        const std::string key = os.KeyOf(os.HostPath(name));
        if (!read.insert(key).second) continue;
        const std::string file = os.Shown(key);
        std::string bytes;
        if (OverlayOs::ReadReal(key, OsLinkRule::Follow, bytes) && LooksLikeUtf8(bytes)) s.utf8Files.push_back(file);
    }
    CloseText(Console);
    s.notes = CrLfLines(os.ConsoleText().substr(shown));
    // Every file as the report shows file names, now that the corpses have
    // been found among the areas by the names their records hold.
    for (AreaState& a : s.areas) {
        a.file = os.ShownName(a.file);
        a.base = ShownBase(os, a.base);
    }
    for (CorpseEntry& c : s.corpses) {
        if (!c.file.empty()) c.file = os.ShownName(c.file);
        c.base = ShownBase(os, c.base);
    }
    // What dies soonest first; areas that never die last.
    auto due = [](const AreaState& a) {
        return a.status == AreaState::Never || a.status == AreaState::NoBase ? INT_MAX : a.diesOn;
    };
    std::stable_sort(s.areas.begin(), s.areas.end(), [&](const AreaState& a, const AreaState& b) {
        if (due(a) != due(b)) return due(a) < due(b);
        return a.name < b.name;
    });
    return s;
}

}  // namespace preview
