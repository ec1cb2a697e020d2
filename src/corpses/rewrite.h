// Removing due dead areas from the echo processor's configuration and
// their message bases from the disk.
#pragma once

#include "report/report.h"

// Every configuration file that defines a due corpse of grimtok.trp is
// copied into grimtok.tmp without the corpses' ECHOAREA statements, and the
// copy, complete and on the disk, takes the file's place in one step.  Only
// then are the areas' four base files erased, their corpses marked removed
// and the removals logged; the list is compacted at the end.  A file that
// cannot be opened ends the run with error 31, any other failure with
// error 30; until the copy is in place nothing is changed, so the next run
// tries again.
Outcome RemoveDueCorpses();
