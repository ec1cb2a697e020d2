// The LINK, LINKMANAGER and ECHOAREA statements of the echo processor's
// configuration, and the text form of FidoNet addresses.
//
// Addresses are held as text, zone:net/node or zone:net/node.point, and
// compared as text.
#pragma once

#include "platform/short_str.h"
#include "report/report.h"
#include "shared/message_base.h"
#include "shared/scan.h"
#include "tosser/source.h"

// A link's address: at most this many characters.
inline constexpr uint8_t LinkAddressLimit = 23;
// A link's AreaFix password ("#" word) and its system operator's name ("~"
// word).  Each goes into a letter field of one more byte (the subject's 72,
// the addressee's 36), which a tosser reads only with its closing zero.
inline constexpr uint8_t LinkPasswordLimit = 71;
inline constexpr uint8_t LinkNameLimit = 35;

// The keyword ECHOAREA after its first letter, with the blank that must
// follow it, and the words of its statement as every reader takes them
// from the text after the keyword: the area's name, at most 255
// characters, then its base path, at most BasePathLimit (WordTooLong for a
// longer word, empty for none; further pieces of the line come from
// words).
inline constexpr StatementTail EchoAreaTail = MakeTail("CHOAREA "_cp, 8);
inline Str255 TakeEchoAreaName(Str255& text, WordSource words) { return NextWord(text, 255, words); }
inline Str255 TakeEchoAreaPath(Str255& text, WordSource words) { return NextWord(text, BasePathLimit, words); }

// What becomes of the statements a pass reads; the reader parses them and
// hands them on with the caller's context.
struct StatementHandlers {
    void* context;
    // An echo area: its name and path as written, where it was read, and the
    // statement's text after the path, in which the subscriber list follows
    // the options (further pieces of the line come from source).
    Outcome (*EchoArea)(void* context, const Str255& name, const Str255& path, const StatementSource& source,
                        const Str255& rest);
    // A link that has an AreaFix password: its address, its system
    // operator's name ("SysOp" when the statement names none) and the
    // password.
    Outcome (*Link)(void* context, const Str255& address, const Str255& name, const Str255& password);
};

// Takes the address, name and AreaFix password of one LINK or LINKMANAGER
// statement (text: what follows the keyword) and, when it has a password,
// hands them to handlers.Link.  Faults in the statement are warnings naming
// its file (errors 24 to 27).
Outcome HandleLinkStatement(Str255 text, const StatementSource& source, const StatementHandlers& handlers);

// Takes an echo area's name and path and hands them, with the rest of the
// statement's text, to handlers.EchoArea.  A name or path that is missing
// or too long ends the run (errors 9, 10, 28).
Outcome HandleEchoAreaStatement(Str255 text, const StatementSource& source, const StatementHandlers& handlers);

// True for an address in the full form: digits ":" digits "/" digits, and
// optionally "." digits.
bool IsFullAddress(const Str255& word);
