// Statement scanning shared by every reader of settings text: grimtok.cfg,
// its area list files, ventrix.cfg and its include files.
//
// A settings file holds one statement per line: a keyword and values
// separated by blanks or tabs.  A line ends with a carriage return (a line
// feed directly after it belongs to the line end) or with a line feed
// alone, so files written with either convention read alike.  Text is read
// in pieces of at most 255 characters; a long line's further pieces are
// read on demand by NextWord.  When a piece runs past a line feed, the text
// after it is carried (CarriedLine of the source) and read as the next
// statement; the file position always stands right after the text in hand.
#pragma once

#include <stdint.h>

#include "platform/files.h"
#include "platform/short_str.h"
#include "shared/run_state.h"

// Where further pieces of a statement's line come from: the text file
// being read and the carried remainder that goes with it.  A reading names
// the file it has borrowed: grimtok.cfg and ventrix.cfg have their own, the
// include files and the area list files are read through WorkText, one at
// a time.
struct WordSource {
    TextFile* text;
    CarriedLine* carry;
    constexpr bool operator==(const WordSource&) const = default;
};
inline constexpr WordSource OwnConfig{&OwnConfigText, &Run.ConfigCarry};
inline constexpr WordSource TosserConfig{&TosserConfigText, &Run.ConfigCarry};
inline constexpr WordSource Work{&WorkText, &Run.WorkCarry};

inline TextFile& SourceText(WordSource source) { return *source.text; }
inline CarriedLine& SourceCarry(WordSource source) { return *source.carry; }

// Nothing carried: text empty, pos 0.
void ClearCarry(CarriedLine& carry);

// A blank or a tab: what separates the words of a statement.
inline bool IsBlank(uint8_t c) { return c == ' ' || c == 0x09; }
// 1-based position of the first blank or tab of s; 0 when it has none.
unsigned FirstBlank(const Str255& s);
// s without its leading blanks and tabs.
Str255 StripLeadingBlanks(const Str255& s);
// 1-based position of the first line feed in s; failing that, of the first
// carriage return; 0 when s holds neither.
uint8_t FindLineBreak(const Str255& s);
// The characters of a FidoNet address: digits, ":", "/" and ".".
bool IsAddressChar(uint8_t c);
// True when every character of word is one of them.
bool IsAddressText(const Str255& word);
// s with the ASCII letters a to z in capitals; every other byte, Cyrillic
// letters included, unchanged.
Str255 UpperCaseAscii(const Str255& s);
// The decimal number at the start of s after leading blanks and tabs;
// what follows the digits is ignored.  status 0 on success; status 1 and
// value unchanged when no digit comes first; value 0 and status 2 when the
// digits do not fit a signed 32-bit number.
void ParseLeadingNumber(const Str255& s, int32_t& value, int32_t& status);

// The next piece of the line of the statement in hand: empty when the
// statement ended at a line break (something is carried) or the line has
// ended; a line break in the piece ends it, and what follows is carried.
Str255 NextLinePiece(WordSource source);

// Removes the next word from line and returns it.  The empty string when
// the statement has no further word; WordTooLong when the word is longer
// than maxLen, and then the whole word is gone.  When line runs out inside
// a word, the word goes on in the line's next piece.
Str255 NextWord(Str255& line, uint8_t maxLen, WordSource source);

// Takes the next line of t: its first character (a blank for an empty
// line) and the text after it, as much as one read of 255 characters
// gives.  The carried text comes first and the line goes on in the file
// where it runs out; a line break ends the line and leaves what follows
// it carried.  A file whose lines end in a line feed alone reads like one
// with CR LF.
void TakeStatementLine(TextFile& t, CarriedLine& carry, uint8_t& first, Str255& line);
// Moves past the rest of the line taken last, unless a line break already
// ended it.
void SkipRestOfLine(TextFile& t, CarriedLine& carry);

// ---- the statement reader --------------------------------------------------

// The rest of a keyword after its first letter, and how many characters of
// a statement are compared with it (after upper-casing ASCII letters).
struct StatementTail {
    ShortStr<15> tail;
    uint8_t compareLength;
};

template <unsigned M>
consteval StatementTail MakeTail(const ShortStr<M>& tail, uint8_t compareLength) {
    static_assert(M <= 15, "a keyword tail has at most 15 characters");
    StatementTail t{};
    t.tail.len = tail.len;
    for (unsigned i = 0; i < tail.len; ++i) t.tail.ch[i] = tail.ch[i];
    t.compareLength = compareLength <= tail.len ? compareLength : tail.len;
    return t;
}

// One reading of a file of statements.  A statement whose first non-blank
// character, upper-cased, stands at position k of letters is of kind k and
// must go on with tails[k - 1]; ";" only fills a position, a statement
// beginning with ";" is a comment.  Other statements are passed over.
struct StatementReader {
    WordSource source;           // gives the text file and the carried remainder
    ShortStr<10> letters;
    const StatementTail* tails;  // tails[k - 1] for kind k
    uint8_t tailCount;
    // A statement of kind alternateOf whose text begins with the tail of
    // kind alternateKind is of that kind (LINK and LINKMANAGER); 0: none.
    uint8_t alternateOf;
    uint8_t alternateKind;
    // grimtok.cfg: lines are counted and a line that could not be read ends
    // the reading at once.
    bool countLines;
    int32_t lineNumber;  // of the statement in hand, from 1
    uint32_t lineStart;  // the offset in its file where the statement's line begins
    uint8_t first;       // its first character as written
    bool inStatement;    // handed out and not yet finished
};

// Starts a reading of the source's text file, which the caller has opened:
// nothing carried, no line counted yet.
void StartStatements(StatementReader& r, WordSource source, const Str255& letters,
                     const StatementTail* tails, uint8_t tailCount, bool countLines);

template <unsigned L, size_t T>
inline void StartStatements(StatementReader& r, WordSource source, const ShortStr<L>& letters,
                            const StatementTail (&tails)[T], bool countLines) {
    static_assert(T <= 15, "at most 15 statement kinds");
    Str255 l;
    AssignString(l, letters);
    StartStatements(r, source, l, tails, static_cast<uint8_t>(T), countLines);
}

// Gives the next statement of a known kind: false at the end of the text,
// and, when lines are counted, as soon as a line could not be read (the
// failure is left pending for the caller).
// With tailMatched, line is the statement's text after its keyword, from
// which the values are taken with NextWord(line, limit, r.source);
// otherwise line is the text after the first letter and what to do is the
// caller's.  Finishes the statement before, if the caller has not.
bool NextStatement(StatementReader& r, uint8_t& kind, Str255& line, bool& tailMatched);

// Moves past the rest of the statement's line, unless a line break in the
// text already read ended it.
void EndStatement(StatementReader& r);

// The offset in the source's file of the line that a reading takes next:
// after the line end of the line in hand, or after the line feed that
// ended its statement within it.  A statement's line runs from its
// lineStart to this offset once the statement is ended.
uint32_t NextLinePosition(WordSource source);
