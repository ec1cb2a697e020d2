/*
 * Defines the run-wide state and file variables and resets them together.
 */
#include "shared/run_state.h"

#include "shared/run_settings.h"

RunState Run{};

TextFile OwnConfigText;
TextFile TosserConfigText;
TextFile WorkText;
RecordFile CorpseListFile;
RecordFile LetterQueueFile;

void ResetRunState() {
    Run = RunState{};
    // Path, WherePut and SetFlag become empty here, not WordTooLong.
    Settings = RunSettings{};
    PendingIoResult = {IoOk, 0};
    TextFile* const texts[] = {&OwnConfigText, &TosserConfigText, &WorkText};
    // Only the mode changes; assigned names stay.
    for (TextFile* t : texts) t->mode = TextMode::Closed;
    CorpseListFile.open = false;
    LetterQueueFile.open = false;
}
