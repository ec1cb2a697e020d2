// Where a statement of the echo processor's configuration was read: the
// file's name, its number for error reports, and the text file with the
// carried remainder that give further pieces of the statement's line.
#pragma once

#include <stdint.h>

#include "platform/short_str.h"
#include "shared/scan.h"

// The number by which an error report names a configuration file:
// ventrix.cfg itself, or k + 1 for the k-th include file.
inline constexpr int32_t TosserConfigFileNumber = 1;

struct StatementSource {
    // ventrix.cfg: TosserConfigPath; an include file: its name exactly as
    // written in the INCLUDE statement.
    Str255 FileName;
    int32_t FileNumber;
    // TosserConfig for ventrix.cfg, Work for every include file.
    WordSource Words;
};
