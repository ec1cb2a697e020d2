// Reading the echo processor's configuration, ventrix.cfg and its include
// files, in three kinds of pass:
//
//   full read  the node's address (first ADDRESS), the include files
//              (INCLUDE, recorded in the store and read at once) and the
//              echo areas, then the state later runs need in the store;
//   area pass  the echo areas of ventrix.cfg and of the include files
//              recorded in the store;
//   link pass  the LINK and LINKMANAGER statements of the same files.
//
// Other statements are passed over without a message.  Include files do not
// nest: ADDRESS and INCLUDE count only in ventrix.cfg.  The reader only
// reads: what becomes of an echo area or a link is the caller's, handed in
// as StatementHandlers.
#pragma once

#include <stdint.h>

#include "platform/short_str.h"
#include "report/report.h"
#include "tosser/statements.h"

enum class TosserPass : uint8_t {
    FullRead,  // ADDRESS, INCLUDE and ECHOAREA
    AreaPass,  // ECHOAREA
    LinkPass,  // LINK and LINKMANAGER
};

// Reads ventrix.cfg once from start to end, handing its statements to
// handlers.  The full read ends the run when the file cannot be opened
// (error 4), when an include file cannot be (error 5) or when the node's
// address is missing or not an address (errors 20, 21).
Outcome ReadTosserConfig(TosserPass pass, const StatementHandlers& handlers);

// Reads the k-th include file (fileName as written in its INCLUDE
// statement) once from start to end.
Outcome ReadTosserInclude(const Str255& fileName, TosserPass pass, int32_t k, const StatementHandlers& handlers);

// ReadTosserConfig, then every include file recorded in the store in the
// order of their INCLUDE statements; for the area pass and the link pass.
// The link pass ends with handlers.Link for the address " ", which stands
// for every address still queued (an empty password, the name "SysOp"),
// and marks the run as one that made letters.
Outcome RunSurvey(TosserPass pass, const StatementHandlers& handlers);
