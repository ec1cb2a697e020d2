// grimtok.let, the queue of addresses that still have to get letters about
// an area.  Records of 256 bytes, each one string: a group is its marker,
// the area name, then address records, each a list of addresses with one
// blank after every address.  The marker tells the group's kind: "#&0", an
// area found dead, whose addresses each get an AreaFix request "-" and a
// notice; "#&1", an area given back, whose addresses each get an AreaFix
// request "+".
//
// A run that stops while it adds a group may leave the group cut short at
// the end of the file: a marker alone, a marker and a name, part of a
// record.  That torn tail is no group: readers stop before it, and the
// next group added takes its place.  A marker of either kind is never
// taken for an area's name.
//
// This module alone reads and writes the file: the survey and the restore
// add a group through the operations below, the letter pass serves it
// (SendQueuedLetters) and the end of the run erases the spent queue.
#pragma once

#include <stdint.h>

#include "platform/cp866.h"
#include "platform/short_str.h"
#include "report/report.h"

using QueueRecord = Str255;
constexpr uint16_t QueueRecordSize = 256;

enum class GroupKind : uint8_t {
    Unsubscribe,  // an area found dead: the request "-" and the notice for each address
    Subscribe,    // an area given back: the request "+" for each address
};

inline constexpr const auto& LetterGroupMarker = "#&0"_cp;
inline constexpr const auto& SubscribeGroupMarker = "#&1"_cp;

inline const ShortStr<3>& GroupMarker(GroupKind kind) {
    return kind == GroupKind::Subscribe ? SubscribeGroupMarker : LetterGroupMarker;
}

// Whether the record is a group's marker; its kind when it is.
inline bool IsGroupMarker(const QueueRecord& r, GroupKind& kind) {
    if (SameString(r, LetterGroupMarker)) {
        kind = GroupKind::Unsubscribe;
        return true;
    }
    if (SameString(r, SubscribeGroupMarker)) {
        kind = GroupKind::Subscribe;
        return true;
    }
    return false;
}

inline bool IsGroupMarker(const QueueRecord& r) {
    GroupKind kind;
    return IsGroupMarker(r, kind);
}

// The group of an area being added, of its kind.  grimtok.let is opened
// (created when missing), and the marker and the area's name written, when
// the first address record comes: an area without an address to write to
// leaves the file alone.
//
// A run that stops after it queued an area's group and before it recorded
// what follows (the survey: the area's corpse) leaves the group in
// grimtok.let (whole, or cut short after an address record), and the next
// run finds the area again.  Such a group is not queued again: the address
// records that a group of the same kind and the area's name standing in
// the queue before the survey holds already, the same from its first on,
// are taken for the area's, and only those after them are added, as a
// group of their own.  Each standing group stands for one area of the
// survey.
struct LetterGroup {
    Str255 area;
    GroupKind kind;
    bool opened;        // grimtok.let is open for the group
    bool started;       // its marker and name are written
    uint32_t start;     // the records of grimtok.let before the group
    uint32_t records;   // the records of grimtok.let, a torn tail included
    uint32_t next;      // where its next record goes
    int32_t standing;   // the standing group matched with its records; -1: none
    uint32_t matched;   // the standing group's address records matched
};

void StartLetterGroup(LetterGroup& group, const Str255& area, GroupKind kind);
// Appends one address record to the group, or finds it in a standing
// group of the area; false when it could not be kept (the failure is left
// pending).
bool AddAddressRecord(LetterGroup& group, const Str255& record);
// Takes the group out of grimtok.let again and closes the file; a file
// left empty is erased.
void DropLetterGroup(const LetterGroup& group);
// The group is complete: the file is closed.
void CloseLetterGroup(const LetterGroup& group);
// Forgets the groups that stood in grimtok.let: a survey (or a restore)
// begins, and the groups standing in the queue now are read again by its
// first address record.
void ForgetStandingGroups();

// Empties the address records of every "#&0" group of the area (the name
// as it is, compared byte for byte) where they stand, each written back at
// once: a run that stops midway leaves every record whole, with its
// addresses or empty.  The letter pass then writes nothing for them, and
// the spent queue goes as ever.  A torn tail is left alone; without
// grimtok.let there is nothing to do.  The file is closed again.  A queue
// that cannot be opened, read or written ends the run (error 30), as does
// a disk error pending on entry.
Outcome DropQueuedGroups(const Str255& area);

// Whether grimtok.let can be opened; it is closed again.  A failure pending
// when it is asked is the disk error, which ends the run: it is not taken
// for a missing file.
Outcome LetterQueueExists(bool& exists);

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
