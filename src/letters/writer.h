// The netmail writer: one letter becomes one stored message (N.msg) or one
// packet holding one message (serial.pkt) in the WHEREPUT directory.
#pragma once

#include <stdint.h>

#include "letters/letter_layout.h"
#include "platform/short_str.h"
#include "report/report.h"

// Stored messages are numbered from this one on: a tosser that scans a
// *.msg area keeps its own mark in 1.msg and never sends that message.
constexpr int32_t FirstMessageNumber = 2;
// Stored-message numbers from this one on are not used.
constexpr int32_t MessageNumberLimit = 32765;

// How long the serial generator waits, in its own sleeps, for the clock to
// give a new serial before it takes the one after the last.
constexpr uint32_t SerialWaitLimit = 1000;  // milliseconds

enum class LetterResult : uint8_t {
    Written,     // the letter file is complete
    NoNumber,    // no free stored-message number: nothing was written
    DiskFailed,  // the file could not be created, written, closed or given
                 // its name; what was written of it is erased again
};

// Writes one letter of the kind to destAddress about the area `text`: the
// body line is "-" + text for an AreaFix request, "+" + text for a
// subscribe request, the area and the death sentence for a notice.  No
// existing file is ever written over: a name that is taken (a number, a
// serial of an earlier run) is passed over.  A disk error pending on entry
// ends the run (error 30).
Outcome WriteLetter(LetterKind kind, const Str255& toName, const Str255& subject, const Str255& destAddress,
                    const Str255& text, LetterResult& result);

// Moves Run.LastMessageNumber to the next number without a .msg file and
// puts it in Run.LetterBaseName.  The run's first number comes after the
// highest stored message of the directory and after the mark a tosser
// keeps in 1.msg (it never exports a message at or below it), and is
// FirstMessageNumber at least; the later ones go on from it.  Past the
// limit, numbering goes back once to the lowest free number above the
// mark; when there is none, warns (error 34) and sets Run.TooManyLetters
// instead.
Outcome NextMessageNumber();

// The next serial of the run as 8 lower-case hexadecimal digits, also put
// in Run.LetterBaseName.  Serials rise within a run: while the clock gives
// the last serial again, the generator sleeps to the next tenth of a
// second, at most SerialWaitLimit in all; a clock that gives an earlier
// one (the serial formula puts the end of some months after the start of
// the next) is not waited for.  Then it takes the one after the last.
ShortStr<8> MakeMessageSerial();

// The seconds count of the local time (a day count from 1971 that is only
// nearly right, used as it is) and the hundredths of its second.
int64_t ClockSeconds(int32_t& hundredths);
