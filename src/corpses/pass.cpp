/*
 * Holds the corpses of one rewrite in memory as positions and hashes, while the records stay in
 * the list, which must remain open. Lookups probe a hash table keyed by area name and reread a
 * record to confirm a match. Entries are not taken out of the table; their fate decides whether a
 * lookup still sees them.
 */
#include "corpses/pass.h"

#include "shared/run_state.h"

void StartPass(RewritePass& pass, RecordFile& list) {
    pass.list = &list;
    // Only a pass that held corpses has slots to clear: the first pass of
    // a run finds them zero and leaves their pages untouched.
    if (pass.count != 0) {
        for (uint32_t& slot : pass.slots) slot = 0;
    }
    pass.count = 0;
    pass.met = 0;
}

void AddToPass(RewritePass& pass, const CorpseRecord& c, uint32_t position) {
    // The caller makes sure that count is below PassCapacity. At least half of the slots then stay
    // empty, which is what ends every probe.
    const uint32_t k = pass.count++;
    pass.entries[k] = {position, HashString(c.AreaName), HashString(c.BasePath)};
    pass.fates[k] = Fate::Waiting;
    pass.baseLeft[k] = false;
    // Hash 0x20005 starts at slot 5; if that is taken, slot 6 is tried, and the last slot wraps
    // round to 0.
    uint32_t i = pass.entries[k].nameHash & (PassSlots - 1);
    while (pass.slots[i] != 0) i = (i + 1) & (PassSlots - 1);
    pass.slots[i] = k + 1;
}

uint32_t GatherPass(RewritePass& pass, const Str255& file, uint32_t start, uint32_t count) {
    StartPass(pass, CorpseListFile);
    CorpseRecord corpse{};
    SeekRecord(CorpseListFile, start);
    for (uint32_t j = start; j < count; ++j) {
        ReadRecord(CorpseListFile, &corpse);
        if (PendingIoResult != 0) break;
        if (!CorpseDue(corpse) || !SameString(corpse.ConfigFile, file)) continue;
        // Tested only once another matching corpse turns up, so a pass that is exactly full still
        // gives count when nothing is left over.
        if (pass.count == PassCapacity) return j;
        AddToPass(pass, corpse, j);
    }
    return count;
}

void UnmarkPass(RewritePass& pass) {
    // Entries and slots stay valid, so the same pass can be searched again without rereading the
    // list.
    for (uint32_t k = 0; k < pass.count; ++k) pass.fates[k] = Fate::Waiting;
    pass.met = 0;
}

void ReadPassCorpse(const RewritePass& pass, uint32_t k, CorpseRecord& c) {
    SeekRecord(*pass.list, pass.entries[k].position);
    ReadRecord(*pass.list, &c);
}

bool NamesACorpse(const RewritePass& pass, const Str255& areaName) {
    const uint32_t nameHash = HashString(areaName);
    for (uint32_t i = nameHash & (PassSlots - 1); pass.slots[i] != 0; i = (i + 1) & (PassSlots - 1)) {
        const uint32_t k = pass.slots[i] - 1;
        if (pass.entries[k].nameHash == nameHash && pass.fates[k] == Fate::Waiting) return true;
    }
    return false;
}

int32_t FindWaiting(const RewritePass& pass, const Str255& areaName, const Str255& basePath) {
    const uint32_t nameHash = HashString(areaName), pathHash = HashString(basePath);
    CorpseRecord c{};
    for (uint32_t i = nameHash & (PassSlots - 1); pass.slots[i] != 0; i = (i + 1) & (PassSlots - 1)) {
        const uint32_t k = pass.slots[i] - 1;
        const PassEntry& e = pass.entries[k];
        // Corpses with equal names are probed in the order they were added, so a repeated
        // statement takes the next one still waiting.
        if (e.nameHash != nameHash || e.pathHash != pathHash || pass.fates[k] != Fate::Waiting) continue;
        ReadPassCorpse(pass, k, c);
        if (PendingIoResult != 0) return -1;
        if (SameString(c.AreaName, areaName) && SameString(c.BasePath, basePath)) return static_cast<int32_t>(k);
    }
    return -1;
}

bool TakeStatement(RewritePass& pass, const Str255& areaName, const Str255& basePath) {
    const int32_t k = FindWaiting(pass, areaName, basePath);
    if (k < 0) return false;
    pass.fates[k] = Fate::Met;
    ++pass.met;
    return true;
}
