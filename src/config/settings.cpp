/*
 * Derives the ventrix.cfg path and tests the letter directory from the current Settings, so PATH
 * and WHEREPUT must be set first; the test reuses WorkText.
 */
#include "config/settings.h"

#include "platform/cp866.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "shared/run_state.h"

void LocateTosserConfig() { Run.TosserConfigPath = PathInDirectory(Settings.Path, "ventrix.cfg"_cp); }

bool LetterDirectoryTakesFiles() {
    AssignText(WorkText, PathInDirectory(Settings.WherePut, UnfinishedLetterName));
    CreateNewText(WorkText);
    if (TakeIoResult() != 0) return false;
    CloseText(WorkText);
    EraseFile(WorkText);
    return true;
}
