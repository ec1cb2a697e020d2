// The grimtok.cfg compiler: the ten statements, the area list files that
// KILLNOW and FOREVER name, and what they leave in the compiled store.
#pragma once

#include <stdint.h>

#include "platform/short_str.h"
#include "report/report.h"

// Reads grimtok.cfg through OwnConfigText and writes the store files that
// LoadCompiledStore has just created empty: the DAY rules in days.cre, the
// settings and the FOREVER areas in ever.cre, the KILLNOW areas in
// kill.cre, the list files in include.cre and kollday.cre records 0 to 2.
// Every fault in grimtok.cfg is reported and ends the run.
Outcome CompileOwnConfig();

// What a run writes into the flag file it makes: two blanks, no line end.
inline constexpr ShortStr<2> FlagText = {2, {' ', ' '}};

// Whether the file holds no more than a flag made by a run: at most two
// blanks.  Only such a file is erased as a flag; false also when the file
// cannot be read.
bool HoldsAtMostAFlag(const Str255& name);

// Which list an area list file fills.
enum AreaListKind : uint8_t {
    KillNowList = 4,  // kill.cre: areas to kill at once
    ForeverList = 5,  // ever.cre: areas never to kill
};

// Reads the area list file `name` through WorkText: one area name a line,
// its first word upper-cased; lines beginning with a semicolon and empty
// lines are passed over.  The names go after the records already in
// kill.cre or ever.cre, the file itself (name and file time) after those
// of include.cre.  A missing file is recorded with the time -1 and ends
// the run with error 38.
Outcome LoadAreaListFile(const Str255& name, AreaListKind kind);
