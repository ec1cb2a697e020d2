/*
 * Defines the run's one settings record and restores its defaults.
 */
#include "shared/run_settings.h"

RunSettings Settings{};

void ResetSettings() {
    // Unset is one NUL, which IsWordTooLong detects, not length 0.
    AssignString(Settings.Path, WordTooLong);
    AssignString(Settings.WherePut, WordTooLong);
    AssignString(Settings.SetFlag, WordTooLong);
    AssignString(Settings.LogFile, "grimtok.log"_cp);
    Settings.AllDay = 50;
    Settings.HowMany = 0;
    Settings.MakePkt = false;
    Settings.SetFlagGiven = false;
}
