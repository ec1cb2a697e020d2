// Reading the echo processor's configuration, ventrix.cfg and its include
// files: the full read, the area pass and the link pass.
#pragma once

#include "platform/short_str.h"

// The statement selectors: a statement whose first character stands at
// position k of the selector is of kind k; ";" only fills a position.
using StatementSelector = ShortStr<4>;

void ReadTosserConfig(const StatementSelector& selector);
void RunSurvey(const StatementSelector& selector);
