// The survey of one echo area: whether its message base has been silent
// for longer than the area's day limit, and what is recorded for an area
// found dead.
#pragma once

#include "platform/short_str.h"
#include "tosser/source.h"

// Surveys the area of one ECHOAREA statement: its name and path as
// written, where the statement was read, and the statement's text after
// the path, in which the subscriber list follows the options.
void SurveyArea(const Str255& name, const Str255& path, const StatementSource& source, const Str255& rest);
