// Removing due dead areas from the echo processor's configuration and
// their message bases from the disk.
#pragma once

#include "platform/cp866.h"
#include "report/report.h"

// The journal of a removal, one of the program's own files.
inline constexpr auto& JournalName = "grimtok.jrn"_cp;

// Every configuration file that defines a due corpse of grimtok.trp is
// copied into grimtok.tmp without the corpses' ECHOAREA statements (each
// found by its area name and base path).  The corpses the copy leaves out
// are recorded in the journal grimtok.jrn, and the copy, complete and on
// the disk, takes the file's place in one step, unless the file has
// changed since it was read (it is then copied again; one that keeps
// changing is left for the next run).  Only then are the areas' four base
// files erased, their removals logged and their corpses marked removed;
// the journal goes, and the list is compacted at the end.  A file that
// cannot be opened is reported (error 31, a warning) and passed over: the
// corpses of a file that is gone are dropped with their bases kept, those
// of a file that cannot be read wait for the next run.  Any other failure
// ends the run with error 30; until the copy is in place nothing is
// changed, so the next run tries again.
Outcome RemoveDueCorpses();

// What a removal that stopped between putting a copy in place and marking
// its corpses left, finished before anything else acts on grimtok.trp
// (the rules stand in rewrite.cpp).  At the start of a run, before the
// settings: a journaled file that is missing gets back the old text that a
// replacement in two steps kept beside it.  A failure is error 30.
Outcome PutBackKeptOldText();
// Once the settings are loaded, before the survey: the corpses whose
// statements are gone from the journaled file have their bases erased,
// their removals logged and their records marked; the others are
// forgotten.  The journal goes.
Outcome FinishInterruptedRemoval();
