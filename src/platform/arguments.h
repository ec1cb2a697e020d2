// The words a program was started with, after its name.
#pragma once

#include <stdint.h>

#include "platform/short_str.h"

struct ProgramArguments {
    uint32_t count;
    Str255 first;  // the first of them (its first 255 bytes)
};

// The arguments of a command line's argument text as the systems' own
// programs take them: words separated by blanks and tabs, a word in double
// quotes holding blanks (the quotes are no part of it).
ProgramArguments SplitArguments(const char* text);

// The argument text of this process's command line, after the program's
// name: the Windows backend reads it from the system (a program with a C
// runtime's entry has its arguments already).
const char* SystemArgumentText();
