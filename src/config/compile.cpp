// The grimtok.cfg compiler (the statements land in a later step).
#include "config/compile.h"

void CompileOwnConfig() {}
