// The removal of due corpses from the echo processor's configuration
// files and from the disk, and the finishing of a removal that a stopped
// run left.  The copy of a file without the corpses' statements is
// corpses/copy's, putting it in place corpses/placing's, the journal
// corpses/journal's; this file takes them through their steps.
//
// Only ventrix.cfg and the include files the configuration names are
// rewritten; a corpse naming any other file is dropped with a warning, and
// nothing of that file or of its bases is touched.  A file that would lose
// no statement is left alone.  Where the file is a symbolic link, the copy
// takes the place of the file it leads to, and the link stays.
//
// A run that finds the journal left by a run that stopped between putting
// a copy in place and marking its corpses finishes that work before the
// end of the run acts on grimtok.trp:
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

#include "config/store.h"
#include "corpses/bases.h"
#include "corpses/copy.h"
#include "corpses/corpse_list.h"
#include "corpses/pass.h"
#include "corpses/placing.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "report/events.h"
#include "report/log.h"
#include "report/report.h"
#include "shared/run_state.h"

namespace {

// The failure of a configuration file whose link cannot be read through:
// anything but IoNotFound, as for a file that is there and cannot be read.
constexpr IoResult LinkUnread = {IoSystemFailure, 0};

// How many times a file that changes while it is copied is copied again
// before it is left for the next run.
constexpr int CopyTries = 3;

// Tells the listener of an event about a configuration file.
void TellAbout(RunEventKind kind, const Str255& file) {
    RunEvent e{kind};
    e.file = &file;
    TellRun(e);
}

// The rewrite's own files: the configuration file being copied, the copy,
// and a replacement's kept old text.
TextFile configText;
TextFile copyText;  // grimtok.tmp
TextFile keptText;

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
    return ReportError(Report::DiskError);
}

// Erases the base files of the corpses of the pass whose statements were
// left out and marks them removed in grimtok.trp.  False when a record
// could not be read or written.
bool MarkRemoved(RewritePass& pass) {
    bool written = true;
    CorpseRecord c{};
    for (uint32_t k = 0; k < pass.count; ++k) {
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
    return ReportError(Report::ConfigFileNotFound, file);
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
        TellAbout(RunEventKind::CopyBegun, file);
        AssignText(copyText, "grimtok.tmp"_cp);
        CreatePrivateText(copyText);
        CopyWithoutCorpses(pass, configText, &copyText, read.size);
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

        Placing placing = PutCopyInPlace(copyText, target, read);
        if (placing == Placing::Placed && hold) tailKept = KeepWhatCameAfter(configText, target, read.size);
        if (placing == Placing::Failed) return FailRewrite();
        CloseReadFile(configText);
        if (placing == Placing::Placed) {
            TellAbout(RunEventKind::ConfigurationReplaced, file);
            break;
        }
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
        return ReportError(Report::DiskError);
    }
    return Outcome::GoOn;
}

// ---- what a stopped run left ----------------------------------------------------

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
    IoResult r = TakeIoResult();
    CloseFile(CorpseListFile);
    return TakeIoResult() == 0 && r == 0;
}

// A journaled removal is finished only for a file of the configuration
// whose text in place begins with the copy the journal recorded (the echo
// processor may have appended to it since): that copy took its place.
bool CopyInPlace(const JournalHead& head) {
    if (!IsTosserConfigFile(head.ConfigFile)) {
        static_cast<void>(ReportError(Report::RecordOutsideConfiguration, head.ConfigFile));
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
    KeepWaitingBases(pass);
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
    if (!ReadJournalHead(head) || head.ConfigFile.len == 0 || FindEntry(head.ConfigFile, AnyAttribute)) {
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
    if (!ReadJournal(pass, head, unreadable)) return unreadable ? ReportError(Report::DiskError) : Outcome::GoOn;
    EraseWaitingBases();
    bool finished = PendingIoResult == 0;
    if (finished && head.ConfigFile.len != 0 && CopyInPlace(head)) {
        if (Outcome o = FinishRemovals(pass, head.ConfigFile, finished); Ends(o)) {
            CloseJournal();
            return o;
        }
    }
    // Until all of it is done, the journal stays for the next run.
    if (finished) FinishJournal();
    if (!finished || PendingIoResult != 0) {
        CloseJournal();
        DiscardIoResult();
        return ReportError(Report::DiskError);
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
            static_cast<void>(ReportError(Report::RecordOutsideConfiguration, file));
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
        return ReportError(Report::DiskError);
    }
    CloseFile(CorpseListFile);
    return CompactCorpseList(done.keepDue);
}
