// The state of a node's echo areas on a day, and its corpse list and letter
// queue as they stand: read with the program's own code (its store, its
// reader of the Ventrix configuration, its day limits and base dates) over
// a fresh layer in memory.
#pragma once

#include <time.h>

#include <cstdint>
#include <string>
#include <vector>

#include "letters/queue.h"
#include "shared/calendar.h"
#include "survey/survey.h"

namespace preview {

using Text866 = std::string;

struct AreaState {
    enum Status : uint8_t { Alive, Dead, Corpse, Never, NoBase };
    Text866 name;
    Text866 file;  // the configuration file, as the report shows file names
    Text866 base;  // the base's path without extension, the same way
    bool hasBase;
    DayNumber lastWrite;  // the date of its .sqp file
    int32_t ageDays;      // from lastWrite to the day
    int32_t limitDays;    // NeverDies for a FOREVER area
    DayRule rule;
    Status status;
    // Alive, Dead: the area's last day; Corpse: its removal day; Never,
    // NoBase: 0.
    DayNumber diesOn;
};

struct CorpseEntry {
    Text866 area;
    Text866 base;  // as the report shows file names
    Text866 file;  // the same; empty: removed by a run that did not finish
    DayNumber removeOn;
};

struct QueueGroup {
    Text866 area;
    GroupKind kind;  // of an area found dead, or of one given back
    std::vector<Text866> addresses;
};

struct NodeState {
    DayNumber day = 0;
    std::vector<AreaState> areas;  // what dies soonest first
    std::vector<CorpseEntry> corpses;
    std::vector<QueueGroup> queue;
    // What the program showed while the store and the configuration were
    // read: a fault that kept areas from the table.
    std::vector<Text866> notes;
    // The configuration files the run reads (grimtok.cfg, its list files,
    // ventrix.cfg and its include files) whose text looks like UTF-8, as
    // the report shows file names.
    std::vector<std::string> utf8Files;
};

// The node in the working directory on the day `start` lies in.
NodeState ReadNodeState(const timespec& start);

// Days from one date to another (negative when `to` comes first).
int32_t DaysBetween(DayNumber from, DayNumber to);

// Whether bytes read as code page 866 are rather UTF-8: every byte above
// 127 belongs to a well-formed UTF-8 sequence, and there is at least one.
// The program takes a configuration's letters as code page 866, so a link
// name written in UTF-8 would reach its letters garbled.
bool LooksLikeUtf8(const std::string& bytes);

}  // namespace preview
