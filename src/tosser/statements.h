// The LINK, LINKMANAGER and ECHOAREA statements of the echo processor's
// configuration, and the text form of FidoNet addresses.
//
// Addresses are held as text, zone:net/node or zone:net/node.point, and
// compared as text.
#pragma once

#include "platform/short_str.h"
#include "tosser/source.h"

// A link's address: at most this many characters.
inline constexpr uint8_t LinkAddressLimit = 23;
// A link's AreaFix password ("#" word) and its system operator's name ("~"
// word).
inline constexpr uint8_t LinkPasswordLimit = 72;
inline constexpr uint8_t LinkNameLimit = 36;
// An echo area's path: the message base's name without extension, to
// which ".sqp" and the other extensions are appended.
inline constexpr uint8_t AreaPathLimit = 251;

// Takes the address, name and AreaFix password of one LINK or LINKMANAGER
// statement (text: what follows the keyword) and, when it has a password,
// hands them to LinkLetters.  Faults in the statement are warnings naming
// its file (errors 24 to 27).
void HandleLinkStatement(Str255 text, const StatementSource& source);

// Takes an echo area's name and path and hands them, with the rest of the
// statement's text, to AreaSurvey.  A name or path that is missing or too
// long ends the run (errors 9, 10, 28).
void HandleEchoAreaStatement(Str255 text, const StatementSource& source);

// True when every character of word is a digit, ":", "/" or ".".  With
// report, every other character is reported as error 24 naming the
// source's file.
bool IsAddressText(const Str255& word, bool report, const StatementSource& source);
bool IsAddressText(const Str255& word);

// True for an address in the full form: digits ":" digits "/" digits, and
// optionally "." digits.
bool IsFullAddress(const Str255& word);

// ---- where the statements go on --------------------------------------------

// A link with a password: the letters queued for its address are written
// (SendQueuedLetters).
using LinkLettersProc = void (*)(const Str255& linkAddress, const Str255& sysopName, const Str255& password);
extern LinkLettersProc LinkLetters;

// An echo area's survey (SurveyArea), with the text after its path.
using AreaSurveyProc = void (*)(const Str255& name, const Str255& path, const StatementSource& source,
                                const Str255& rest);
extern AreaSurveyProc AreaSurvey;
