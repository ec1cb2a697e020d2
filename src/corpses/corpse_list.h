// grimtok.trp, the list of dead areas waiting for their removal day.  This
// module alone reads and writes it: the survey adds a corpse through the
// operations below, the rewrite marks the corpses it removed, and the end
// of the run compacts the list.
#pragma once

#include <stdint.h>

#include "platform/short_str.h"
#include "report/report.h"
#include "shared/calendar.h"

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

// ---- adding the corpse of an area found dead ------------------------------

// Opens grimtok.trp (creating it when it is missing) and tells whether it
// lists the area already, by its base path and name; records is the number
// of its whole records (part of a record that a crash left at its end is
// no corpse; the next record added takes its place).  The list of a listed
// area is closed again, any other is left open for AddCorpse.  A list that
// cannot be opened or read whole ends the run (error 30).
Outcome FindCorpse(const Str255& name, const Str255& path, bool& listed, uint32_t& records);
// Appends corpse after the `records` records of the open list.  What a
// failed write may have left of it goes again, the list is closed (erased
// when left empty), and the run ends (error 30).
Outcome AddCorpse(const CorpseRecord& corpse, uint32_t records);
// The list of `records` records is closed without a corpse added (erased
// when it is empty).
void LeaveCorpseList(uint32_t records);
// The list is closed with the corpse added.
void CloseCorpseList();
// Forgets what the corpse lookups know of grimtok.trp: a run starts, or the
// list may have changed beside them.
void ForgetCorpseIndex();

// ---- the end of the run ----------------------------------------------------

// Whether grimtok.trp can be opened; it is closed again.  A failure pending
// when it is asked is the disk error, which ends the run: it is not taken
// for a missing file.
Outcome CorpseListExists(bool& exists);
// A corpse of grimtok.trp is due, or one marked removed is left over for
// the compaction.  A failed read answers false and leaves its result
// pending.
bool AnyCorpseDue();
// Drops the removed and all other due corpses from grimtok.trp (with
// keepDue, only the removed: a file whose corpses wait for the next run was
// passed over), keeping the order of the rest; erases the file when
// nothing is left in it.
Outcome CompactCorpseList(bool keepDue = false);
// Event 7, "    Удалена мертвая эха " + the area's name, for each of the
// corpses that is marked removed (its ConfigFile empty), in their order.
// A line that cannot be written stops it, its failure left pending.
Outcome LogRemovedAreas(const CorpseRecord* corpses, uint32_t count);
