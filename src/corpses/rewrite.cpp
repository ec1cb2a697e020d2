#include "corpses/rewrite.h"

void RemoveDueCorpses() {}
