// Whether the compiled store can be reused, and the closing steps that
// bring it up to date at the end of a run.
#pragma once

#include "report/report.h"

// Leaves the store files open and the settings and counts set, loaded from
// the store or freshly compiled from grimtok.cfg (always compiled when
// forced).  The checks only decide whether to rebuild; what ends the run
// here is a disk error, a missing ventrix.cfg (4) and a list file recorded
// as missing (38), and every fault of grimtok.cfg met by the compilation.
Outcome LoadCompiledStore(bool force);

// The closing steps at the end of a run: the run marker back to "nor",
// then the file times and checksums that the next run compares, and the
// store files closed.
Outcome CloseStore();
