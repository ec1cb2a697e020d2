// The rewrite of the echo processor's configuration files that define due
// corpses.
//
// Only ventrix.cfg and the include files the configuration names are
// rewritten; a corpse naming any other file is dropped with a warning, and
// nothing of that file or of its bases is touched.  A file is read line by
// line as the statement reader reads it.  A line ends with a carriage
// return (a line feed right after it belongs to it) or with a line feed
// alone.  A line whose first word is ECHOAREA, followed by a blank, is an
// echo area statement; the statement of a corpse (its area name and its
// base path) is left out with its line.  Every other byte is copied as it
// is: the operator's layout, blank lines and line ends, the end-of-file
// mark and all that follows it.  A file that would lose no statement is
// left alone.  Where the file is a symbolic link, the copy takes the
// place of the file it leads to, and the link stays.
//
// The journal.  Before a copy takes the place of its file, grimtok.jrn
// records, on the disk, the copy's size and checksum and the corpses whose
// statements it leaves out; once their bases are erased, their removal
// logged and their corpses marked, it goes.  A base file that cannot be
// erased leaves its area in the journal, and every run tries again.  A
// run that finds the journal left by a run that stopped in between
// finishes that work before the end of the run acts on grimtok.trp:
//   - at its start, before the settings are loaded: a journaled file that
//     is missing while a replacement's kept old text (grimtok.old, where
//     the system cannot replace in one step) stands beside it gets that
//     text back;
//   - once its survey is done (the configuration's files known): the
//     areas whose bases wait are tried again; then, for a journaled file
//     of the configuration whose text in place begins with the recorded
//     copy (the echo processor may have appended to it since), the
//     corpses have their bases erased, their removals logged and their
//     records marked.  Any other text in place (the old one, one edited
//     since, none) tells nothing: no base is erased, and the corpses stay
//     listed, to be removed when due.  Then a kept old text beside the
//     file goes, and so does what the journal held of the removal.
#include "corpses/rewrite.h"

#include "config/checksum.h"
#include "config/scan.h"
#include "config/store.h"
#include "corpses/corpse_list.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "report/log.h"
#include "report/report.h"
#include "shared/run_state.h"

namespace {

constexpr uint8_t LineFeed = 0x0A;
constexpr uint8_t PieceLength = 255;
// An echo area's base path has at most this many characters.
constexpr uint8_t BasePathLimit = 251;

constexpr ShortStr<4> BaseExtensions[] = {".sqd"_cp, ".sqp"_cp, ".sql"_cp, ".sqi"_cp};

// The copy beside a configuration file that grimtok.tmp cannot be moved
// onto (another volume).  Its name is not grimtok.tmp, so that the two are
// never one file when the configuration lies in the working directory.
constexpr auto& BesideCopyName = "grimtok.new"_cp;

// The failure of a configuration file whose link cannot be read through:
// anything but IoNotFound, as for a file that is there and cannot be read.
constexpr IoResult LinkUnread = {IoSystemFailure, 0};

// How many times a file that changes while it is copied is copied again
// before it is left for the next run.
constexpr int CopyTries = 3;

// The rewrite's own files: the configuration file being copied, with the
// carried remainder of its reading, and what the copy is written to.
TextFile configText;
CarriedLine configCarry;
constexpr WordSource ConfigWords{&configText, &configCarry};
TextFile copyText;     // grimtok.tmp
TextFile besideText;   // the copy beside the configuration file
RecordFile copyBytes;  // grimtok.tmp read back byte by byte
TextFile baseFile;     // a message base file to erase
TextFile keptText;     // a replacement's kept old text
TextFile appendText;   // a replaced file, for what came after its copy
RecordFile journalFile;
uint8_t copyBuffer[RecordCacheSize]{};

// The due corpses of the file in hand, in the order of the list they come
// from (grimtok.trp, or the journal being finished): their positions
// there, with hashes of their area names and base paths, so that the
// corpse of a statement is found without a look at the others.  A file
// with more due corpses than the pass holds is rewritten once more for the
// rest.
constexpr uint32_t PassCapacity = 65536;
constexpr uint32_t PassSlots = 2 * PassCapacity;  // a power of two

// What became of a corpse of the pass.
enum class Fate : uint8_t {
    Waiting,  // its statement has not been met
    Met,      // its statement was met: left out of the copy, or, when a
              // journal is finished, still there
    Marked,   // finishing a journal: marked removed in grimtok.trp
};

struct PassEntry {
    uint32_t position;  // the record's number in its list
    uint32_t nameHash;
    uint32_t pathHash;
};

struct RewritePass {
    RecordFile* list;  // the list the corpses are read from, open
    uint32_t count;
    uint32_t met;
    PassEntry entries[PassCapacity];
    Fate fates[PassCapacity];
    bool baseLeft[PassCapacity];  // its statement left out, its base files not all erased
    uint32_t slots[PassSlots];  // an entry's number + 1 by its name's hash; 0 for none
};

void StartPass(RewritePass& pass, RecordFile& list) {
    pass.list = &list;
    // Only a pass that held corpses has slots to clear: the first pass of
    // a run finds them zero and leaves their pages untouched.
    if (pass.count != 0) {
        for (uint32_t& slot : pass.slots) slot = 0;
    }
    pass.count = 0;
    pass.met = 0;
}

void AddToPass(RewritePass& pass, const CorpseRecord& c, uint32_t position) {
    const uint32_t k = pass.count++;
    pass.entries[k] = {position, HashString(c.AreaName), HashString(c.BasePath)};
    pass.fates[k] = Fate::Waiting;
    uint32_t i = pass.entries[k].nameHash & (PassSlots - 1);
    while (pass.slots[i] != 0) i = (i + 1) & (PassSlots - 1);
    pass.slots[i] = k + 1;
}

// Reads corpse k of the pass from its list; a failed read leaves its
// result pending.
void ReadPassCorpse(const RewritePass& pass, uint32_t k, CorpseRecord& c) {
    SeekRecord(*pass.list, pass.entries[k].position);
    ReadRecord(*pass.list, &c);
}

// Files this run is done with: a file rewritten for all its due corpses
// (a corpse whose statement was not in it needs no second copy), a file
// that cannot be opened (it is reported once), a file that kept changing
// while it was copied.  keepDue: the compaction keeps the due corpses it
// would drop, for the next run.  A run with more files than the list
// holds may copy one of them again, which removes nothing more.
constexpr uint32_t DoneCapacity = 64;
struct DoneFiles {
    Str255 files[DoneCapacity];
    bool foreign[DoneCapacity];  // not a file of the configuration
    uint32_t count;
    bool keepDue;
};

// The file's place among the done files; -1 when it is not done.
int32_t DoneIndex(const DoneFiles& done, const Str255& file) {
    for (uint32_t k = 0; k < done.count; ++k) {
        if (SameString(done.files[k], file)) return static_cast<int32_t>(k);
    }
    return -1;
}

void MarkDone(DoneFiles& done, const Str255& file, bool foreign) {
    if (done.count == DoneCapacity || DoneIndex(done, file) >= 0) return;
    done.files[done.count] = file;
    done.foreign[done.count++] = foreign;
}

// ---- copying the configuration file ---------------------------------------
//
// The file is read through configText with configCarry as its carried
// remainder, line by line as the statement reader takes lines, so the
// rewrite sees the statements the reader sees: when a line feed ends a
// line, what a read took beyond it is carried (pos not 0).  The copy is
// the file's bytes as they are, less the lines of the statements left out:
// a statement's line runs from where its reading began (after the line end
// before it, or after the line feed that ended the statement before it on
// the same line) to just after its own line end.

// The offset in the file of the line in hand: the file stands right after
// what was read, the carried text last.
uint32_t LinePosition() {
    uint32_t position = TextReadPosition(configText);
    return configCarry.pos != 0 ? position - configCarry.text.len : position;
}

// The keyword after its first letter, with the blank that must follow it.
constexpr auto& EchoAreaTail = "CHOAREA "_cp;

bool IsEchoAreaStatement(uint8_t first, const Str255& line) {
    if (first != 'E' && first != 'e') return false;
    return SameString(UpperCaseAscii(SubString(line, 1, EchoAreaTail.len)), EchoAreaTail);
}

// Whether a corpse of the pass whose statement has not been met yet may
// have this area name: one whose name has the same hash.  (A name that only
// shares the hash costs a look at the statement's base path.)
bool NamesACorpse(const RewritePass& pass, const Str255& areaName) {
    const uint32_t nameHash = HashString(areaName);
    for (uint32_t i = nameHash & (PassSlots - 1); pass.slots[i] != 0; i = (i + 1) & (PassSlots - 1)) {
        const uint32_t k = pass.slots[i] - 1;
        if (pass.entries[k].nameHash == nameHash && pass.fates[k] == Fate::Waiting) return true;
    }
    return false;
}

// The first corpse of the pass with this area name and base path whose
// statement has not been met yet; -1 for none.  A failed read of the list
// leaves its result pending, and gives -1.
int32_t FindWaiting(const RewritePass& pass, const Str255& areaName, const Str255& basePath) {
    const uint32_t nameHash = HashString(areaName), pathHash = HashString(basePath);
    CorpseRecord c{};
    for (uint32_t i = nameHash & (PassSlots - 1); pass.slots[i] != 0; i = (i + 1) & (PassSlots - 1)) {
        const uint32_t k = pass.slots[i] - 1;
        const PassEntry& e = pass.entries[k];
        if (e.nameHash != nameHash || e.pathHash != pathHash || pass.fates[k] != Fate::Waiting) continue;
        ReadPassCorpse(pass, k, c);
        if (PendingIoResult != 0) return -1;
        if (SameString(c.AreaName, areaName) && SameString(c.BasePath, basePath)) return static_cast<int32_t>(k);
    }
    return -1;
}

// That corpse takes the statement.  Another statement of the same area
// name names another area.
bool TakeStatement(RewritePass& pass, const Str255& areaName, const Str255& basePath) {
    const int32_t k = FindWaiting(pass, areaName, basePath);
    if (k < 0) return false;
    pass.fates[k] = Fate::Met;
    ++pass.met;
    return true;
}

// Takes the area name from line as NextWord takes a word, reading further
// pieces of the line as needed.  A name of more than 255 characters is no
// area's: false then.
bool TakeAreaName(Str255& line, Str255& name) {
    name.len = 0;
    for (;;) {
        if (name.len == 0) line = StripLeadingBlanks(line);
        if (line.len == 0) line = NextLinePiece(ConfigWords);
        if (line.len == 0) return true;
        if (name.len == 0) line = StripLeadingBlanks(line);
        const unsigned blank = FirstBlank(line);
        const unsigned end = blank != 0 ? blank - 1 : line.len;
        if (name.len + end > PieceLength) return false;
        ConcatBytes(name.len, name.ch, PieceLength, line.ch, end);
        if (end < line.len) {
            DeleteSubstring(line, 1, static_cast<int>(end) + 1);
            return true;
        }
        line.len = 0;  // the name runs on into the next piece
    }
}

// Takes the base path after the area name: line is the rest of the piece
// in hand, and when the path runs to its end, the line's next piece is
// read.  False when no whole path of at most 251 characters stands in the
// two.
bool TakeAreaPath(const Str255& line, Str255& path) {
    path.len = 0;
    Str255 next;
    bool nextRead = false;
    const Str255* text = &line;
    unsigned i = 0;
    bool inPath = false;
    for (;;) {
        if (i == text->len) {
            if (nextRead) {
                // Beyond the second piece only when it is a full read that
                // the line goes on after.
                return inPath && configCarry.pos == 0 && next.len < PieceLength;
            }
            next = NextLinePiece(ConfigWords);
            nextRead = true;
            text = &next;
            i = 0;
            if (next.len == 0) return inPath;  // the line has ended
            continue;
        }
        uint8_t c = text->ch[i++];
        if (IsBlank(c)) {
            if (inPath) return true;
            continue;
        }
        if (path.len == BasePathLimit) return false;
        inPath = true;
        path.ch[path.len++] = c;
    }
}

// Whether the echo area statement in hand (line: the text after the
// keyword's first letter) is the statement of a corpse of the pass, which
// then takes it.  A statement whose name is too long for an area is no
// corpse's.
bool TakesCorpseStatement(RewritePass& pass, Str255& line) {
    NextWord(line, PieceLength, ConfigWords);  // the rest of the keyword
    Str255 areaName, path;
    return TakeAreaName(line, areaName) && NamesACorpse(pass, areaName) && TakeAreaPath(line, path) &&
           TakeStatement(pass, areaName, path);
}

// Reads the configuration file (configText) for the statements of the
// corpses of the pass; with copy, writes grimtok.tmp as the file's first
// `end` bytes less their lines, the end-of-file mark and what follows it
// as they are.  Stops at a failure.
void CopyWithoutCorpses(RewritePass& pass, bool copy, uint32_t end) {
    CarriedLine& carry = configCarry;
    ClearCarry(carry);
    uint32_t copied = 0;  // the bytes before this offset are in the copy, or left out
    while ((carry.pos != 0 && carry.text.len != 0) || !TextEof(configText)) {
        const uint32_t start = LinePosition();
        uint8_t first = ' ';
        Str255 line;
        TakeStatementLine(configText, carry, first, line);
        const bool leftOut = IsEchoAreaStatement(first, line) && TakesCorpseStatement(pass, line);
        SkipRestOfLine(configText, carry);
        if (PendingIoResult != 0) break;
        if (leftOut && copy) {
            CopyFileBytes(configText, copied, start, copyText);
            copied = LinePosition();
        }
    }
    ClearCarry(carry);
    if (copy && copied < end) CopyFileBytes(configText, copied, end, copyText);
}

// ---- putting the copy in place ---------------------------------------------

void CloseIfOpen(TextFile& t) {
    if (t.mode != TextMode::Closed) CloseText(t);
}

// Closes a file that was only read: its closing cannot lose anything, and
// a failure left pending before is kept for its taker.
void CloseReadFile(TextFile& t) {
    IoResult pending = TakeIoResult();
    CloseIfOpen(t);
    DiscardIoResult();
    SetIoResult(pending);
}

// The directory part of a name: up to its last backslash, slash or colon.
Str255 DirectoryOf(const Str255& name) {
    Str255 dir = name;
    while (dir.len > 0) {
        uint8_t c = dir.ch[dir.len - 1];
        if (c == '\\' || c == '/' || c == ':') break;
        --dir.len;
    }
    return dir;
}

// Appends the bytes of the closed copy `from` to the text file `to`.
void CopyFileInto(const Str255& from, TextFile& to) {
    AssignFile(copyBytes, from, OsLinkRule::Refuse);
    OpenRecords(copyBytes, 1);
    uint32_t got = 0;
    do {
        ReadRecordBlock(copyBytes, copyBuffer, sizeof copyBuffer, got);
        WriteTextBytes(to, copyBuffer, got);
    } while (got != 0 && PendingIoResult == 0);
    if (copyBytes.open) CloseFile(copyBytes);
}

// What the configuration file was when its copy was begun: its size and
// checksum.  Lines appended to it meanwhile (by the echo processor or the
// operator) must not be lost with the old text.
struct Fingerprint {
    uint32_t size;
    uint32_t sum;
};

// The fingerprint of a file, or of its first `limit` bytes.
Fingerprint TakeFingerprint(const Str255& file, OsLinkRule links = OsLinkRule::Follow, uint32_t limit = UINT32_MAX) {
    Fingerprint f{};
    f.sum = FileChecksumOf(file, links, limit, f.size);
    return f;
}

// Whether the file is still what was read; a file that cannot be read now
// is not.
bool StillAsRead(const Str255& file, const Fingerprint& read) {
    Fingerprint now = TakeFingerprint(file);
    return TakeIoResult() == 0 && now.size == read.size && now.sum == read.sum;
}

enum class Placing : uint8_t { Placed, Changed, Failed };

// Puts grimtok.tmp, complete and on the disk, in the place of file in one
// step, just after checking that the file is still what was read.  Where
// it cannot be moved there (it lies on another volume), its text is first
// copied beside the file, brought to the disk and moved from there.
// Unless Placed, the file is as it was (or, where the system replaces in
// two steps and both failed, its old text waits beside it).
Placing PutCopyInPlace(const Str255& file, const Fingerprint& read) {
    if (!StillAsRead(file, read)) return Placing::Changed;
    ReplaceFile(copyText, file);
    if (TakeIoResult() == 0) return Placing::Placed;
    // A replacement in two steps that could not put the old text back has
    // left it beside the file: the next run puts it back.
    if (!FindEntry(file, AnyAttribute)) return Placing::Failed;

    Str255 beside = DirectoryOf(file);
    ConcatString(beside, BesideCopyName);
    AssignText(besideText, beside);
    CreatePrivateText(besideText);
    CopyFileInto(copyText.name, besideText);
    if (PendingIoResult == 0) SyncText(besideText);
    CloseIfOpen(besideText);
    Placing placing = Placing::Failed;
    if (PendingIoResult == 0) {
        if (!StillAsRead(file, read)) {
            placing = Placing::Changed;
        } else {
            ReplaceFile(besideText, file);
            if (PendingIoResult == 0) placing = Placing::Placed;
        }
    }
    DiscardIoResult();
    if (placing == Placing::Placed) {
        EraseFile(copyText);
    } else {
        EraseFile(besideText);
    }
    DiscardIoResult();
    return placing;
}

// ---- the journal -------------------------------------------------------------
//
// grimtok.jrn holds records of 772 bytes.  Record 0, its head, names the
// configuration file whose copy is about to take its place, with the
// copy's size and checksum; an empty name says that no copy is on its way.
// Every record after it is a corpse: with a ConfigFile, one whose
// statement that copy leaves out; with none, an area removed already whose
// base files could not all be erased, tried again by every run until they
// are gone.  Between removals the journal holds its head, naming no file,
// and those areas, or it is not there.

struct JournalHead {
    Str255 ConfigFile;
    uint8_t Mark[4];
    uint8_t CopySize[4];  // little-endian
    uint8_t CopySum[4];
    uint8_t Unused[CorpseRecordSize - sizeof(Str255) - 12];
};
static_assert(sizeof(JournalHead) == CorpseRecordSize, "the journal's head takes one of its records");

constexpr uint8_t JournalMark[4] = {'J', 'R', 'N', '1'};

template <typename T>
void PutRecord(RecordFile& f, uint32_t at, const T& record) {
    SeekRecord(f, at);
    WriteRecord(f, &record);
}

JournalHead MakeHead(const Str255& file, const Fingerprint& copy) {
    JournalHead head{};
    head.ConfigFile = file;
    for (unsigned i = 0; i < sizeof JournalMark; ++i) head.Mark[i] = JournalMark[i];
    StoreLittleEndian32(head.CopySize, copy.size);
    StoreLittleEndian32(head.CopySum, copy.sum);
    return head;
}

bool IsHead(const JournalHead& head) {
    for (unsigned i = 0; i < sizeof JournalMark; ++i) {
        if (head.Mark[i] != JournalMark[i]) return false;
    }
    return true;
}

Fingerprint CopyOf(const JournalHead& head) {
    return Fingerprint{LoadLittleEndian32(head.CopySize), LoadLittleEndian32(head.CopySum)};
}

// A removed area whose base files wait for their erasure.
bool BaseWaits(const CorpseRecord& r) { return r.ConfigFile.len == 0 && r.BasePath.len != 0; }

void BindJournal() { AssignFile(journalFile, JournalName, OsLinkRule::Refuse); }

// A failure left pending before is kept for its taker.
void DropJournal() {
    IoResult pending = TakeIoResult();
    BindJournal();
    if (journalFile.open) CloseFile(journalFile);
    EraseFile(journalFile);
    DiscardIoResult();
    SetIoResult(pending);
}

// Closes the journal, keeping it; a failure left pending before is kept
// for its taker.
void CloseJournal() {
    IoResult pending = TakeIoResult();
    if (journalFile.open) CloseFile(journalFile);
    DiscardIoResult();
    SetIoResult(pending);
}

// The areas whose bases wait, which the journal held before the corpses of
// the rewrite in hand.
uint32_t basesWaiting = 0;

// The open journal from record `from` on keeps only the areas whose bases
// wait, in their order; a journal left with its head alone goes.  Its
// head names no file.  A failure is left pending, the journal closed.
void CompactJournal(uint32_t from) {
    PutRecord(journalFile, 0, MakeHead(Str255{}, Fingerprint{}));
    SyncRecords(journalFile);
    uint32_t count = RecordCount(journalFile);
    uint32_t kept = from < count ? from : count;
    CorpseRecord r{};
    for (uint32_t at = from; at < count && PendingIoResult == 0; ++at) {
        SeekRecord(journalFile, at);
        ReadRecord(journalFile, &r);
        if (PendingIoResult != 0 || !BaseWaits(r)) continue;
        if (at != kept) PutRecord(journalFile, kept, r);
        ++kept;
    }
    if (PendingIoResult == 0) CutRecordsAt(journalFile, kept);
    if (PendingIoResult == 0) SyncRecords(journalFile);
    if (PendingIoResult == 0 && kept <= 1) {
        DropJournal();
        return;
    }
    CloseJournal();
}

// Records on the disk, before the copy of file takes its place, the corpses
// of the pass whose statements the copy leaves out, after the areas whose
// bases wait.  False on a failure: a new journal is dropped again; one that
// held waiting areas stays, and since the copy will not take the file's
// place, the next run finds nothing to finish but what waits.
bool WriteJournal(const RewritePass& pass, const Str255& file, const Fingerprint& copy) {
    BindJournal();
    OpenRecords(journalFile, CorpseRecordSize);
    const bool existed = TakeIoResult() == 0;
    if (!existed) CreateNewRecords(journalFile, CorpseRecordSize);
    const uint32_t count = existed ? RecordCount(journalFile) : 0;
    basesWaiting = count > 1 ? count - 1 : 0;
    // A new journal is written at once; one that holds waiting areas gets
    // its head only once the corpses stand on the disk behind them.
    if (!existed) PutRecord(journalFile, 0, MakeHead(file, copy));
    CorpseRecord entry{};
    uint32_t at = 1 + basesWaiting;
    for (uint32_t k = 0; k < pass.count && PendingIoResult == 0; ++k) {
        if (pass.fates[k] != Fate::Met) continue;
        ReadPassCorpse(pass, k, entry);
        entry.ConfigFile = file;
        if (PendingIoResult == 0) PutRecord(journalFile, at++, entry);
    }
    if (PendingIoResult == 0) SyncRecords(journalFile);
    if (existed && PendingIoResult == 0) {
        PutRecord(journalFile, 0, MakeHead(file, copy));
        SyncRecords(journalFile);
    }
    if (PendingIoResult == 0) {
        CloseFile(journalFile);
        if (TakeIoResult() == 0) return true;
    }
    DiscardIoResult();
    if (existed) {
        CloseJournal();
    } else {
        DropJournal();
    }
    DiscardIoResult();
    return false;
}

// After the rewrite of a file: the corpses of the pass whose base files
// are not all gone join the areas that wait, and the journal names no file
// any more (it goes when nothing waits).  A failure is left pending.
void SettleJournal(const RewritePass& pass) {
    uint32_t left = 0;
    for (uint32_t k = 0; k < pass.count; ++k) left += pass.fates[k] == Fate::Met && pass.baseLeft[k] ? 1 : 0;
    if (basesWaiting == 0 && left == 0) {
        DropJournal();
        return;
    }
    BindJournal();
    OpenRecords(journalFile, CorpseRecordSize);
    if (PendingIoResult != 0) return;
    CorpseRecord entry{};
    uint32_t at = 1 + basesWaiting;
    for (uint32_t k = 0; k < pass.count && PendingIoResult == 0; ++k) {
        if (pass.fates[k] != Fate::Met) continue;
        if (pass.baseLeft[k]) {
            ReadPassCorpse(pass, k, entry);
            entry.ConfigFile.len = 0;
            if (PendingIoResult == 0) PutRecord(journalFile, at, entry);
        }
        ++at;
    }
    if (PendingIoResult == 0) SyncRecords(journalFile);
    if (PendingIoResult != 0) {
        CloseJournal();
        return;
    }
    CompactJournal(1 + basesWaiting);
}

// Closes what the rewrite has open, erases the copy and ends the run with
// error 30.  The journal is left as it is: the next run finishes what it
// names.
Outcome FailRewrite() {
    DiscardIoResult();
    CloseIfOpen(configText);
    CloseIfOpen(copyText);
    EraseFile(copyText);
    DiscardIoResult();
    CloseJournal();
    CloseFile(CorpseListFile);
    return ReportError(30, 1, ""_cp);
}

// ---- removing ------------------------------------------------------------------

// Takes the due corpses of file from position start of grimtok.trp on into
// the pass, as many as it holds.  Gives the position of the first one left
// over, or count when none is.
uint32_t GatherPass(RewritePass& pass, const Str255& file, uint32_t start, uint32_t count) {
    StartPass(pass, CorpseListFile);
    CorpseRecord corpse{};
    SeekRecord(CorpseListFile, start);
    for (uint32_t j = start; j < count; ++j) {
        ReadRecord(CorpseListFile, &corpse);
        if (PendingIoResult != 0) break;
        if (!CorpseDue(corpse) || !SameString(corpse.ConfigFile, file)) continue;
        if (pass.count == PassCapacity) return j;
        AddToPass(pass, corpse, j);
    }
    return count;
}

// The corpses of the pass as gathered, none of their statements met.
void UnmarkPass(RewritePass& pass) {
    for (uint32_t k = 0; k < pass.count; ++k) pass.fates[k] = Fate::Waiting;
    pass.met = 0;
}

// Erases the base files of an area; true when none of them is left.  A file
// that is there and cannot be erased (held open by the echo processor, a
// disk error) is named in a warning, shown and logged.
bool EraseBase(const CorpseRecord& c) {
    bool gone = true;
    for (const ShortStr<4>& extension : BaseExtensions) {
        Str255 name = c.BasePath;
        ConcatString(name, extension);
        AssignText(baseFile, name);
        EraseFile(baseFile);
        IoResult r = TakeIoResult();
        if (r == 0 || r == IoNotFound) continue;
        gone = false;
        static_cast<void>(ReportError(41, 0, name));
    }
    return gone;
}

// Erases the base files of the corpses of the pass whose statements were
// left out and marks them removed in grimtok.trp.  False when a record
// could not be read or written.
bool MarkRemoved(RewritePass& pass) {
    bool written = true;
    CorpseRecord c{};
    for (uint32_t k = 0; k < pass.count; ++k) {
        pass.baseLeft[k] = false;
        if (pass.fates[k] != Fate::Met) continue;
        ReadPassCorpse(pass, k, c);
        if (TakeIoResult() != 0) {
            written = false;
            continue;
        }
        pass.baseLeft[k] = !EraseBase(c);
        c.ConfigFile.len = 0;
        SeekRecord(CorpseListFile, pass.entries[k].position);
        WriteRecord(CorpseListFile, &c);
        if (TakeIoResult() != 0) written = false;
    }
    return written;
}

// Logs the removal of the corpses of the pass whose statements were met
// (statementMet) or not, in the order of the pass.  A name that cannot be
// read or a line that cannot be written stops it, its failure left
// pending.
Outcome LogRemovals(const RewritePass& pass, bool statementMet) {
    CorpseRecord c{};
    for (uint32_t k = 0; k < pass.count && PendingIoResult == 0; ++k) {
        if ((pass.fates[k] == Fate::Met) != statementMet) continue;
        ReadPassCorpse(pass, k, c);
        if (PendingIoResult != 0) break;
        c.ConfigFile.len = 0;
        if (Outcome o = LogRemovedAreas(&c, 1); Ends(o)) return o;
    }
    return Outcome::GoOn;
}

// The configuration file cannot be opened: error 31, a warning that names
// it.  A file that is gone leaves its corpses to the compaction (their
// bases stay); one that is there but cannot be read keeps them for the
// next run.
Outcome PassOverUnopened(bool& keepDue, const Str255& file, IoResult failure) {
    if (failure != IoNotFound) keepDue = true;
    return ReportError(31, 0, file);
}

// Lines that the echo processor appended to the file after the last look
// at it went with the old file, which this process still holds: they are
// appended to the new one.  False on a failure.
bool KeepWhatCameAfter(const Str255& target, uint32_t readSize) {
    uint32_t size = 0;
    if (!TextFileSize(configText, size) || size <= readSize) return TakeIoResult() == 0;
    AssignText(appendText, target);
    OpenTextEnd(appendText);
    CopyFileBytes(configText, readSize, size, appendText);
    if (PendingIoResult == 0) SyncText(appendText);
    CloseIfOpen(appendText);
    return TakeIoResult() == 0;
}

// Rewrites file without the statements of its due corpses from position
// start of grimtok.trp on.  next is the position of the first corpse left
// for another rewrite, or count.  keepDue is set when the file's due
// corpses are to wait for the next run.  A file that would lose no
// statement stays as it is.  Where the file is a symbolic link, the copy
// takes the place of the file it leads to, and the link stays.
Outcome RewriteFile(RewritePass& pass, bool& keepDue, const Str255& file, uint32_t start, uint32_t count,
                    uint32_t& next) {
    next = GatherPass(pass, file, start, count);
    if (PendingIoResult != 0) return FailRewrite();
    Str255 target;
    if (!FinalFileName(file, target)) {
        next = count;
        return PassOverUnopened(keepDue, file, LinkUnread);
    }
    // Where the system lets a replaced file be read on, the old file stays
    // open across its replacement.
    const bool hold = Os->replacedFileStaysReadable;
    bool tailKept = true;

    for (int attempt = 1;; ++attempt) {
        AssignText(configText, file);
        OpenTextRead(configText);
        if (IoResult failure = TakeIoResult(); failure != 0) {
            next = count;
            return PassOverUnopened(keepDue, file, failure);
        }
        Fingerprint read = TakeFingerprint(file);
        UnmarkPass(pass);
        AssignText(copyText, "grimtok.tmp"_cp);
        CreatePrivateText(copyText);
        CopyWithoutCorpses(pass, true, read.size);
        SyncText(copyText);
        CloseText(copyText);
        if (!hold) CloseText(configText);
        if (PendingIoResult != 0) return FailRewrite();
        if (pass.met == 0) {
            CloseReadFile(configText);
            EraseFile(copyText);
            DiscardIoResult();
            break;
        }
        Fingerprint copy = TakeFingerprint(copyText.name, OsLinkRule::Refuse);
        if (TakeIoResult() != 0 || !WriteJournal(pass, file, copy)) return FailRewrite();

        Placing placing = PutCopyInPlace(target, read);
        if (placing == Placing::Placed && hold) tailKept = KeepWhatCameAfter(target, read.size);
        if (placing == Placing::Failed) return FailRewrite();
        CloseReadFile(configText);
        if (placing == Placing::Placed) break;
        // The file changed while it was copied: copied again, and after
        // the last try left as it is for the next run.
        for (uint32_t k = 0; k < pass.count; ++k) pass.fates[k] = Fate::Waiting;
        SettleJournal(pass);
        if (TakeIoResult() != 0) return FailRewrite();
        if (attempt == CopyTries) {
            EraseFile(copyText);
            DiscardIoResult();
            next = count;
            keepDue = true;
            return Outcome::GoOn;
        }
    }
    if (pass.met == 0) return Outcome::GoOn;

    // The areas are gone from the configuration: their bases go, and the
    // removals are logged even when a record cannot be marked.
    bool marked = MarkRemoved(pass);
    if (Outcome o = LogRemovals(pass, true); Ends(o)) {
        CloseJournal();
        return o;
    }
    // A removal whose log line could not be written is finished again by
    // the next run: the journal stays, and the failure ends this one.
    if (marked && PendingIoResult == 0) SettleJournal(pass);
    // Lines appended to the old file meanwhile that could not be kept: the
    // removal stands, and the run ends with the disk error.
    if (!marked || !tailKept || PendingIoResult != 0) {
        CloseJournal();
        DiscardIoResult();
        CloseFile(CorpseListFile);
        return ReportError(30, 1, ""_cp);
    }
    return Outcome::GoOn;
}

// ---- what a stopped run left ----------------------------------------------------

// Reads the journal's head and, when it names a file, the corpses of that
// file into the pass; the journal stays open as the pass's list.  False
// when there is none.  A journal that is there but cannot be read is the
// disk error (unreadable).  One that is not of this program's making
// tells nothing: it goes.
bool ReadJournal(RewritePass& pass, JournalHead& head, bool& unreadable) {
    unreadable = false;
    BindJournal();
    OpenRecords(journalFile, CorpseRecordSize);
    if (TakeIoResult() != 0) {
        unreadable = FindEntry(journalFile.name, AnyAttribute);
        return false;
    }
    StartPass(pass, journalFile);
    const uint32_t count = RecordCount(journalFile);
    head = JournalHead{};
    if (count != 0) ReadRecord(journalFile, &head);
    if (TakeIoResult() != 0) {
        CloseJournal();
        unreadable = true;
        return false;
    }
    if (count == 0 || !IsHead(head)) {
        DropJournal();
        return false;
    }
    CorpseRecord entry{};
    for (uint32_t at = 1; at < count && pass.count < PassCapacity && PendingIoResult == 0; ++at) {
        ReadRecord(journalFile, &entry);
        if (PendingIoResult != 0) break;
        if (head.ConfigFile.len != 0 && SameString(entry.ConfigFile, head.ConfigFile)) AddToPass(pass, entry, at);
    }
    if (TakeIoResult() != 0) {
        CloseJournal();
        unreadable = true;
        return false;
    }
    return true;
}

Str255 KeptOldTextOf(const Str255& file) {
    Str255 kept = DirectoryOf(file);
    ConcatString(kept, KeptOldName);
    return kept;
}

// Marks in grimtok.trp the corpses of file that the pass finished removing:
// the first unmarked record of the same file, base and name for each.
// False when the list or the journal could not be read or the list
// written.
bool MarkFinished(RewritePass& pass, const Str255& file) {
    OpenRecords(CorpseListFile, CorpseRecordSize);
    if (TakeIoResult() != 0) return !FindEntry(CorpseListFile.name, AnyAttribute);
    uint32_t count = RecordCount(CorpseListFile);
    CorpseRecord corpse{};
    for (uint32_t i = 0; i < count && PendingIoResult == 0; ++i) {
        SeekRecord(CorpseListFile, i);
        ReadRecord(CorpseListFile, &corpse);
        if (PendingIoResult != 0 || !SameString(corpse.ConfigFile, file)) continue;
        const int32_t k = FindWaiting(pass, corpse.AreaName, corpse.BasePath);
        if (k < 0) continue;
        pass.fates[k] = Fate::Marked;
        corpse.ConfigFile.len = 0;
        SeekRecord(CorpseListFile, i);
        WriteRecord(CorpseListFile, &corpse);
    }
    int32_t r = TakeIoResult();
    CloseFile(CorpseListFile);
    return TakeIoResult() == 0 && r == 0;
}

// The areas of the journal whose bases wait are tried again: an area whose
// files are all gone now leaves the journal (its record is voided).
void EraseWaitingBases() {
    const uint32_t count = RecordCount(journalFile);
    CorpseRecord r{};
    for (uint32_t at = 1; at < count && PendingIoResult == 0; ++at) {
        SeekRecord(journalFile, at);
        ReadRecord(journalFile, &r);
        if (PendingIoResult != 0 || !BaseWaits(r) || !EraseBase(r)) continue;
        r.BasePath.len = 0;
        PutRecord(journalFile, at, r);
    }
}

// A journaled removal is finished only for a file of the configuration
// whose text in place begins with the copy the journal recorded (the echo
// processor may have appended to it since): that copy took its place.
bool CopyInPlace(const JournalHead& head) {
    if (!IsTosserConfigFile(head.ConfigFile)) {
        static_cast<void>(ReportError(40, 0, head.ConfigFile));
        return false;
    }
    const Fingerprint copy = CopyOf(head);
    const Fingerprint now = TakeFingerprint(head.ConfigFile, OsLinkRule::Follow, copy.size);
    return TakeIoResult() == 0 && now.size == copy.size && now.sum == copy.sum;
}

// The corpses of the pass, removed from the configuration, have their
// bases erased, their records marked and their removals logged; those
// whose bases are not all gone wait in the journal.  finished: all of it
// was done (a failure otherwise, or the outcome of a log line that could
// not be written).
Outcome FinishRemovals(RewritePass& pass, const Str255& file, bool& finished) {
    finished = false;
    CorpseRecord c{};
    for (uint32_t k = 0; k < pass.count && PendingIoResult == 0; ++k) {
        ReadPassCorpse(pass, k, c);
        if (PendingIoResult == 0) pass.baseLeft[k] = !EraseBase(c);
    }
    if (PendingIoResult != 0 || !MarkFinished(pass, file)) return Outcome::GoOn;
    if (Outcome o = LogRemovals(pass, false); Ends(o)) return o;
    AssignText(keptText, KeptOldTextOf(file));
    if (FindEntry(keptText.name, AnyAttribute)) EraseFile(keptText);
    DiscardIoResult();
    for (uint32_t k = 0; k < pass.count && PendingIoResult == 0; ++k) {
        if (!pass.baseLeft[k]) continue;
        ReadPassCorpse(pass, k, c);
        c.ConfigFile.len = 0;
        if (PendingIoResult == 0) PutRecord(journalFile, pass.entries[k].position, c);
    }
    finished = PendingIoResult == 0;
    return Outcome::GoOn;
}

// A corpse of a file outside the configuration is marked removed without
// anything done for it: the compaction drops it, its base kept.  A failure
// is left pending.
void DropForeignCorpse(CorpseRecord& corpse, uint32_t position) {
    corpse.ConfigFile.len = 0;
    SeekRecord(CorpseListFile, position);
    WriteRecord(CorpseListFile, &corpse);
}

// The corpses of one rewrite, or of a journal being finished.
RewritePass thePass;

}  // namespace

Outcome PutBackKeptOldText() {
    JournalHead head{};
    BindJournal();
    OpenRecordsRead(journalFile, CorpseRecordSize);
    if (TakeIoResult() != 0) return Outcome::GoOn;
    ReadRecord(journalFile, &head);
    int32_t read = TakeIoResult();
    CloseFile(journalFile);
    DiscardIoResult();
    if (read != 0 || !IsHead(head) || head.ConfigFile.len == 0 || FindEntry(head.ConfigFile, AnyAttribute)) {
        return Outcome::GoOn;
    }
    AssignText(keptText, KeptOldTextOf(head.ConfigFile));
    if (!FindEntry(keptText.name, AnyAttribute)) return Outcome::GoOn;
    ReplaceFile(keptText, head.ConfigFile);
    return ReportOnIoError();
}

Outcome FinishInterruptedRemoval() {
    if (Outcome o = ReportOnIoError(); Ends(o)) return o;
    RewritePass& pass = thePass;
    JournalHead head{};
    bool unreadable = false;
    if (!ReadJournal(pass, head, unreadable)) return unreadable ? ReportError(30, 1, ""_cp) : Outcome::GoOn;
    EraseWaitingBases();
    bool finished = PendingIoResult == 0;
    if (finished && head.ConfigFile.len != 0 && CopyInPlace(head)) {
        if (Outcome o = FinishRemovals(pass, head.ConfigFile, finished); Ends(o)) {
            CloseJournal();
            return o;
        }
    }
    // Until all of it is done, the journal stays for the next run.
    if (finished) SyncRecords(journalFile);
    if (finished && PendingIoResult == 0) CompactJournal(1);
    if (!finished || PendingIoResult != 0) {
        CloseJournal();
        DiscardIoResult();
        return ReportError(30, 1, ""_cp);
    }
    return Outcome::GoOn;
}

Outcome RemoveDueCorpses() {
    if (Outcome o = ReportOnIoError(); Ends(o)) return o;
    RewritePass& pass = thePass;
    DoneFiles done{};
    OpenRecords(CorpseListFile, CorpseRecordSize);
    uint32_t count = RecordCount(CorpseListFile);
    CorpseRecord corpse{};
    for (uint32_t i = 0; i < count && PendingIoResult == 0; ++i) {
        SeekRecord(CorpseListFile, i);
        ReadRecord(CorpseListFile, &corpse);
        if (PendingIoResult != 0 || !CorpseDue(corpse)) continue;
        const Str255 file = corpse.ConfigFile;
        if (DoneIndex(done, file) < 0 && !IsTosserConfigFile(file)) {
            static_cast<void>(ReportError(40, 0, file));
            MarkDone(done, file, true);
        }
        if (const int32_t d = DoneIndex(done, file); d >= 0) {
            if (done.foreign[d]) DropForeignCorpse(corpse, i);
            continue;
        }
        for (uint32_t start = i; start < count;) {
            if (Outcome o = RewriteFile(pass, done.keepDue, file, start, count, start); Ends(o)) return o;
        }
        MarkDone(done, file, false);
    }
    if (TakeIoResult() != 0) {
        CloseFile(CorpseListFile);
        return ReportError(30, 1, ""_cp);
    }
    CloseFile(CorpseListFile);
    return CompactCorpseList(done.keepDue);
}
