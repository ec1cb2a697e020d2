/*
 * Holds the run's state, settings and file variables as single global objects, and puts the
 * settings back to their defaults.
 */
#include "run/run_state.h"

#include "config/settings.h"
#include "platform/cp866.h"

RunState Run{};
RunSettings Settings{};

TextFile OwnConfigText;
TextFile TosserConfigText;
TextFile WorkText;
RecordFile CorpseListFile;
RecordFile LetterQueueFile;

void ResetSettings() {
    AssignString(Settings.Path, WordTooLong);
    AssignString(Settings.WherePut, WordTooLong);
    AssignString(Settings.SetFlag, WordTooLong);
    AssignString(Settings.LogFile, "grimtok.log"_cp);
    Settings.AllDay = 50;
    // With 0, an area found dead gets today as its removal day.
    Settings.HowMany = 0;
    Settings.MakePkt = false;
    Settings.SetFlagGiven = false;
}
