// The due corpses of the configuration file in hand, in the order of the
// list they come from (grimtok.trp, or the journal being finished): their
// positions there, with hashes of their area names and base paths, so that
// the corpse of a statement is found without a look at the others.  A file
// with more due corpses than a pass holds is rewritten once more for the
// rest.
#pragma once

#include <stdint.h>

#include "corpses/corpse_list.h"
#include "platform/files.h"

constexpr uint32_t PassCapacity = 65536;
constexpr uint32_t PassSlots = 2 * PassCapacity;  // a power of two

// What became of a corpse of the pass.
enum class Fate : uint8_t {
    Waiting,  // its statement has not been met
    Met,      // its statement was met, and left out of the copy
    Marked,   // finishing a journal: marked removed in grimtok.trp
};

struct PassEntry {
    uint32_t position;  // the record's number in its list
    uint32_t nameHash;
    uint32_t pathHash;
};

struct RewritePass {
    RecordFile* list;  // the list the corpses are read from, open
    uint32_t count;
    uint32_t met;
    PassEntry entries[PassCapacity];
    Fate fates[PassCapacity];
    bool baseLeft[PassCapacity];  // its statement left out, its base files not all erased
    uint32_t slots[PassSlots];    // an entry's number + 1 by its name's hash; 0 for none
};

// An empty pass over the corpses of `list`, which is open.
void StartPass(RewritePass& pass, RecordFile& list);
// Takes the corpse at `position` of the list into the pass, its statement
// not met.
void AddToPass(RewritePass& pass, const CorpseRecord& c, uint32_t position);
// Takes the due corpses of file from position start of grimtok.trp on into
// the pass, as many as it holds.  Gives the position of the first one left
// over, or count when none is.
uint32_t GatherPass(RewritePass& pass, const Str255& file, uint32_t start, uint32_t count);
// The corpses of the pass as gathered, none of their statements met.
void UnmarkPass(RewritePass& pass);

// Reads corpse k of the pass from its list; a failed read leaves its
// result pending.
void ReadPassCorpse(const RewritePass& pass, uint32_t k, CorpseRecord& c);
// Whether a corpse of the pass whose statement has not been met yet may
// have this area name: one whose name has the same hash.  (A name that only
// shares the hash costs a look at the statement's base path.)
bool NamesACorpse(const RewritePass& pass, const Str255& areaName);
// The first corpse of the pass with this area name and base path whose
// statement has not been met yet; -1 for none.  A failed read of the list
// leaves its result pending, and gives -1.
int32_t FindWaiting(const RewritePass& pass, const Str255& areaName, const Str255& basePath);
// That corpse's statement is met: true when there is one.  Another
// statement of the same area name names another area.
bool TakeStatement(RewritePass& pass, const Str255& areaName, const Str255& basePath);
