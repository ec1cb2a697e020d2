// Removing due dead areas from the echo processor's configuration and
// their message bases from the disk.
#pragma once

void RemoveDueCorpses();
