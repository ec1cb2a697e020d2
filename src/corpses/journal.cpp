/*
 * Keeps an on-disk record of a removal, so that a rewrite cut short can be finished and bases that
 * could not be erased are tried again. Around a rewrite, WriteJournal runs first and SettleJournal
 * afterwards with the same pass, linked by basesWaiting. For a journal found from earlier,
 * ReadJournal opens it, EraseWaitingBases and KeepWaitingBases change records in place, and
 * FinishJournal ends the sequence. Changed records are synced before an existing head is
 * rewritten, so the head does not run ahead of them on the disk.
 */
#include "corpses/journal.h"

#include "corpses/bases.h"
#include "platform/little_endian.h"
#include "shared/run_state.h"

namespace {

constexpr uint8_t JournalMark[4] = {'J', 'R', 'N', '1'};

// EraseWaitingBases, KeepWaitingBases and FinishJournal use this file without opening it; they
// depend on ReadJournal having left it open.
RecordFile journalFile;

// The areas whose bases wait, which the journal held before the corpses of
// the rewrite in hand.
uint32_t basesWaiting = 0;

// T must fill one whole record, as JournalHead and CorpseRecord both do at 772 bytes.
template <typename T>
void PutRecord(RecordFile& f, uint32_t at, const T& record) {
    SeekRecord(f, at);
    WriteRecord(f, &record);
}

JournalHead MakeHead(const Str255& file, const Fingerprint& copy) {
    // The braces zero the bytes that are not set below, so no stray memory reaches the disk.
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

// A removed area whose base files wait for their erasure.
bool BaseWaits(const CorpseRecord& r) { return r.ConfigFile.len == 0 && r.BasePath.len != 0; }

void BindJournal() { AssignFile(journalFile, JournalName, OsLinkRule::Refuse); }

// The open journal from record `from` on keeps only the areas whose bases
// wait, in their order; a journal left with its head alone goes.  Its
// head names no file.  A failure is left pending, the journal closed.
void CompactJournal(uint32_t from) {
    // The head is cleared and synced before any record moves, so a crash halfway leaves a journal
    // that names no file, and half-moved records are not taken for corpses of a copy.
    PutRecord(journalFile, 0, MakeHead(Str255{}, Fingerprint{}));
    SyncRecords(journalFile);
    uint32_t count = RecordCount(journalFile);
    // Records are packed downwards and kept never passes at, so none is overwritten before it is
    // read. With from at 3 and six records of which only record 4 waits, record 4 moves to 3 and
    // the file is cut to four records.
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

}  // namespace

Fingerprint CopyOf(const JournalHead& head) {
    return Fingerprint{LoadLittleEndian32(head.CopySize), LoadLittleEndian32(head.CopySum)};
}

void DropJournal() {
    IoResult pending = TakeIoResult();
    BindJournal();
    if (journalFile.open) CloseFile(journalFile);
    EraseFile(journalFile);
    DiscardIoResult();
    SetIoResult(pending);
}

void CloseJournal() {
    IoResult pending = TakeIoResult();
    if (journalFile.open) CloseFile(journalFile);
    DiscardIoResult();
    SetIoResult(pending);
}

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
    // With two areas waiting, the first corpse goes to record 3. SettleJournal finds the records
    // again by the same count, so the order and the Met test must stay alike in both.
    uint32_t at = 1 + basesWaiting;
    for (uint32_t k = 0; k < pass.count && PendingIoResult == 0; ++k) {
        if (pass.fates[k] != Fate::Met) continue;
        ReadPassCorpse(pass, k, entry);
        // ReadJournal picks its corpses by comparing this name with the one in the head.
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
        // Every met corpse has a record, whether or not files are left. With two areas waiting and
        // corpses 0, 3 and 5 met, their records are 3, 4 and 5; if only corpse 3 has files left,
        // only record 4 is rewritten.
        ++at;
    }
    // The waiting areas must be on the disk before CompactJournal clears the head, or a crash
    // could leave neither a file name nor a mark that their bases still wait.
    if (PendingIoResult == 0) SyncRecords(journalFile);
    if (PendingIoResult != 0) {
        CloseJournal();
        return;
    }
    CompactJournal(1 + basesWaiting);
}

bool ReadJournal(RewritePass& pass, JournalHead& head, bool& unreadable) {
    unreadable = false;
    BindJournal();
    OpenRecords(journalFile, CorpseRecordSize);
    if (TakeIoResult() != 0) {
        // A failed open means that there is no journal only if the directory has no such entry.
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
        // The length test keeps waiting areas out of the pass: their ConfigFile is empty too and
        // would match a head that names no file.
        if (head.ConfigFile.len != 0 && SameString(entry.ConfigFile, head.ConfigFile)) AddToPass(pass, entry, at);
    }
    if (TakeIoResult() != 0) {
        CloseJournal();
        unreadable = true;
        return false;
    }
    return true;
}

bool ReadJournalHead(JournalHead& head) {
    BindJournal();
    OpenRecordsRead(journalFile, CorpseRecordSize);
    if (TakeIoResult() != 0) return false;
    ReadRecord(journalFile, &head);
    // The result of the read is held over the close, whose own result does not decide the answer.
    IoResult read = TakeIoResult();
    CloseFile(journalFile);
    DiscardIoResult();
    return read == 0 && IsHead(head);
}

void EraseWaitingBases() {
    const uint32_t count = RecordCount(journalFile);
    CorpseRecord r{};
    for (uint32_t at = 1; at < count && PendingIoResult == 0; ++at) {
        SeekRecord(journalFile, at);
        ReadRecord(journalFile, &r);
        if (PendingIoResult != 0 || !BaseWaits(r) || !EraseBase(r)) continue;
        // With both names empty the record no longer passes BaseWaits, and compaction drops it. It
        // is blanked only after the erasure, so a crash in between leads to another try.
        r.BasePath.len = 0;
        PutRecord(journalFile, at, r);
    }
}

void KeepWaitingBases(const RewritePass& pass) {
    CorpseRecord c{};
    for (uint32_t k = 0; k < pass.count && PendingIoResult == 0; ++k) {
        if (!pass.baseLeft[k]) continue;
        ReadPassCorpse(pass, k, c);
        c.ConfigFile.len = 0;
        // The position is a journal record number only because ReadJournal built this pass; one
        // gathered from grimtok.trp would overwrite unrelated records.
        if (PendingIoResult == 0) PutRecord(journalFile, pass.entries[k].position, c);
    }
}

void FinishJournal() {
    SyncRecords(journalFile);
    if (PendingIoResult == 0) {
        // Starts at record 1, since EraseWaitingBases may have blanked any of the older records.
        CompactJournal(1);
    } else {
        CloseJournal();
    }
}
