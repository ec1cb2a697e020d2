// The rewrite of the echo processor's configuration files that define due
// corpses.
//
// A file is copied line by line.  A line ends with a carriage return (a
// line feed right after it belongs to it) or with a line feed alone; the
// copy ends such a line with CR LF or with its line feed, and a last line
// without a line end with the line end of the lines before it.  Blanks,
// tabs and other control characters at the start of a line are not
// copied, and an empty line is copied as one blank.  A line whose first
// word is ECHOAREA, followed by a blank, is an echo area statement: the
// statement of a corpse (its area name and its base path) is left out
// with its line, any other is copied with one blank between the keyword
// and the name and after the name.  Lines of more than 255 characters are
// copied in pieces.  The end-of-file mark ends what is read as statements;
// the mark and every byte after it are the operator's and are copied
// unchanged.
//
// The journal.  Before a copy takes the place of its file, grimtok.jrn
// records, on the disk, the corpses whose statements the copy leaves out;
// once their bases are erased, their removal logged and their corpses
// marked, it goes.  A run that finds it left by a run that stopped in
// between finishes that work before anything else acts on grimtok.trp:
//   - at its start, before the settings are loaded: a journaled file that
//     is missing while a replacement's kept old text (grimtok.old, where
//     the system cannot replace in one step) stands beside it gets that
//     text back;
//   - once the settings are loaded, before the survey: the journaled file
//     is read.  A corpse whose statement is gone from it was removed: its
//     bases are erased, its removal logged and its corpse marked.  A corpse
//     whose statement is still there was not: it is forgotten here and
//     stays listed, to be removed when due.  A file that cannot be opened
//     tells nothing: every entry is forgotten and no base erased.  Then a
//     kept old text beside the file goes, and so does the journal.
#include "corpses/rewrite.h"

#include "config/checksum.h"
#include "config/scan.h"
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
    uint32_t count;
    bool keepDue;
};

bool IsDone(const DoneFiles& done, const Str255& file) {
    for (uint32_t k = 0; k < done.count; ++k) {
        if (SameString(done.files[k], file)) return true;
    }
    return false;
}

void MarkDone(DoneFiles& done, const Str255& file) {
    if (done.count < DoneCapacity && !IsDone(done, file)) done.files[done.count++] = file;
}

// ---- copying the configuration file ---------------------------------------
//
// The file is read through configText with configCarry as its carried
// remainder, line by line as the statement reader takes lines, so the
// rewrite sees the statements the reader sees: when a line feed ends a
// line, what a read took beyond it is carried (pos not 0).  With `copying`
// clear, the file is only looked through for the statements of the pass.

bool copying = true;
bool lineFeedEnds = false;  // the line copied last ended in a line feed alone

void Put(const Str255& s) {
    if (copying) WriteTextItem(copyText, s);
}

void PutChar(uint8_t c) {
    if (copying) WriteTextChar(copyText, c);
}

// Copies the rest of the line in hand and its end: a line feed alone for a
// line that ends in one, CR LF for any other; a last line without a line
// end gets that of the line before it.
void CopyRestOfLine() {
    for (;;) {
        if (configCarry.pos != 0) {
            PutChar(LineFeed);
            lineFeedEnds = true;
            return;
        }
        Str255 piece = NextLinePiece(ConfigWords);
        Put(piece);
        if (piece.len == 0 && configCarry.pos == 0) break;
    }
    bool lastLine = TextEof(configText);  // no carriage return ends it
    SkipLine(configText);
    if (lastLine && lineFeedEnds) {
        PutChar(LineFeed);
        return;
    }
    if (copying) WriteLineEnd(copyText);
    if (!lastLine) lineFeedEnds = false;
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
// area's: the part of it read so far is left in name and line keeps the
// rest of it, nothing lost; false then.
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

// Looks at the base path after the area name without taking it: line is
// the rest of the piece in hand.  When the path runs to its end, the line's
// next piece is read into next (which the copy then writes after line).
// False when no whole path of at most 251 characters stands in the two.
bool PeekAreaPath(const Str255& line, Str255& next, Str255& path) {
    path.len = 0;
    next.len = 0;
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

// An echo area statement: the keyword's first letter is first, line the
// text after it.  A corpse's statement is dropped; any other is copied
// with one blank after the keyword and after the name.  A statement whose
// name is too long for an area keeps that name whole.
void CopyEchoAreaStatement(RewritePass& pass, uint8_t first, Str255& line) {
    Str255 keyword = NextWord(line, PieceLength, ConfigWords);
    Str255 areaName;
    bool named = TakeAreaName(line, areaName);
    Str255 next;
    next.len = 0;
    if (named && NamesACorpse(pass, areaName)) {
        Str255 path;
        if (PeekAreaPath(line, next, path) && TakeStatement(pass, areaName, path)) {
            SkipRestOfLine(configText, configCarry);
            lineFeedEnds = configCarry.pos != 0;
            return;
        }
    }
    PutChar(first);
    Put(keyword);
    PutChar(' ');
    Put(areaName);
    if (named) PutChar(' ');
    Put(line);
    Put(next);
    CopyRestOfLine();
}

// Copies the configuration file (configText) into grimtok.tmp without the
// statements of the corpses of the pass, the end-of-file mark and what
// follows it as they are.  Stops at a failure.
void CopyWithoutCorpses(RewritePass& pass) {
    CarriedLine& carry = configCarry;
    ClearCarry(carry);
    lineFeedEnds = false;
    while ((carry.pos != 0 && carry.text.len != 0) || !TextEof(configText)) {
        uint8_t first = ' ';
        Str255 line;
        TakeStatementLine(configText, carry, first, line);
        if (IsEchoAreaStatement(first, line)) {
            CopyEchoAreaStatement(pass, first, line);
        } else {
            PutChar(first);
            Put(line);
            CopyRestOfLine();
        }
        if (PendingIoResult != 0) break;
    }
    ClearCarry(carry);
    if (copying) CopyTextRest(configText, copyText);
}

// ---- putting the copy in place ---------------------------------------------

void CloseIfOpen(TextFile& t) {
    if (t.mode != TextMode::Closed) CloseText(t);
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

Fingerprint TakeFingerprint(const Str255& file) {
    Fingerprint f{};
    f.sum = FileChecksumOf(file, f.size);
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

void BindJournal() { AssignFile(journalFile, JournalName, OsLinkRule::Refuse); }

// A failure left pending before is kept for its taker.
void DropJournal() {
    int32_t pending = TakeIoResult();
    BindJournal();
    if (journalFile.open) CloseFile(journalFile);
    EraseFile(journalFile);
    DiscardIoResult();
    SetIoResult(pending);
}

// Records on the disk the corpses of the pass whose statements the copy of
// file leaves out.  False on a failure (the journal is then dropped).
bool WriteJournal(const RewritePass& pass, const Str255& file) {
    BindJournal();
    CreateNewRecords(journalFile, CorpseRecordSize);
    CorpseRecord entry{};
    for (uint32_t k = 0; k < pass.count && PendingIoResult == 0; ++k) {
        if (pass.fates[k] != Fate::Met) continue;
        ReadPassCorpse(pass, k, entry);
        entry.ConfigFile = file;
        if (PendingIoResult == 0) WriteRecord(journalFile, &entry);
    }
    if (PendingIoResult == 0) SyncRecords(journalFile);
    if (journalFile.open) CloseFile(journalFile);
    if (TakeIoResult() == 0) return true;
    DropJournal();
    return false;
}

// Closes what the rewrite has open, erases the copy and ends the run with
// error 30.  keepJournal: the copy may have taken the file's place.
Outcome FailRewrite(bool keepJournal) {
    DiscardIoResult();
    CloseIfOpen(configText);
    CloseIfOpen(copyText);
    EraseFile(copyText);
    DiscardIoResult();
    if (!keepJournal) DropJournal();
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

void EraseBase(const CorpseRecord& c) {
    for (const ShortStr<4>& extension : BaseExtensions) {
        Str255 name = c.BasePath;
        ConcatString(name, extension);
        AssignText(baseFile, name);
        EraseFile(baseFile);
        DiscardIoResult();  // a base file that is missing or protected stays
    }
}

// Erases the base files of the corpses whose statements were left out and
// marks them removed in grimtok.trp.  False when a record could not be
// read or written.
bool MarkRemoved(const RewritePass& pass) {
    bool written = true;
    CorpseRecord c{};
    for (uint32_t k = 0; k < pass.count; ++k) {
        if (pass.fates[k] != Fate::Met) continue;
        ReadPassCorpse(pass, k, c);
        if (TakeIoResult() != 0) {
            written = false;
            continue;
        }
        EraseBase(c);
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
Outcome PassOverUnopened(bool& keepDue, const Str255& file, int32_t failure) {
    if (failure != OsNotFound) keepDue = true;
    return ReportError(31, 0, file);
}

// Rewrites file without the statements of its due corpses from position
// start of grimtok.trp on.  next is the position of the first corpse left
// for another rewrite, or count.  keepDue is set when the file's due
// corpses are to wait for the next run.
Outcome RewriteFile(RewritePass& pass, bool& keepDue, const Str255& file, uint32_t start, uint32_t count,
                    uint32_t& next) {
    next = GatherPass(pass, file, start, count);
    if (PendingIoResult != 0) return FailRewrite(false);

    for (int attempt = 1;; ++attempt) {
        AssignText(configText, file);
        OpenTextRead(configText);
        if (int32_t failure = TakeIoResult(); failure != 0) {
            next = count;
            return PassOverUnopened(keepDue, file, failure);
        }
        Fingerprint read = TakeFingerprint(file);
        UnmarkPass(pass);
        AssignText(copyText, "grimtok.tmp"_cp);
        CreatePrivateText(copyText);
        CopyWithoutCorpses(pass);
        SyncText(copyText);
        CloseText(copyText);
        CloseText(configText);
        if (PendingIoResult != 0) return FailRewrite(false);
        bool journaled = pass.met != 0;
        if (journaled && !WriteJournal(pass, file)) return FailRewrite(false);

        Placing placing = PutCopyInPlace(file, read);
        if (placing == Placing::Failed) return FailRewrite(journaled);
        if (placing == Placing::Placed) break;
        // The file changed while it was copied: copied again, and after
        // the last try left as it is for the next run.
        if (journaled) DropJournal();
        if (attempt == CopyTries) {
            EraseFile(copyText);
            DiscardIoResult();
            next = count;
            keepDue = true;
            return Outcome::GoOn;
        }
    }

    // The areas are gone from the configuration: their bases go, and the
    // removals are logged even when a record cannot be marked.
    bool marked = MarkRemoved(pass);
    if (Outcome o = LogRemovals(pass, true); Ends(o)) return o;
    // A removal whose log line could not be written is finished again by
    // the next run: the journal stays, and the failure ends this one.
    if (PendingIoResult == 0) DropJournal();
    if (!marked) {
        CloseFile(CorpseListFile);
        return ReportError(30, 1, ""_cp);
    }
    return Outcome::GoOn;
}

// ---- what a stopped run left ----------------------------------------------------

// Closes the journal, keeping it; a failure left pending before is kept
// for its taker.
void CloseJournal() {
    int32_t pending = TakeIoResult();
    if (journalFile.open) CloseFile(journalFile);
    DiscardIoResult();
    SetIoResult(pending);
}

// Reads the journal's entries into the pass and gives the file they were
// removed from; the journal stays open as the pass's list.  False when
// there is none to read.  A journal that is there but cannot be read is
// the disk error.
bool ReadJournal(RewritePass& pass, Str255& file, bool& unreadable) {
    unreadable = false;
    BindJournal();
    OpenRecordsRead(journalFile, CorpseRecordSize);
    if (TakeIoResult() != 0) {
        unreadable = FindEntry(journalFile.name, AnyAttribute);
        return false;
    }
    StartPass(pass, journalFile);
    uint32_t entries = RecordCount(journalFile);
    CorpseRecord entry{};
    for (uint32_t k = 0; k < entries && k < PassCapacity && PendingIoResult == 0; ++k) {
        ReadRecord(journalFile, &entry);
        if (PendingIoResult != 0) break;
        if (k == 0) file = entry.ConfigFile;
        AddToPass(pass, entry, k);
    }
    if (TakeIoResult() != 0) {
        CloseJournal();
        unreadable = true;
        return false;
    }
    if (pass.count != 0) return true;
    DropJournal();
    return false;
}

Str255 KeptOldTextOf(const Str255& file) {
    Str255 kept = DirectoryOf(file);
    ConcatString(kept, KeptOldName);
    return kept;
}

// Marks in grimtok.trp the corpses of file that the pass finished removing
// (their statements not met): the first unmarked record of the same file,
// base and name for each.  False when the list or the journal could not be
// read or the list written.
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

// The corpses of one rewrite, or of a journal being finished.
RewritePass thePass;

}  // namespace

Outcome PutBackKeptOldText() {
    CorpseRecord first{};
    BindJournal();
    OpenRecordsRead(journalFile, CorpseRecordSize);
    if (TakeIoResult() != 0) return Outcome::GoOn;
    ReadRecord(journalFile, &first);
    int32_t read = TakeIoResult();
    CloseFile(journalFile);
    DiscardIoResult();
    if (read != 0 || first.ConfigFile.len == 0 || FindEntry(first.ConfigFile, AnyAttribute)) return Outcome::GoOn;
    AssignText(keptText, KeptOldTextOf(first.ConfigFile));
    if (!FindEntry(keptText.name, AnyAttribute)) return Outcome::GoOn;
    ReplaceFile(keptText, first.ConfigFile);
    return ReportOnIoError();
}

Outcome FinishInterruptedRemoval() {
    if (Outcome o = ReportOnIoError(); Ends(o)) return o;
    RewritePass& pass = thePass;
    Str255 file;
    bool unreadable = false;
    if (!ReadJournal(pass, file, unreadable)) return unreadable ? ReportError(30, 1, ""_cp) : Outcome::GoOn;
    AssignText(configText, file);
    OpenTextRead(configText);
    if (TakeIoResult() != 0) {
        // Nothing can be told of a file that cannot be read: no base is
        // erased, and the corpses stay listed.
        DropJournal();
        return Outcome::GoOn;
    }
    // The statements still there are met: those corpses are forgotten
    // here and stay listed.  The others are gone: their removal is
    // finished.
    copying = false;
    CopyWithoutCorpses(pass);
    copying = true;
    CloseText(configText);
    if (PendingIoResult != 0) CloseJournal();
    if (Outcome o = ReportOnIoError(); Ends(o)) return o;
    CorpseRecord c{};
    for (uint32_t k = 0; k < pass.count; ++k) {
        if (pass.fates[k] == Fate::Met) continue;
        ReadPassCorpse(pass, k, c);
        if (PendingIoResult != 0) break;
        EraseBase(c);
    }
    bool marked = PendingIoResult == 0 && MarkFinished(pass, file);
    Outcome logged = LogRemovals(pass, false);
    if (Ends(logged) || PendingIoResult != 0) CloseJournal();
    if (Ends(logged)) return logged;
    if (Outcome o = ReportOnIoError(); Ends(o)) return o;  // the journal stays
    AssignText(keptText, KeptOldTextOf(file));
    if (FindEntry(keptText.name, AnyAttribute)) EraseFile(keptText);
    DiscardIoResult();
    DropJournal();
    if (!marked) return ReportError(30, 1, ""_cp);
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
        if (PendingIoResult != 0 || !CorpseDue(corpse) || IsDone(done, corpse.ConfigFile)) continue;
        Str255 file = corpse.ConfigFile;
        for (uint32_t start = i; start < count;) {
            if (Outcome o = RewriteFile(pass, done.keepDue, file, start, count, start); Ends(o)) return o;
        }
        MarkDone(done, file);
    }
    if (TakeIoResult() != 0) {
        CloseFile(CorpseListFile);
        return ReportError(30, 1, ""_cp);
    }
    CloseFile(CorpseListFile);
    return CompactCorpseList(done.keepDue);
}
