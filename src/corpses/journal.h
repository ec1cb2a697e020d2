// grimtok.jrn, the journal of a removal.
//
// grimtok.jrn holds records of 772 bytes.  Record 0, its head, names the
// configuration file whose copy is about to take its place, with the
// copy's size and checksum; an empty name says that no copy is on its way.
// Every record after it is a corpse: with a ConfigFile, one whose
// statement that copy leaves out; with none, an area removed already whose
// base files could not all be erased, tried again by every run until they
// are gone.  Between removals the journal holds its head, naming no file,
// and those areas, or it is not there.
#pragma once

#include "corpses/pass.h"
#include "corpses/placing.h"
#include "platform/cp866.h"

// The journal's name, one of the program's own files.
inline constexpr auto& JournalName = "grimtok.jrn"_cp;

// The head: record 0 of the journal.
struct JournalHead {
    Str255 ConfigFile;  // the file whose copy is on its way; empty: none
    uint8_t Mark[4];
    uint8_t CopySize[4];  // little-endian
    uint8_t CopySum[4];
    uint8_t Unused[CorpseRecordSize - sizeof(Str255) - 12];
};
static_assert(sizeof(JournalHead) == CorpseRecordSize, "the journal's head takes one of its records");

// The size and checksum of the copy the head names.
Fingerprint CopyOf(const JournalHead& head);

// Records on the disk, before the copy of file takes its place, the corpses
// of the pass whose statements the copy leaves out, after the areas whose
// bases wait.  False on a failure: a new journal is dropped again; one that
// held waiting areas stays, and since the copy will not take the file's
// place, the next run finds nothing to finish but what waits.
bool WriteJournal(const RewritePass& pass, const Str255& file, const Fingerprint& copy);
// After the rewrite of a file: the corpses of the pass whose base files
// are not all gone join the areas that wait, and the journal names no file
// any more (it goes when nothing waits).  A failure is left pending.
void SettleJournal(const RewritePass& pass);

// Reads the journal's head and, when it names a file, the corpses of that
// file into the pass; the journal stays open as the pass's list.  False
// when there is none.  A journal that is there but cannot be read is the
// disk error (unreadable).  One that is not of this program's making
// tells nothing: it goes.
bool ReadJournal(RewritePass& pass, JournalHead& head, bool& unreadable);
// The head alone, the journal closed again: false when there is none to
// read.
bool ReadJournalHead(JournalHead& head);
// The areas of the open journal whose bases wait are tried again; those
// whose files are all gone now leave it.
void EraseWaitingBases();
// The corpses of the pass read from the open journal whose bases are not
// all gone (baseLeft) wait in it from now on.  A failure is left pending.
void KeepWaitingBases(const RewritePass& pass);
// The open journal is done with: on the disk, naming no file, holding only
// the areas whose bases wait, or gone.  A failure is left pending.
void FinishJournal();

// Closes the journal, keeping it; a failure left pending before is kept
// for its taker.
void CloseJournal();
// Erases the journal; a failure left pending before is kept for its taker.
void DropJournal();
