// Removing due dead areas from the echo processor's configuration and
// their message bases from the disk.
#pragma once

#include "corpses/journal.h"
#include "report/report.h"

// Every configuration file of the echo processor (ventrix.cfg and the
// include files the configuration names) that defines a due corpse of
// grimtok.trp is copied into grimtok.tmp, byte for byte, without the lines
// of the corpses' ECHOAREA statements (each found by its area name and
// base path); a file that would lose none stays as it is.  The corpses
// the copy leaves out are recorded in the journal grimtok.jrn with the
// copy's size and checksum, and the copy, complete and on the disk, takes
// the file's place in one step (the place of the file a symbolic link
// leads to), unless the file has changed since it was read (it is then
// copied again; one that keeps changing is left for the next run); where
// the system lets it, lines appended to the old file in between are
// appended to the new one.  Only then are the areas' four base files
// erased (a file that cannot be is a warning, and its area waits in the
// journal), their removals logged and their corpses marked removed; the
// list is compacted at the end.  A corpse of any other file is dropped
// with a warning (message 40) and nothing done for it.  A file that cannot
// be opened is reported (error 31, a warning) and passed over: the
// corpses of a file that is gone are dropped with their bases kept, those
// of a file that cannot be read wait for the next run.  Any other failure
// ends the run with error 30; until the copy is in place nothing is
// changed, so the next run tries again.
Outcome RemoveDueCorpses();

// What a removal that stopped between putting a copy in place and marking
// its corpses left, finished before the end of the run acts on grimtok.trp
// (the rules stand in rewrite.cpp).  At the start of a run, before the
// settings: a journaled file that is missing gets back the old text that a
// replacement in two steps kept beside it.  A failure is error 30.
Outcome PutBackKeptOldText();
// Once the survey is done, so that the configuration's files are known:
// the areas whose base files wait are tried again; the corpses of a
// journaled file of the configuration whose text in place begins with the
// recorded copy have their bases erased, their removals logged and their
// records marked; the journal keeps only what still waits.
Outcome FinishInterruptedRemoval();
