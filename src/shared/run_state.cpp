/*
 * Gives the run's shared state and files their storage; FullRescanDue starts true.
 */
#include "shared/run_state.h"

RunState Run{};

TextFile OwnConfigText;
TextFile TosserConfigText;
TextFile WorkText;
RecordFile CorpseListFile;
RecordFile LetterQueueFile;
