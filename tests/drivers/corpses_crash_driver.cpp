// Removes the due corpses of the directory it is started in, as the end of
// a run does (with the log grimtok.log there).  The crash test kills it at
// chosen moments.
#include "config/settings.h"
#include "corpses/rewrite.h"
#include "platform/cp866.h"
#include "run/run.h"
#include "run/run_state.h"

int main() {
    AssignString(Settings.LogFile, "grimtok.log"_cp);
    AssignFile(CorpseListFile, "grimtok.trp"_cp);
    ComputeToday();
    // Like the run, the driver ends with status 0 whatever the removal met.
    static_cast<void>(RemoveDueCorpses());
    return 0;
}
