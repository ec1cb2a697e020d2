// Reading the echo processor's configuration, ventrix.cfg and its include
// files, in three kinds of pass:
//
//   "AI;E"  the full read: the node's address (first ADDRESS), the include
//           files (INCLUDE, recorded in days.cre and read at once) and the
//           echo areas, then the state later runs need in the store;
//   ";;;E"  the area pass: the echo areas of ventrix.cfg and of the include
//           files recorded in the store;
//   ";;L;"  the link pass: the LINK and LINKMANAGER statements, so that the
//           letters queued for each link are written, then the letters for
//           every address left.
//
// Other statements are passed over without a message.  Include files do not
// nest: ADDRESS and INCLUDE count only in ventrix.cfg.
#pragma once

#include <stdint.h>

#include "platform/short_str.h"

// The statement selectors: a statement whose first character stands at
// position k of the selector is of kind k; ";" only fills a position.
using StatementSelector = ShortStr<4>;

// TosserConfigPath: ventrix.cfg in the PATH directory.
void LocateTosserConfig();

// Reads ventrix.cfg once from start to end.  The full read ends the run
// when the file cannot be opened (error 4), when an include file cannot be
// (error 5) or when the node's address is missing or not an address
// (errors 20, 21).
void ReadTosserConfig(const StatementSelector& selector);

// Reads the k-th include file, fileName as written in its INCLUDE
// statement, with the selector ";E" or "L;".
void ReadTosserInclude(const Str255& fileName, const StatementSelector& selector, int32_t k);

// ReadTosserConfig, then every include file recorded in the store in the
// order of their INCLUDE statements; called with ";;;E" or ";;L;".
void RunSurvey(const StatementSelector& selector);
