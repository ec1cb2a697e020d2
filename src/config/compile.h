// The grimtok.cfg compiler.
#pragma once

#include "platform/short_str.h"

// Reads grimtok.cfg through OwnConfigText and writes the store files that
// LoadCompiledStore has just created empty.
void CompileOwnConfig();
