// The reader of the echo processor's configuration (its statements land in
// a later step).
#include "tosser/reader.h"

void ReadTosserConfig(const StatementSelector&) {}

void RunSurvey(const StatementSelector&) {}
