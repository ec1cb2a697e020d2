// The netmail writer.  A letter is put together in memory, header, kludge
// lines, body, tear and origin lines, and written to its file in one piece.
#include "letters/writer.h"

#include <string.h>

#include "config/settings.h"
#include "letters/letter_layout.h"
#include "platform/files.h"
#include "platform/little_endian.h"
#include "platform/os.h"
#include "platform/paths.h"
#include "platform/platform_word.h"
#include "report/events.h"
#include "report/report.h"
#include "shared/run_state.h"

namespace {

inline constexpr const auto& SenderName = "Grimtok"_cp;

constexpr ShortStr<3> MonthNames[13] = {
    {0, {}},  "Jan"_cp, "Feb"_cp, "Mar"_cp, "Apr"_cp, "May"_cp, "Jun"_cp,
    "Jul"_cp, "Aug"_cp, "Sep"_cp, "Oct"_cp, "Nov"_cp, "Dec"_cp,
};

// Days to add for the months before month M, on top of 30 a month.
constexpr int32_t MonthDayShift[13] = {0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6, 7};

// The notice's sentence after the area name.  The two p of умеpла and сpок
// are Latin letters.
inline constexpr const auto& NoticeSentence = " как эха уме" "p" "ла, вышел ее с" "p" "ок."_cp;

// Room for the largest letter: a stored message header (or the packet's
// two headers and 255 bytes of names), 255 bytes of kludges, the body
// line, the tear and origin lines with a 255-character address, and the
// closing zeros.
constexpr uint32_t LetterRoom = 2048;

// The file of the letter being written.
RecordFile letterFile{};

// The letter's bytes as they are put together.
struct LetterBytes {
    uint8_t bytes[LetterRoom];
    uint32_t len;
};

void PutBytes(LetterBytes& b, const uint8_t* p, uint32_t n) {
    if (n > LetterRoom - b.len) n = LetterRoom - b.len;
    memcpy(b.bytes + b.len, p, n);
    b.len += n;
}

void PutByte(LetterBytes& b, uint8_t c) { PutBytes(b, &c, 1); }

template <unsigned N>
void PutText(LetterBytes& b, const ShortStr<N>& s) {
    PutBytes(b, s.ch, s.len);
}

template <typename Header>
void PutHeader(LetterBytes& b, const Header& h) {
    PutBytes(b, reinterpret_cast<const uint8_t*>(&h), sizeof h);
}

// A text copied into its field of a zeroed header; a text as long as the
// field fills it with no closing zero.
template <unsigned Size, unsigned N>
void SetField(uint8_t (&field)[Size], const ShortStr<N>& s) {
    memcpy(field, s.ch, s.len < Size ? s.len : Size);
}

// An address text taken apart: zone:net/node.point, each number in 16
// bits; the point text is "0" when there is no point.
struct AddressParts {
    uint16_t zone;
    uint16_t net;
    uint16_t node;
    uint16_t point;
    Str255 pointText;
    Str255 zoneNetNode;  // the text before the first "."
};

uint16_t NumberBetween(const Str255& s, unsigned after, unsigned before) {
    Str255 digits = SubString(s, static_cast<int>(after) + 1, static_cast<int>(before) - static_cast<int>(after) - 1);
    int32_t value = 0, status = 0;
    ParseInteger(digits, value, status);
    return static_cast<uint16_t>(value);
}

AddressParts PartsOf(const Str255& address) {
    AddressParts a;
    unsigned colon = FindChar(':', address);
    unsigned slash = FindChar('/', address);
    unsigned dot = FindChar('.', address);
    unsigned end = dot != 0 ? dot : address.len + 1u;
    a.zone = NumberBetween(address, 0, colon);
    a.net = NumberBetween(address, colon, slash);
    a.node = NumberBetween(address, slash, end);
    if (dot != 0) {
        a.pointText = SubString(address, static_cast<int>(dot) + 1, 255);
    } else {
        AssignString(a.pointText, "0"_cp);
    }
    a.point = NumberBetween(a.pointText, 0, a.pointText.len + 1u);
    a.zoneNetNode = SubString(address, 1, static_cast<int>(end) - 1);
    return a;
}

bool IsZeroPoint(const AddressParts& a) { return SameString(a.pointText, "0"_cp); }

// "05 Mar 99  07:04:09" and its closing zero.
constexpr uint32_t DateTextSize = sizeof(StoredMessageHeader::dateTime);
static_assert(sizeof(PackedMessageHeader::dateTime) == DateTextSize);

ShortStr<DateTextSize> DateText(const OsDateTime& t) {
    ShortStr<DateTextSize> s;
    s.len = 0;
    ConcatString(s, TwoDigits(t.day));
    ConcatChar(s, ' ');
    if (t.month >= 1 && t.month <= 12) ConcatString(s, MonthNames[t.month]);
    ConcatChar(s, ' ');
    ConcatString(s, TwoDigits(t.year % 100));
    ConcatString(s, "  "_cp);
    ConcatString(s, TwoDigits(t.hour));
    ConcatChar(s, ':');
    ConcatString(s, TwoDigits(t.minute));
    ConcatChar(s, ':');
    ConcatString(s, TwoDigits(t.second));
    if (s.len > DateTextSize - 1) s.len = DateTextSize - 1;
    ConcatChar(s, 0);
    return s;
}

// INTL, TOPT, FMPT and MSGID, each ended by CR, as one string.
Str255 KludgeText(const AddressParts& own, const AddressParts& dest, const ShortStr<8>& serial) {
    Str255 k;
    k.len = 0;
    ConcatChar(k, KludgeMark);
    ConcatString(k, IntlKludge);
    ConcatString(k, dest.zoneNetNode);
    ConcatChar(k, ' ');
    ConcatString(k, own.zoneNetNode);
    ConcatChar(k, LineEnd);
    if (!IsZeroPoint(dest)) {
        ConcatChar(k, KludgeMark);
        ConcatString(k, ToPointKludge);
        ConcatString(k, dest.pointText);
        ConcatChar(k, LineEnd);
    }
    if (!IsZeroPoint(own)) {
        ConcatChar(k, KludgeMark);
        ConcatString(k, FromPointKludge);
        ConcatString(k, own.pointText);
        ConcatChar(k, LineEnd);
    }
    ConcatChar(k, KludgeMark);
    ConcatString(k, MsgIdKludge);
    ConcatString(k, Run.NodeAddress);
    ConcatChar(k, ' ');
    ConcatString(k, serial);
    ConcatChar(k, LineEnd);
    return k;
}

void PutStoredHeader(LetterBytes& b, const Str255& toName, const Str255& subject, const AddressParts& own,
                     const AddressParts& dest, const OsDateTime& now) {
    StoredMessageHeader h{};
    SetField(h.fromUserName, SenderName);
    SetField(h.toUserName, toName);
    SetField(h.subject, subject);
    SetField(h.dateTime, DateText(now));
    StoreLittleEndian16(h.destNode, dest.node);
    StoreLittleEndian16(h.origNode, own.node);
    StoreLittleEndian16(h.origNet, own.net);
    StoreLittleEndian16(h.destNet, dest.net);
    DateTimeParts parts = {now.year, now.month, now.day, now.hour, now.minute, now.second};
    StoreLittleEndian32(h.dateWritten, static_cast<uint32_t>(PackFileTime(parts)));
    StoreLittleEndian16(h.attribute, StoredAttributes);
    PutHeader(b, h);
}

// The packet goes from the node to the node itself; the message inside
// carries the real destination.
void PutPacketHeaders(LetterBytes& b, const Str255& toName, const Str255& subject, const AddressParts& own,
                      const AddressParts& dest, const OsDateTime& now) {
    PacketHeader h{};
    StoreLittleEndian16(h.origNode, own.node);
    StoreLittleEndian16(h.destNode, own.node);
    StoreLittleEndian16(h.year, static_cast<uint16_t>(now.year));
    StoreLittleEndian16(h.month, static_cast<uint16_t>(now.month - 1));
    StoreLittleEndian16(h.day, static_cast<uint16_t>(now.day));
    StoreLittleEndian16(h.hour, static_cast<uint16_t>(now.hour));
    StoreLittleEndian16(h.minute, static_cast<uint16_t>(now.minute));
    StoreLittleEndian16(h.second, static_cast<uint16_t>(now.second));
    StoreLittleEndian16(h.packetType, PacketType);
    StoreLittleEndian16(h.origNet, own.net);
    StoreLittleEndian16(h.destNet, own.net);
    StoreLittleEndian16(h.qOrigZone, own.zone);
    StoreLittleEndian16(h.qDestZone, own.zone);
    StoreLittleEndian16(h.capabilityCopy, CapabilityWordCopy);
    StoreLittleEndian16(h.capabilityWord, CapabilityWord);
    StoreLittleEndian16(h.origZone, own.zone);
    StoreLittleEndian16(h.destZone, own.zone);
    StoreLittleEndian16(h.origPoint, own.point);
    StoreLittleEndian16(h.destPoint, own.point);
    PutHeader(b, h);

    PackedMessageHeader m{};
    StoreLittleEndian16(m.messageType, PackedMessageType);
    StoreLittleEndian16(m.origNode, own.node);
    StoreLittleEndian16(m.destNode, dest.node);
    StoreLittleEndian16(m.origNet, own.net);
    StoreLittleEndian16(m.destNet, dest.net);
    StoreLittleEndian16(m.attribute, PackedAttributes);
    SetField(m.dateTime, DateText(now));
    PutHeader(b, m);

    Str255 names;
    AssignString(names, toName);
    ConcatChar(names, 0);
    ConcatString(names, SenderName);
    ConcatChar(names, 0);
    ConcatString(names, subject);
    ConcatChar(names, 0);
    PutText(b, names);
}

int64_t SecondsOf(const OsDateTime& t) {
    int64_t years = t.year - 1971;
    int64_t leap = t.year % 4 == 0 ? -1 : -2;
    int64_t shift = t.month >= 1 && t.month <= 12 ? MonthDayShift[t.month] : 0;
    int64_t days = years * 365 + (years + 1) / 4 + (t.month - 1) * 30 + shift + leap + t.day;
    return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

constexpr char HexDigits[] = "0123456789abcdef";

ShortStr<8> HexText(uint32_t v) {
    ShortStr<8> s;
    s.len = 8;
    for (int i = 7; i >= 0; --i) {
        s.ch[i] = static_cast<uint8_t>(HexDigits[v & 0xF]);
        v >>= 4;
    }
    return s;
}

// The name of letter file baseName.extension in the letter directory.
template <unsigned N, unsigned M>
Str255 LetterFileName(const ShortStr<N>& baseName, const ShortStr<M>& extension) {
    Str255 file;
    AssignString(file, baseName);
    ConcatString(file, extension);
    return PathInDirectory(Settings.WherePut, file);
}

// The kludge lines, the text line, the tear and origin lines and the zero
// bytes that end the message (and the packet).
void PutBody(LetterBytes& b, const Str255& kludges, LetterKind kind, const Str255& text) {
    PutText(b, kludges);
    if (kind == LetterKind::Request) PutByte(b, RequestMark);
    if (kind == LetterKind::Subscribe) PutByte(b, SubscribeMark);
    PutText(b, text);
    if (kind == LetterKind::Notice) PutText(b, NoticeSentence);
    PutByte(b, LineEnd);
    PutText(b, TearAndOriginText);
    PutText(b, Run.NodeAddress);
    PutByte(b, ')');
    PutByte(b, 0);  // end of the message text
    if (Settings.MakePkt) {
        for (unsigned i = 0; i < PacketEndSize; ++i) PutByte(b, 0);
    }
}

// What became of one try to put a letter in place.
enum class Placing : uint8_t {
    Placed,     // the letter stands under its name, whole
    NameTaken,  // another file came to have the name first
    Failed,     // nothing of the letter is left
};

// Writes the letter whole under the unfinished name and then gives it its
// name in one step, so that mail software never meets a part of a letter
// and no file is written over.  A letter that did not reach the disk whole
// is taken away again, so that its address stays queued for the next run.
Placing PlaceLetter(const Str255& name, const LetterBytes& b) {
    AssignFile(letterFile, PathInDirectory(Settings.WherePut, UnfinishedLetterName));
    CreateNewRecords(letterFile, static_cast<uint16_t>(b.len));
    bool created = letterFile.open;
    if (created) {
        WriteRecord(letterFile, b.bytes);
        CloseFile(letterFile);
    }
    if (PendingIoResult == 0) {
        RenameFile(letterFile, name);
        if (PendingIoResult == 0) return Placing::Placed;
        if (FindEntry(name, AnyAttribute)) {
            DiscardIoResult();
            return Placing::NameTaken;
        }
    }
    Run.LastIOResult = TakeIoResult();
    if (created) {
        EraseFile(letterFile);
        DiscardIoResult();
    }
    return Placing::Failed;
}

// ---- the numbers of stored messages ----------------------------------------
//
// A tosser that scans the directory keeps the number it has scanned up to
// as a mark in 1.msg and never exports a message at or below it: a letter
// put in a gap below the mark (messages the sysop purged) is never sent.
// So a stored message takes the number after the highest in the directory
// and after the mark.  The directory is looked at once in a run, by its
// first stored message; the run's letters go on from the number last
// used.  Past the last number, numbering goes back once to the lowest free
// number above the mark.

// The mark: the 16-bit reply field of 1.msg's header, read as a record of
// two bytes.
constexpr uint32_t MarkOffset = offsetof(StoredMessageHeader, replyTo);
static_assert(MarkOffset % 2 == 0);

// The number that numbering goes back to when it passes the last one, or
// 0 when there is nothing to go back to (it began there, or went back).
int32_t fallBackTo = 0;

// The number of a stored message's name, N.msg in any case; 0 for any
// other name, and MessageNumberLimit for a number at or past it.
int32_t MessageNumberOf(const Str255& entry) {
    constexpr uint8_t Extension[] = {'.', 'M', 'S', 'G'};
    if (entry.len <= sizeof Extension) return 0;
    unsigned digits = entry.len - sizeof Extension;
    for (unsigned i = 0; i < sizeof Extension; ++i) {
        if (UpperAsciiChar(entry.ch[digits + i]) != Extension[i]) return 0;
    }
    int32_t n = 0;
    for (unsigned i = 0; i < digits; ++i) {
        if (entry.ch[i] < '0' || entry.ch[i] > '9') return 0;
        n = n * 10 + (entry.ch[i] - '0');
        if (n >= MessageNumberLimit) n = MessageNumberLimit;
    }
    return n;
}

bool TakeHighestNumber(void* highest, const Str255& entry) {
    int32_t& h = *static_cast<int32_t*>(highest);
    int32_t n = MessageNumberOf(entry);
    if (n > h) h = n;
    return true;
}

// The tosser's mark in 1.msg; 0 when 1.msg is missing, too short to hold
// it, or cannot be read.  Leaves no result pending.
int32_t TosserMark() {
    AssignFile(letterFile, LetterFileName("1"_cp, ".msg"_cp));
    OpenRecordsRead(letterFile, 2);
    uint8_t field[2] = {0, 0};
    if (PendingIoResult == 0) {
        SeekRecord(letterFile, MarkOffset / 2);
        ReadRecord(letterFile, field);
        CloseFile(letterFile);
    }
    if (TakeIoResult() != 0) return 0;
    return LoadLittleEndian16(field);
}

// The first stored message of the run: numbering starts after the highest
// message of the directory and after the mark.  A directory that cannot be
// listed starts numbering at the mark.
void LookAtMessageNumbers() {
    const IoResult pending = TakeIoResult();
    int32_t highest = 0;
    if (!ListEntries(Settings.WherePut, TakeHighestNumber, &highest)) highest = 0;
    int32_t mark = TosserMark();
    if (mark < FirstMessageNumber - 1) mark = FirstMessageNumber - 1;
    Run.LastMessageNumber = highest > mark ? highest : mark;
    fallBackTo = highest > mark ? mark : 0;
    SetIoResult(pending);
}

}  // namespace

int64_t ClockSeconds(int32_t& hundredths) {
    OsDateTime now;
    Os->LocalTime(&now);
    hundredths = now.hundredths;
    return SecondsOf(now);
}

ShortStr<8> MakeMessageSerial() {
    int32_t high = 0, low = 0;
    bool fresh = false;
    // The wait is counted in the generator's own sleeps: the clock seconds
    // cannot bound it, as they may go back.  Only a candidate equal to the
    // last serial is waited out; one behind it comes from a clock that went
    // back, and the clock would not catch up within the run.
    uint32_t slept = 0;
    for (;;) {
        int32_t hundredths = 0;
        int64_t t = ClockSeconds(hundredths);
        uint32_t x = static_cast<uint32_t>(t) * 128u;
        high = 0;
        if (static_cast<int32_t>(x) < 0) {
            high = 2147483647;
            x -= 2147483647u;
        }
        low = static_cast<int32_t>(x | static_cast<uint32_t>(hundredths / 10));
        fresh = high >= Run.LastSerialHigh && low > Run.LastSerialLow;
        bool same = high == Run.LastSerialHigh && low == Run.LastSerialLow;
        if (fresh || !same || slept >= SerialWaitLimit) break;
        // Sleep to the next tenth of a second, when the candidate changes.
        uint32_t wait = static_cast<uint32_t>(10 - hundredths % 10) * 10u;
        SleepMilliseconds(wait);
        slept += wait;
    }
    if (!fresh) {
        // The one after the last, whatever the clock says.
        high = Run.LastSerialHigh;
        low = static_cast<int32_t>(static_cast<uint32_t>(Run.LastSerialLow) + 1u);
    }
    if (low < 0) {
        Run.LastSerialHigh = 2147483647;
        Run.LastSerialLow = 1;
    } else {
        Run.LastSerialHigh = high;
        Run.LastSerialLow = low;
    }
    ShortStr<8> serial = HexText(static_cast<uint32_t>(Run.LastSerialHigh) + static_cast<uint32_t>(low));
    AssignString(Run.LetterBaseName, serial);
    return serial;
}

Outcome NextMessageNumber() {
    if (Run.LastMessageNumber == 0) LookAtMessageNumbers();
    for (;;) {
        do {
            ++Run.LastMessageNumber;
        } while (Run.LastMessageNumber < MessageNumberLimit &&
                 FindEntry(LetterFileName(IntToDecimal(Run.LastMessageNumber), ".msg"_cp), AnyAttribute));
        if (Run.LastMessageNumber < MessageNumberLimit || fallBackTo == 0) break;
        Run.LastMessageNumber = fallBackTo;
        fallBackTo = 0;
    }
    if (Run.LastMessageNumber >= MessageNumberLimit) {
        Run.TooManyLetters = true;
        return ReportError(Report::TooManyLetters);
    }
    AssignString(Run.LetterBaseName, IntToDecimal(Run.LastMessageNumber));
    return Outcome::GoOn;
}

Outcome WriteLetter(LetterKind kind, const Str255& toName, const Str255& subject, const Str255& destAddress,
                    const Str255& text, LetterResult& result) {
    if (Outcome o = ReportOnIoError(); Ends(o)) return o;
    OsDateTime now;
    Os->LocalTime(&now);
    AddressParts own = PartsOf(Run.NodeAddress);
    AddressParts dest = PartsOf(destAddress);
    ShortStr<8> serial = MakeMessageSerial();
    for (;;) {
        // The name: a packet's is its serial, which is passed over like a
        // used one when a packet of an earlier run has it.
        Str255 name;
        if (Settings.MakePkt) {
            name = LetterFileName(serial, ".pkt"_cp);
            while (FindEntry(name, AnyAttribute)) {
                serial = MakeMessageSerial();
                name = LetterFileName(serial, ".pkt"_cp);
            }
        } else {
            if (Outcome o = NextMessageNumber(); Ends(o)) return o;
            if (Run.TooManyLetters) {
                result = LetterResult::NoNumber;
                return Outcome::GoOn;
            }
            name = LetterFileName(Run.LetterBaseName, ".msg"_cp);
        }

        LetterBytes b;
        b.len = 0;
        if (Settings.MakePkt) {
            PutPacketHeaders(b, toName, subject, own, dest, now);
        } else {
            PutStoredHeader(b, toName, subject, own, dest, now);
        }
        PutBody(b, KludgeText(own, dest, serial), kind, text);
        Placing placed = PlaceLetter(name, b);
        if (placed == Placing::NameTaken) {
            // Another program made a file of that name meanwhile: the next.
            if (Settings.MakePkt) serial = MakeMessageSerial();
            continue;
        }
        result = placed == Placing::Placed ? LetterResult::Written : LetterResult::DiskFailed;
        if (result == LetterResult::Written) {
            Run.LettersMade = true;
            const LetterEvent letter{static_cast<uint8_t>(kind), &destAddress, &toName, &subject, &text, &name};
            RunEvent e{RunEventKind::LetterWritten};
            e.letter = &letter;
            TellRun(e);
        }
        return Outcome::GoOn;
    }
}
