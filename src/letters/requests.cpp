// The AreaFix requests and notices for the queued addresses of grimtok.let.
#include "letters/requests.h"

#include "letters/letter_layout.h"
#include "letters/queue.h"
#include "letters/writer.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "report/log.h"
#include "report/report.h"
#include "shared/run_state.h"

namespace {

enum class Served : uint8_t {
    Done,          // nothing more of the key in the record
    OutOfNumbers,  // the stored-message numbers ran out
    DiskFailed,    // a letter file failed
};

// The 1-based position of key in record where it begins an address: at
// the start of the record or after a blank.  A link 2:50/1 is not found in
// 12:50/1.  0 when there is none.
unsigned FindAddress(const Str255& key, const QueueRecord& record) {
    unsigned from = 0;
    while (from < record.len) {
        unsigned p = FindBytes(key.ch, key.len, record.ch + from, record.len - from);
        if (p == 0) return 0;
        unsigned at = from + p;
        if (at == 1 || record.ch[at - 2] == ' ') return at;
        from = at;
    }
    return 0;
}

// What is left of the record goes back in its place (record `index` of
// grimtok.let) at once; a failure here would bring the served addresses
// letters again.
Outcome WriteBack(const QueueRecord& record, uint32_t index) {
    SeekRecord(LetterQueueFile, index);
    WriteRecord(LetterQueueFile, &record);
    return ReportOnIoError();
}

// The letters of one address, by its group's kind: for an area found dead
// the AreaFix request "-" and then the notice, which is not tried when the
// request failed; for an area given back the AreaFix request "+".
Outcome WriteAddressLetters(GroupKind kind, const Str255& address, const Str255& sysopName, const Str255& password,
                            const Str255& area, LetterResult& r) {
    Str255 areaFix;
    AssignString(areaFix, "AreaFix"_cp);
    if (kind == GroupKind::Subscribe) return WriteLetter(LetterKind::Subscribe, areaFix, password, address, area, r);
    if (Outcome o = WriteLetter(LetterKind::Request, areaFix, password, address, area, r); Ends(o)) return o;
    if (r != LetterResult::Written) return Outcome::GoOn;
    Str255 notice;
    AssignString(notice, NoticeSubject);
    return WriteLetter(LetterKind::Notice, sysopName, notice, address, area, r);
}

// Writes the letters for every address of the record (record `index` of
// grimtok.let, in a group of the kind) that the key selects and takes each
// served address out of the record, which goes back to the file after
// every address: a run that stops writes the letters of one address again
// at most.  An address whose letters were not all written stays in the
// record for a later run, which writes them all again.
Outcome ServeRecord(QueueRecord& record, uint32_t index, const Str255& key, bool allMode, const Str255& linkAddress,
                    const Str255& sysopName, const Str255& password, GroupKind kind, const Str255& area,
                    Served& served) {
    served = Served::Done;
    for (;;) {
        unsigned p = allMode ? FindChar(' ', record) : FindAddress(key, record);
        if (p == 0) return Outcome::GoOn;
        Str255 address;
        if (allMode) {
            address = SubString(record, 1, static_cast<int>(p) - 1);
        } else {
            AssignString(address, linkAddress);
        }
        if (Run.TooManyLetters) {
            served = Served::OutOfNumbers;
            return Outcome::GoOn;
        }
        if (address.len != 0) {
            if (kind == GroupKind::Unsubscribe) {
                if (Outcome o = LogEvent(LettersNeeded, address, area); Ends(o)) return o;
            }
            LetterResult r = LetterResult::Written;
            if (Outcome o = WriteAddressLetters(kind, address, sysopName, password, area, r); Ends(o)) return o;
            if (r == LetterResult::NoNumber) served = Served::OutOfNumbers;
            if (r == LetterResult::DiskFailed) served = Served::DiskFailed;
            if (r != LetterResult::Written) return Outcome::GoOn;
            Run.LettersMade = true;
        }
        if (allMode) {
            DeleteSubstring(record, 1, static_cast<int>(p));
        } else {
            DeleteSubstring(record, static_cast<int>(p), key.len);
        }
        if (Outcome o = WriteBack(record, index); Ends(o)) return o;
        if (address.len != 0) {
            if (kind == GroupKind::Subscribe) {
                if (Outcome o = LogEvent(SubscribeRequested, address, area); Ends(o)) return o;
            } else {
                if (Outcome o = LogEvent(LettersCreated, address); Ends(o)) return o;
            }
        }
    }
}

// A record that cannot be read, or a failure left pending before it (the
// queue or the configuration could not be read), ends the run before any
// address is served: what is in hand then is a stale record, whose letters
// would miss the link's password and whose write-back would land on
// another record.
Outcome ReadQueueRecord(QueueRecord& r, int32_t& readCount) {
    ReadRecord(LetterQueueFile, &r);
    ++readCount;
    if (TakeIoResult() != 0) {
        CloseFile(LetterQueueFile);
        return ReportError(Report::DiskError);
    }
    return Outcome::GoOn;
}

}  // namespace

Outcome SendQueuedLetters(const Str255& linkAddress, const Str255& sysopName, const Str255& password) {
    // A torn tail left by a run that stopped while it added a group is not
    // served.
    int32_t last = OpenWholeQueue();
    bool allMode = SameString(linkAddress, " "_cp);
    Str255 key;
    if (allMode) {
        AssignString(key, " "_cp);
    } else {
        AssignString(key, linkAddress);
        ConcatChar(key, ' ');
    }
    QueueRecord current{};
    AssignString(current, " "_cp);
    QueueRecord area{};
    GroupKind kind = GroupKind::Unsubscribe;
    int32_t readCount = 0;
    while (readCount <= last) {
        if (!IsGroupMarker(current)) {
            if (Outcome o = ReadQueueRecord(current, readCount); Ends(o)) return o;
        }
        if (IsGroupMarker(current, kind)) {
            if (Outcome o = ReadQueueRecord(area, readCount); Ends(o)) return o;
            // A marker is never an area's name: it begins the group again,
            // of its own kind.
            if (IsGroupMarker(area)) {
                current = area;
            } else {
                AssignString(current, " "_cp);
            }
            continue;
        }
        QueueRecord before = current;
        Served outcome = Served::Done;
        if (Outcome o = ServeRecord(current, static_cast<uint32_t>(readCount - 1), key, allMode, linkAddress,
                                    sysopName, password, kind, area, outcome);
            Ends(o)) {
            return o;
        }
        bool changed = !SameString(current, before);
        if (outcome == Served::DiskFailed) return ReportError(Report::DiskError);
        if (outcome == Served::OutOfNumbers) return Outcome::GoOn;
        if (changed && !allMode) {
            // The link is looked for once per group.
            while (readCount <= last) {
                if (Outcome o = ReadQueueRecord(current, readCount); Ends(o)) return o;
                if (IsGroupMarker(current)) break;
            }
        }
    }
    return Outcome::GoOn;
}
