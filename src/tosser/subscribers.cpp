// The subscriber list of an echo area statement.
#include "tosser/subscribers.h"

#include "report/report.h"
#include "shared/run_state.h"
#include "shared/scan.h"

namespace {

constexpr uint8_t Tab = 0x09;
constexpr uint8_t LineFeed = 0x0A;
constexpr uint8_t CarriageReturn = 0x0D;

// The 1-based position of the first blank or tab; 0 when there is none.
unsigned WordEnd(const Str255& s) {
    for (unsigned i = 0; i < s.len; ++i) {
        if (s.ch[i] == ' ' || s.ch[i] == Tab) return i + 1;
    }
    return 0;
}

bool IsOnly(const Str255& s, uint8_t c) { return s.len == 1 && s.ch[0] == c; }

void SetOnly(Str255& s, uint8_t c) {
    s.len = 1;
    s.ch[0] = c;
}

// ---- the scan --------------------------------------------------------------

using Component = ShortStr<5>;

enum AddressPart : uint8_t { Zone = 0, Net = 1, Node = 2, Point = 3 };

struct ScanState {
    Component parts[4];
    AddressPart part;
    Component digits;  // a longer run keeps its first five digits
    bool inside;       // a digit or separator seen since the last address ended
    bool passive;
    bool seenColon, seenSlash, seenDot;
    uint8_t count;     // addresses in the record
    Str255 record;
    SubscriberScan result;
};

// The text of s from byte `from` (0-based) up to the first of the stop
// characters or the end, at most five characters.
Component ComponentOf(const Str255& s, unsigned from, const char* stops) {
    Component c;
    c.len = 0;
    for (unsigned i = from; i < s.len; ++i) {
        bool stop = false;
        for (const char* p = stops; *p != 0; ++p) stop = stop || s.ch[i] == static_cast<uint8_t>(*p);
        if (stop) break;
        ConcatChar(c, s.ch[i]);
    }
    return c;
}

// The first address of a list starts from the node's own address.  A
// component whose separator is missing is empty.
void StartFromNodeAddress(ScanState& s) {
    const Str255& a = Run.NodeAddress;
    unsigned colon = FindChar(':', a);
    unsigned slash = FindChar('/', a);
    unsigned dot = FindChar('.', a);
    for (Component& c : s.parts) c.len = 0;
    if (colon != 0) s.parts[Zone] = ComponentOf(a, 0, ":");
    if (colon != 0 && slash > colon) s.parts[Net] = ComponentOf(a, colon, "/");
    if (slash != 0) s.parts[Node] = ComponentOf(a, slash, ".");
    if (dot != 0) s.parts[Point] = ComponentOf(a, dot, "");
}

bool Emit(ScanState& s, const SubscriberRecordSink& sink) {
    if (s.count != 0) ConcatChar(s.record, ' ');
    ConcatString(s.record, s.parts[Zone]);
    ConcatChar(s.record, ':');
    ConcatString(s.record, s.parts[Net]);
    ConcatChar(s.record, '/');
    ConcatString(s.record, s.parts[Node]);
    if (s.parts[Point].len != 0) {
        ConcatChar(s.record, '.');
        ConcatString(s.record, s.parts[Point]);
    }
    ++s.count;
    s.result.anyAddress = true;
    if (s.count < AddressesPerRecord) return true;
    ConcatChar(s.record, ' ');
    bool kept = sink.Take(sink.context, s.record);
    s.record.len = 0;
    s.count = 0;
    return kept;
}

// A digit run ended by ":", "/" or "." fills `filled`; the parts after
// `next - 1` are emptied and the next run fills `next`.
bool Separator(ScanState& s, bool& seen, AddressPart filled, AddressPart next) {
    if (seen) return false;
    seen = true;
    if (s.digits.len != 0) {
        s.parts[filled] = s.digits;
        s.digits.len = 0;
    }
    s.inside = true;
    s.part = next;
    for (unsigned p = next; p <= Point; ++p) s.parts[p].len = 0;
    return true;
}

enum class Step : uint8_t { Next, ListError, SinkFailed };

// The end of an address: a blank, tab, "-", "x" or "y".
Step EndAddress(ScanState& s, const SubscriberRecordSink& sink) {
    if (!s.inside) return Step::Next;
    s.seenColon = s.seenSlash = s.seenDot = false;
    if (s.digits.len != 0) {
        s.parts[s.part] = s.digits;
        s.digits.len = 0;
        for (unsigned p = s.part + 1u; p <= Point; ++p) s.parts[p].len = 0;
    }
    s.inside = false;
    bool passive = s.passive;
    s.passive = false;
    s.part = Node;
    if (passive) return Step::Next;
    // "5020/" would write to node 0 of the net: a list that leaves a part
    // out without a number from an earlier address is not understood.
    if (s.parts[Zone].len == 0 || s.parts[Net].len == 0 || s.parts[Node].len == 0) return Step::ListError;
    return Emit(s, sink) ? Step::Next : Step::SinkFailed;
}

Step ScanChar(ScanState& s, uint8_t c, const SubscriberRecordSink& sink) {
    if (c >= '0' && c <= '9') {
        ConcatChar(s.digits, c);
        s.inside = true;
        return Step::Next;
    }
    switch (c) {
        case ':':
            return Separator(s, s.seenColon, Zone, Net) ? Step::Next : Step::ListError;
        case '/':
            return Separator(s, s.seenSlash, Net, Node) ? Step::Next : Step::ListError;
        case '.':
            return Separator(s, s.seenDot, Node, Point) ? Step::Next : Step::ListError;
        case ' ': case Tab: case '-': case 'x': case 'X': case 'y': case 'Y':
            return EndAddress(s, sink);
        case 'p': case 'P':
            s.passive = true;
            return Step::Next;
        default:
            return Step::ListError;
    }
}

}  // namespace

void StripThrough(const Str255& givenMarker, Str255& text) {
    Str255 marker = givenMarker;
    bool quoteVariant = SameString(marker, "-\""_cp);
    if (quoteVariant) AssignString(marker, "\""_cp);
    bool quote = SameString(marker, "\""_cp);
    unsigned occurrences = 0;
    for (unsigned p = FindSubstring(marker, text); p != 0; p = FindSubstring(marker, text)) {
        ++occurrences;
        DeleteSubstring(text, 1, static_cast<int>(p));
    }
    if (occurrences != 0) {
        // The rest of the marker's word.  A tab ends a word like a blank.
        unsigned d = WordEnd(text);
        if (d != 0) {
            DeleteSubstring(text, 1, static_cast<int>(d));
        } else {
            SetOnly(text, '#');
        }
        text = StripLeadingBlanks(text);
    }
    // A description opened and not closed goes on in a later piece.
    bool open = quote && occurrences == 1;
    if ((!quoteVariant && open) || (quoteVariant && occurrences == 0)) SetOnly(text, '!');
}

Str255 FindSubscriberList(Str255 text, const StatementSource& source) {
    text = StripLeadingBlanks(text);
    StripThrough("\""_cp, text);
    StripThrough("$"_cp, text);
    StripThrough("-0"_cp, text);
    Str255 state = text;
    if (IsOnly(text, '-')) text.len = 0;  // "-0" cut between pieces
    while (text.len == 0 || IsOnly(state, '#') || IsOnly(state, '!')) {
        Str255 piece = NextLinePiece(source.Words);
        if (piece.len == 0) {
            text.len = 0;
            return text;
        }
        if (IsOnly(state, '#')) {
            unsigned d = WordEnd(piece);
            if (d == 0) continue;  // the word runs on through this piece too
            DeleteSubstring(piece, 1, static_cast<int>(d));
            state.len = 0;
        }
        if (IsOnly(state, '!')) {
            StripThrough("-\""_cp, piece);
        } else {
            StripThrough("\""_cp, piece);
        }
        StripThrough("$"_cp, piece);
        StripThrough("-0"_cp, piece);
        if (piece.len != 0 && piece.ch[0] == '0') DeleteSubstring(piece, 1, 2);  // the rest of "-0"
        text = StripLeadingBlanks(piece);
        state = text;
    }
    return text;
}

Outcome ScanSubscribers(Str255 text, const StatementSource& source, const Str255& areaName,
                        const SubscriberRecordSink& sink, SubscriberScan& scan) {
    ScanState s{};
    StartFromNodeAddress(s);
    s.part = Node;
    Step step = Step::Next;
    bool lineEnded = false;
    while (step == Step::Next && !lineEnded) {
        for (unsigned i = 0; i < text.len && step == Step::Next; ++i) {
            uint8_t c = text.ch[i];
            if (c == LineFeed || c == CarriageReturn) {
                // The statement's line ends here; what follows is the next
                // statement.
                CarriedLine& carry = SourceCarry(source.Words);
                carry.text = SubString(text, static_cast<int>(i) + 2, 255);
                carry.pos = static_cast<uint8_t>(i + 1);
                break;
            }
            step = ScanChar(s, c, sink);
        }
        if (step != Step::Next) break;
        text = NextLinePiece(source.Words);
        lineEnded = text.len == 0;
    }
    if (step == Step::Next) step = EndAddress(s, sink);
    if (step == Step::Next && s.count != 0) {
        ConcatChar(s.record, ' ');
        if (!sink.Take(sink.context, s.record)) step = Step::SinkFailed;
    }
    if (step == Step::SinkFailed) s.result.sinkFailed = true;
    scan = s.result;
    if (step == Step::ListError) {
        scan.listError = true;
        return ReportError(Report::SubscriberListFault, areaName);
    }
    return Outcome::GoOn;
}
