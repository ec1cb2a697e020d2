// What the settings of grimtok.cfg name: ventrix.cfg and the letter
// directory.
#pragma once

#include "platform/cp866.h"
#include "platform/short_str.h"
#include "shared/run_settings.h"

// Run.TosserConfigPath: ventrix.cfg in the PATH directory.
void LocateTosserConfig();

// A letter is written whole under this name in the letter directory, then
// given its own name in one step.  Mail software takes it for no letter.
// The check of the letter directory at the start of every run makes and
// erases a file of this name, so one that a crash left goes then.
inline constexpr const auto& UnfinishedLetterName = "grimtok.tmp"_cp;

// Whether the letter directory takes a new file: WHEREPUT\grimtok.tmp is
// created new (through WorkText), closed and erased.  False when it cannot
// be created, its result taken; the result of the close and the erasure is
// left pending.
bool LetterDirectoryTakesFiles();
