// grimtok.trp, the list of dead areas waiting for their removal day, and
// the test whether the letter queue or the corpse list exists.
#pragma once

#include <stdint.h>

#include "platform/short_str.h"
#include "run/calendar.h"

// One dead area, in the order in which the areas were found dead.
struct CorpseRecord {
    // The echo processor's configuration file that holds the area's
    // ECHOAREA statement, as its reader named it.  Empty once the area has
    // been removed in this run.
    Str255 ConfigFile;
    Str255 BasePath;  // the message base, without extension
    Str255 AreaName;
    // From this day on the area may be removed.  Stored little-endian.
    DayNumber RemoveOn;
};

constexpr uint16_t CorpseRecordSize = 772;
static_assert(sizeof(CorpseRecord) == CorpseRecordSize, "a corpse record takes 772 bytes on disk");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records are stored in the machine's byte order");

// The removal day has come and the area is not removed yet.
bool CorpseDue(const CorpseRecord& r);

// which = 1: grimtok.let can be opened; any other value: grimtok.trp.  A
// result pending when it is asked is the disk error (30), which ends the run.
bool QueueExists(int32_t which);
// A corpse of grimtok.trp is due, or one marked removed is left over for
// the compaction.  A failed read answers false and leaves its result
// pending.
bool AnyCorpseDue();
// Drops the removed and all other due corpses from grimtok.trp, keeping
// the order of the rest; erases the file when nothing is left in it.
void CompactCorpseList();
// Event 7, "    Удалена мертвая эха " + the area's name, for each of the
// corpses that is marked removed (its ConfigFile empty), in their order.
void LogRemovedAreas(const CorpseRecord* corpses, uint32_t count);
