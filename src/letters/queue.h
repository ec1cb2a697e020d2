// grimtok.let, the queue of addresses that still have to get the letters
// about a dead area.  Records of 256 bytes, each one string: a group is the
// marker "#&0", the area name, then address records, each a list of
// addresses with one blank after every address.
//
// A run that stops while it adds a group may leave the group cut short at
// the end of the file: a marker alone, a marker and a name, part of a
// record.  That torn tail is no group: readers stop before it, and the
// next group added takes its place.  A marker is never taken for an area's
// name.
//
// This module alone reads and writes the file: the survey adds a group
// through the operations below, the letter pass serves it
// (SendQueuedLetters) and the end of the run erases the spent queue.
#pragma once

#include <stdint.h>

#include "platform/cp866.h"
#include "platform/short_str.h"

using QueueRecord = Str255;
constexpr uint16_t QueueRecordSize = 256;

inline constexpr const auto& LetterGroupMarker = "#&0"_cp;

inline bool IsGroupMarker(const QueueRecord& r) { return SameString(r, LetterGroupMarker); }

// The group of a dead area being added.  grimtok.let is opened (created
// when missing), and the marker and the area's name written, when the
// first address record comes: an area without an address to notify leaves
// the file alone.
struct LetterGroup {
    Str255 area;
    bool started;
    uint32_t start;  // the records of grimtok.let before the group
};

void StartLetterGroup(LetterGroup& group, const Str255& area);
// Appends one address record to the group; false when it could not be
// kept (the failure is left pending).
bool AddAddressRecord(LetterGroup& group, const Str255& record);
// Takes the group out of grimtok.let again and closes the file; a file
// left empty is erased.
void DropLetterGroup(const LetterGroup& group);
// The group is complete: the file is closed.
void CloseLetterGroup(const LetterGroup& group);

// Whether grimtok.let can be opened; it is closed again.
bool LetterQueueExists();

// The records of the open queue up to the end of its last whole group (the
// marker, the name and at least one address record), from the whole
// records it holds.  A failed read leaves its result pending.
uint32_t WholeQueueRecords(uint32_t records);

// Opens grimtok.let for reading it from its first record; gives the number
// of its last record before a torn tail that a stopped run left (-1 when
// no whole group is there).  A failure leaves its result pending.
int32_t OpenWholeQueue();

// Erases grimtok.let when no address is left in it.  The file is still
// open from the letter pass.  A failed operation keeps the file and leaves
// its result pending.
void EraseSpentQueue();
