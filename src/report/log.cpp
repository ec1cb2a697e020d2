// The run log (its events land in a later step).
#include "report/log.h"

void LogEventText(LogEventKind, const Str255&, const Str255&) {}
