// grimtok.trp, the list of dead areas waiting for their removal day, and
// the test whether the letter queue or the corpse list exists.
#pragma once

#include <stdint.h>

// which = 1: grimtok.let can be opened; any other value: grimtok.trp.
bool QueueExists(int32_t which);
// A corpse whose removal day has come and that is not removed yet.
bool AnyCorpseDue();
void CompactCorpseList();
