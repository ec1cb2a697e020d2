// The copy of a configuration file of the echo processor without the
// statements of the corpses of a pass.
//
// The file is read line by line as the statement reader reads it, so the
// copy sees the statements every reader sees.  A line ends with a carriage
// return (a line feed right after it belongs to it) or with a line feed
// alone.  A line whose first word is ECHOAREA, followed by a blank, is an
// echo area statement; the statement of a corpse (its area name and its
// base path) is left out with its line: from where its reading began
// (after the line end before it, or after the line feed that ended the
// statement before it on the same line) to just after its own line end.
// Every other byte is copied as it is: the operator's layout, blank lines
// and line ends, the end-of-file mark and all that follows it.
#pragma once

#include "corpses/pass.h"
#include "platform/files.h"

// Reads the configuration file open in `config` (from its start) for the
// statements of the corpses of the pass, which take them (Fate::Met); with
// `copy`, open for writing, writes the file's first `end` bytes into it less
// their lines.  Stops at a failure, which is left pending.
void CopyWithoutCorpses(RewritePass& pass, TextFile& config, TextFile* copy, uint32_t end);
