// Statement scanning: the string helpers, the word scanner and the
// statement reader shared by the settings readers.
#include "shared/scan.h"

#include "platform/cp866.h"
#include "shared/run_settings.h"

namespace {

constexpr uint8_t LineFeed = 0x0A;
constexpr uint8_t CarriageReturn = 0x0D;
constexpr uint8_t PieceLength = 255;

// The source's carried remainder becomes the text after position p.
void CarryAfter(CarriedLine& carry, const Str255& text, uint8_t p) {
    carry.text = SubString(text, p + 1, PieceLength);
    carry.pos = p;
}

// Cuts text at the line break at position p, if any (0: none), and
// carries what follows.
void CutAt(Str255& text, CarriedLine& carry, uint8_t p) {
    if (p != 0) {
        CarryAfter(carry, text, p);
        text.len = static_cast<uint8_t>(p - 1);
    }
}

// Cuts text at its first line break and carries what follows; gives the
// break's position, 0 when text holds none.
uint8_t CutAtLineBreak(Str255& text, CarriedLine& carry) {
    uint8_t p = FindLineBreak(text);
    CutAt(text, carry, p);
    return p;
}

// Whether the first line break of text stands first, without a look at
// the rest in the usual case.
bool StartsWithLineBreak(const Str255& text) {
    if (text.len == 0) return false;
    if (text.ch[0] == LineFeed) return true;
    return text.ch[0] == CarriageReturn && FindChar(LineFeed, text) == 0;
}

// Removes what may stand before a statement's first character: blanks,
// tabs and the other control characters, but not a line break.
void SkipStatementSpace(Str255& text) {
    unsigned i = 0;
    while (i < text.len && text.ch[i] <= ' ' && text.ch[i] != LineFeed && text.ch[i] != CarriageReturn) ++i;
    DeleteSubstring(text, 1, static_cast<int>(i));
}

}  // namespace

unsigned FirstBlank(const Str255& s) {
    for (unsigned i = 0; i < s.len; ++i) {
        if (IsBlank(s.ch[i])) return i + 1;
    }
    return 0;
}

// Takes the next line: its first character (a blank for an empty line) and
// the text after it, as much as one read of 255 characters gives.  The text
// in hand (the carried remainder) comes first; where it runs out inside the
// line, the line goes on in the file, which stands right after it.  A line
// break ends the line and leaves the text after it carried.
void TakeStatementLine(TextFile& t, CarriedLine& carry, uint8_t& first, Str255& line) {
    Str255 text;
    text.len = 0;
    if (carry.pos != 0) text = carry.text;
    ClearCarry(carry);
    for (;;) {
        SkipStatementSpace(text);
        if (text.len != 0) break;
        text = ReadLineRest(t, PieceLength);
        if (text.len == 0) break;  // the line has ended
    }
    first = ' ';
    line.len = 0;
    if (text.len == 0) return;
    if (StartsWithLineBreak(text)) {  // an empty line ended by a line feed
        CarryAfter(carry, text, 1);
        return;
    }
    first = text.ch[0];
    line = SubString(text, 2, PieceLength);
    uint8_t p = FindLineBreak(line);
    if (p == 0 && line.len < PieceLength) {
        const uint8_t had = line.len;
        ConcatString(line, ReadLineRest(t, static_cast<uint8_t>(PieceLength - had)));
        if (line.len != had) p = FindLineBreak(line);
    }
    CutAt(line, carry, p);
}

// Moves past the rest of the current line: to just after its line feed,
// carrying what a read took beyond it, or past its carriage return.
void SkipRestOfLine(TextFile& t, CarriedLine& carry) {
    if (carry.pos != 0) return;
    for (;;) {
        Str255 piece = ReadLineRest(t, PieceLength);
        if (CutAtLineBreak(piece, carry) != 0) return;
        if (piece.len < PieceLength) break;
    }
    SkipLine(t);
}

namespace {

bool TailMatches(const Str255& line, const StatementTail& tail) {
    if (line.len < tail.compareLength) return false;
    for (unsigned i = 0; i < tail.compareLength; ++i) {
        if (UpperAsciiChar(line.ch[i]) != tail.tail.ch[i]) return false;
    }
    return true;
}

}  // namespace

void ClearCarry(CarriedLine& carry) {
    carry.text.len = 0;
    carry.pos = 0;
}

Str255 StripLeadingBlanks(const Str255& s) {
    unsigned i = 0;
    while (i < s.len && IsBlank(s.ch[i])) ++i;
    return SubString(s, static_cast<int>(i) + 1, PieceLength);
}

uint8_t FindLineBreak(const Str255& s) {
    // One look for both in the usual text without either; a line feed
    // after a carriage return still counts first.
    unsigned p = FindEitherChar(LineFeed, CarriageReturn, s);
    if (p == 0 || s.ch[p - 1] == LineFeed) return static_cast<uint8_t>(p);
    unsigned feed = FindBytes(&LineFeed, 1, s.ch + p, s.len - p);
    return static_cast<uint8_t>(feed != 0 ? p + feed : p);
}

bool IsAddressChar(uint8_t c) { return (c >= '0' && c <= '9') || c == ':' || c == '/' || c == '.'; }

bool IsAddressText(const Str255& word) {
    for (unsigned i = 0; i < word.len; ++i) {
        if (!IsAddressChar(word.ch[i])) return false;
    }
    return true;
}

Str255 UpperCaseAscii(const Str255& s) {
    Str255 r = s;
    for (unsigned i = 0; i < r.len; ++i) r.ch[i] = UpperAsciiChar(r.ch[i]);
    return r;
}

void ParseLeadingNumber(const Str255& s, int32_t& value, int32_t& status) {
    status = 1;
    Str255 t = StripLeadingBlanks(s);
    unsigned digits = 0;
    while (digits < t.len && t.ch[digits] >= '0' && t.ch[digits] <= '9') ++digits;
    if (digits == 0) return;
    // A run of digits alone: the integer parser gives its value, or value 0
    // and a non-zero status when it does not fit.
    ParseIntegerBytes(t.ch, digits, value, status);
}

Str255 NextLinePiece(WordSource source) {
    CarriedLine& carry = SourceCarry(source);
    Str255 piece;
    piece.len = 0;
    if (carry.pos != 0) return piece;  // the statement ended at a line break
    piece = ReadLineRest(SourceText(source), PieceLength);
    CutAtLineBreak(piece, carry);
    return piece;
}

Str255 NextWord(Str255& line, uint8_t maxLen, WordSource source) {
    CutAtLineBreak(line, SourceCarry(source));
    Str255 word;
    word.len = 0;
    unsigned d = 0;
    for (;;) {
        if (word.len == 0) line = StripLeadingBlanks(line);
        if (line.len == 0) line = NextLinePiece(source);
        if (line.len == 0) return word;
        if (word.len == 0) line = StripLeadingBlanks(line);
        d = FirstBlank(line);
        unsigned pieceLength = d > 0 ? d - 1 : line.len;
        if (word.len + pieceLength > maxLen) {
            // The whole word goes, also what of it the next pieces of the
            // line hold: no tail of it may be taken for a word of its own.
            AssignString(word, WordTooLong);
            while (d == 0) {
                line = NextLinePiece(source);
                if (line.len == 0) return word;
                d = FirstBlank(line);
            }
            break;
        }
        ConcatBytes(word.len, word.ch, 255, line.ch, pieceLength);
        if (d != 0) break;
        line.len = 0;  // the word reached the end of the text in hand
    }
    DeleteSubstring(line, 1, static_cast<int>(d));
    return word;
}

// ---- the statement reader --------------------------------------------------

void StartStatements(StatementReader& r, WordSource source, const Str255& letters,
                     const StatementTail* tails, uint8_t tailCount, bool countLines) {
    r.source = source;
    AssignString(r.letters, letters);
    r.tails = tails;
    r.tailCount = tailCount;
    r.alternateOf = 0;
    r.alternateKind = 0;
    r.countLines = countLines;
    r.lineNumber = 0;
    r.lineStart = 0;
    r.first = ' ';
    r.inStatement = false;
    ClearCarry(SourceCarry(source));
}

bool NextStatement(StatementReader& r, uint8_t& kind, Str255& line, bool& tailMatched) {
    TextFile& t = SourceText(r.source);
    CarriedLine& carry = SourceCarry(r.source);
    EndStatement(r);
    kind = 0;
    tailMatched = false;
    line.len = 0;
    while (kind == 0) {
        // An empty carried remainder leaves the file at the start of a line.
        if ((carry.pos == 0 || carry.text.len == 0) && TextEof(t)) return false;
        r.lineStart = NextLinePosition(r.source);
        TakeStatementLine(t, carry, r.first, line);
        if (r.first != ';') kind = static_cast<uint8_t>(FindChar(UpperAsciiChar(r.first), r.letters));
        if (kind == 0) SkipRestOfLine(t, carry);
        if (r.countLines) {
            ++r.lineNumber;
            // A line that could not be read whole ends the reading at once;
            // the caller finds the failure pending.
            if (PendingIoResult != 0) return false;
        }
    }
    if (r.alternateOf != 0 && kind == r.alternateOf && r.alternateKind <= r.tailCount &&
        TailMatches(line, r.tails[r.alternateKind - 1])) {
        kind = r.alternateKind;
    }
    if (kind <= r.tailCount && TailMatches(line, r.tails[kind - 1])) {
        tailMatched = true;
        DeleteSubstring(line, 1, r.tails[kind - 1].compareLength);
    }
    r.inStatement = true;
    return true;
}

uint32_t NextLinePosition(WordSource source) {
    // The file stands right after what was read, the carried text last.
    const uint32_t position = TextReadPosition(SourceText(source));
    const CarriedLine& carry = SourceCarry(source);
    return carry.pos != 0 ? position - carry.text.len : position;
}

void EndStatement(StatementReader& r) {
    if (!r.inStatement) return;
    r.inStatement = false;
    SkipRestOfLine(SourceText(r.source), SourceCarry(r.source));
}
