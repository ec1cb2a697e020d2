// grimtok.let, the queue of addresses that still have to get the letters
// about a dead area.  Records of 256 bytes, each one string: a group is the
// marker "#&0", the area name, then address records, each a list of
// addresses with one blank after every address.
#pragma once

#include <stdint.h>

#include "platform/cp866.h"
#include "platform/short_str.h"

using QueueRecord = Str255;
constexpr uint16_t QueueRecordSize = 256;

inline constexpr const auto& LetterGroupMarker = "#&0"_cp;

inline bool IsGroupMarker(const QueueRecord& r) { return SameString(r, LetterGroupMarker); }

// Erases grimtok.let when no address is left in it.  The file is still
// open from the letter pass.  A failed operation keeps the file and leaves
// its result pending.
void EraseSpentQueue();
