// An echo area's message base, as the echo processor keeps it: the path of
// its ECHOAREA statement, without extension, names its files.
#pragma once

#include <stdint.h>

#include "platform/cp866.h"
#include "platform/short_str.h"

// The longest path a statement may give: room is left for an extension,
// so that no name of a base file is ever cut at 255 characters.
inline constexpr uint8_t BasePathLimit = 251;

// The file whose last-write time is the area's last activity.
inline constexpr auto& DatingExtension = ".sqp"_cp;

// The base's files, erased in this order when its area is removed.
inline constexpr ShortStr<4> BaseExtensions[] = {".sqd"_cp, ".sqp"_cp, ".sql"_cp, ".sqi"_cp};
