// The letters for queued addresses: for every address of a dead area's
// group an AreaFix request that unsubscribes the node from the area at that
// link and a notice to the link's system operator; for every address of an
// area given back an AreaFix request that subscribes the node to it again.
#pragma once

#include "platform/short_str.h"
#include "report/report.h"

// linkAddress " " (one blank) serves every address still queued; any other
// text serves that link's address wherever it stands in a group, once per
// group.  password is the subject of the AreaFix requests, sysopName the
// addressee of the notices.  Served addresses leave their records at once;
// grimtok.let is left open.  A record that cannot be read or written back,
// and a letter file that fails, end the run (error 30).
Outcome SendQueuedLetters(const Str255& linkAddress, const Str255& sysopName, const Str255& password);

template <unsigned A, unsigned B, unsigned C>
[[nodiscard]] inline Outcome SendQueuedLetters(const ShortStr<A>& linkAddress, const ShortStr<B>& sysopName,
                              const ShortStr<C>& password) {
    Str255 a, b, c;
    AssignString(a, linkAddress);
    AssignString(b, sysopName);
    AssignString(c, password);
    return SendQueuedLetters(a, b, c);
}
