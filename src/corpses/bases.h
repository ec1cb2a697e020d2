// The files of a removed area's message base.
#pragma once

#include "corpses/corpse_list.h"

// Erases the base files of the corpse's area; true when none of them is
// left.  A file that is there and cannot be erased (held open by the echo
// processor, a disk error) is named in a warning, shown and logged.
bool EraseBase(const CorpseRecord& c);
