// The rewrite of the echo processor's configuration files that define due
// corpses.
//
// A file is copied line by line.  A line ends with a carriage return (a
// line feed right after it belongs to it) or with a line feed alone; the
// copy ends such a line with CR LF or with its line feed.  Blanks, tabs and
// other control characters at the start of a line are not copied, and an
// empty line is copied as one blank.  A line whose first word is ECHOAREA,
// followed by a blank, is an echo area statement: the statement of a corpse
// is left out with its line, any other is copied with one blank between
// the keyword and the name and after the name.  Lines of more than 255
// characters are copied in pieces; the end-of-file mark ends the copy.
#include "corpses/rewrite.h"

#include "config/scan.h"
#include "corpses/corpse_list.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "report/report.h"
#include "run/run_state.h"

namespace {

constexpr uint8_t LineFeed = 0x0A;
constexpr uint8_t PieceLength = 255;

constexpr ShortStr<4> BaseExtensions[] = {".sqd"_cp, ".sqp"_cp, ".sql"_cp, ".sqi"_cp};

// The copy beside a configuration file that grimtok.tmp cannot be moved
// onto (another volume).  Its name is not grimtok.tmp, so that the two are
// never one file when the configuration lies in the working directory.
constexpr auto& BesideCopyName = "grimtok.new"_cp;

// The rewrite's own files: the configuration file being copied, with the
// carried remainder of its reading, and what the copy is written to.
TextFile configText;
CarriedLine configCarry;
constexpr WordSource ConfigWords{&configText, &configCarry};
TextFile copyText;     // grimtok.tmp
TextFile besideText;   // the copy beside the configuration file
RecordFile copyBytes;  // grimtok.tmp read back byte by byte
TextFile baseFile;     // a message base file to erase
uint8_t copyBuffer[RecordCacheSize]{};

// The due corpses of the file in hand, in the order of grimtok.trp, with
// their positions there; a file with more of them is rewritten once more
// for the rest.  A corpse whose statement is left out of the copy gets an
// empty ConfigFile here, and in grimtok.trp once the copy is in place.
constexpr uint32_t PassCapacity = 128;
struct RewritePass {
    CorpseRecord corpses[PassCapacity];
    uint32_t positions[PassCapacity];
    uint32_t count;
};

// ---- copying the configuration file ---------------------------------------
//
// The file is read through configText with configCarry as its carried
// remainder, line by line as the statement reader takes lines, so the
// rewrite sees the statements the reader sees: when a line feed ends a
// line, what a read took beyond it is carried (pos not 0).

// Copies the rest of the line in hand and its end: a line feed alone for a
// line that ends in one, CR LF for any other.
void CopyRestOfLine() {
    for (;;) {
        if (configCarry.pos != 0) {
            WriteTextChar(copyText, LineFeed);
            return;
        }
        Str255 piece = NextLinePiece(ConfigWords);
        WriteTextItem(copyText, piece);
        if (piece.len == 0 && configCarry.pos == 0) break;
    }
    SkipLine(configText);
    WriteLineEnd(copyText);
}

// The keyword after its first letter, with the blank that must follow it.
constexpr auto& EchoAreaTail = "CHOAREA "_cp;

bool IsEchoAreaStatement(uint8_t first, const Str255& line) {
    if (first != 'E' && first != 'e') return false;
    return SameString(UpperCaseAscii(SubString(line, 1, EchoAreaTail.len)), EchoAreaTail);
}

// The first corpse of the pass with this name whose statement has not been
// met yet takes the statement: it is marked removed (in memory).
bool TakeStatement(RewritePass& pass, const Str255& areaName) {
    for (uint32_t k = 0; k < pass.count; ++k) {
        CorpseRecord& c = pass.corpses[k];
        if (c.ConfigFile.len != 0 && SameString(c.AreaName, areaName)) {
            c.ConfigFile.len = 0;
            return true;
        }
    }
    return false;
}

bool IsBlank(uint8_t c) { return c == ' ' || c == 0x09; }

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
        unsigned end = 0;
        while (end < line.len && !IsBlank(line.ch[end])) ++end;
        if (name.len + end > PieceLength) return false;
        ConcatBytes(name.len, name.ch, PieceLength, line.ch, end);
        if (end < line.len) {
            DeleteSubstring(line, 1, static_cast<int>(end) + 1);
            return true;
        }
        line.len = 0;  // the name runs on into the next piece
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
    if (named && TakeStatement(pass, areaName)) {
        SkipRestOfLine(configText, configCarry);
        return;
    }
    WriteTextChar(copyText, first);
    WriteTextItem(copyText, keyword);
    WriteTextChar(copyText, ' ');
    WriteTextItem(copyText, areaName);
    if (named) WriteTextChar(copyText, ' ');
    WriteTextItem(copyText, line);
    CopyRestOfLine();
}

// Copies the configuration file (configText) into grimtok.tmp without the
// statements of the corpses of the pass.  Stops at a failure.
void CopyWithoutCorpses(RewritePass& pass) {
    CarriedLine& carry = configCarry;
    ClearCarry(carry);
    while ((carry.pos != 0 && carry.text.len != 0) || !TextEof(configText)) {
        uint8_t first = ' ';
        Str255 line;
        TakeStatementLine(configText, carry, first, line);
        if (IsEchoAreaStatement(first, line)) {
            CopyEchoAreaStatement(pass, first, line);
        } else {
            WriteTextChar(copyText, first);
            WriteTextItem(copyText, line);
            CopyRestOfLine();
        }
        if (PendingIoResult != 0) break;
    }
    ClearCarry(carry);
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

// Appends the bytes of the closed file `from` to the text file `to`.
void CopyFileInto(const Str255& from, TextFile& to) {
    AssignFile(copyBytes, from);
    OpenRecords(copyBytes, 1);
    uint32_t got = 0;
    do {
        ReadRecordBlock(copyBytes, copyBuffer, sizeof copyBuffer, got);
        WriteTextBytes(to, copyBuffer, got);
    } while (got != 0 && PendingIoResult == 0);
    if (copyBytes.open) CloseFile(copyBytes);
}

// Puts grimtok.tmp, complete and on the disk, in the place of file in one
// step.  Where it cannot be moved there (it lies on another volume), its
// text is first copied beside the file, brought to the disk and moved from
// there.  On failure the file is as it was; false then.
bool PutCopyInPlace(const Str255& file) {
    ReplaceFile(copyText, file);
    if (TakeIoResult() == 0) return true;

    Str255 beside = DirectoryOf(file);
    ConcatString(beside, BesideCopyName);
    AssignText(besideText, beside);
    EraseFile(besideText);
    DiscardIoResult();
    CreateText(besideText);
    CopyFileInto(copyText.name, besideText);
    if (PendingIoResult == 0) SyncText(besideText);
    CloseIfOpen(besideText);
    if (PendingIoResult == 0) ReplaceFile(besideText, file);
    if (TakeIoResult() == 0) {
        EraseFile(copyText);
        DiscardIoResult();
        return true;
    }
    EraseFile(besideText);
    DiscardIoResult();
    return false;
}

// Closes what the rewrite has open, erases the copy and ends the run with
// error 30.
Outcome FailRewrite() {
    DiscardIoResult();
    CloseIfOpen(configText);
    CloseIfOpen(copyText);
    EraseFile(copyText);
    CloseFile(CorpseListFile);
    return ReportError(30, 1, ""_cp);
}

// Takes the due corpses of file from position start of grimtok.trp on into
// the pass, as many as it holds.  Gives the position of the first one left
// over, or count when none is.
uint32_t GatherPass(RewritePass& pass, const Str255& file, uint32_t start, uint32_t count) {
    pass.count = 0;
    CorpseRecord corpse{};
    for (uint32_t j = start; j < count; ++j) {
        SeekRecord(CorpseListFile, j);
        ReadRecord(CorpseListFile, &corpse);
        if (PendingIoResult != 0) break;
        if (!CorpseDue(corpse) || !SameString(corpse.ConfigFile, file)) continue;
        if (pass.count == PassCapacity) return j;
        pass.corpses[pass.count] = corpse;
        pass.positions[pass.count] = j;
        ++pass.count;
    }
    return count;
}

// Erases the base files of the corpses whose statements were left out and
// marks them removed in grimtok.trp.  False when a record could not be
// written.
bool MarkRemoved(const RewritePass& pass) {
    bool written = true;
    for (uint32_t k = 0; k < pass.count; ++k) {
        const CorpseRecord& c = pass.corpses[k];
        if (c.ConfigFile.len != 0) continue;
        for (const ShortStr<4>& extension : BaseExtensions) {
            Str255 name = c.BasePath;
            ConcatString(name, extension);
            AssignText(baseFile, name);
            EraseFile(baseFile);
            DiscardIoResult();  // a base file that is missing or protected stays
        }
        SeekRecord(CorpseListFile, pass.positions[k]);
        WriteRecord(CorpseListFile, &c);
        if (TakeIoResult() != 0) written = false;
    }
    return written;
}

// Rewrites file without the statements of its due corpses from position
// start of grimtok.trp on.  next is the position of the first corpse left
// for another rewrite, or count.
Outcome RewriteFile(RewritePass& pass, const Str255& file, uint32_t start, uint32_t count, uint32_t& next) {
    next = GatherPass(pass, file, start, count);
    if (PendingIoResult != 0) return FailRewrite();

    AssignText(configText, file);
    OpenTextRead(configText);
    if (TakeIoResult() != 0) {
        CloseFile(CorpseListFile);
        DiscardIoResult();
        return ReportError(31, 1, file);
    }
    AssignText(copyText, "grimtok.tmp"_cp);
    EraseFile(copyText);
    DiscardIoResult();
    CreateText(copyText);
    CopyWithoutCorpses(pass);
    SyncText(copyText);
    CloseText(copyText);
    CloseText(configText);
    if (PendingIoResult != 0 || !PutCopyInPlace(file)) return FailRewrite();

    // The areas are gone from the configuration: their bases go, and the
    // removals are logged even when a record cannot be marked.
    bool marked = MarkRemoved(pass);
    if (Outcome o = LogRemovedAreas(pass.corpses, pass.count); Ends(o)) return o;
    if (!marked) {
        CloseFile(CorpseListFile);
        return ReportError(30, 1, ""_cp);
    }
    return Outcome::GoOn;
}

}  // namespace

Outcome RemoveDueCorpses() {
    if (Outcome o = ReportOnIoError(); Ends(o)) return o;
    RewritePass pass;
    OpenRecords(CorpseListFile, CorpseRecordSize);
    uint32_t count = RecordCount(CorpseListFile);
    CorpseRecord corpse{};
    for (uint32_t i = 0; i < count && PendingIoResult == 0; ++i) {
        SeekRecord(CorpseListFile, i);
        ReadRecord(CorpseListFile, &corpse);
        if (PendingIoResult != 0 || !CorpseDue(corpse)) continue;
        Str255 file = corpse.ConfigFile;
        for (uint32_t start = i; start < count;) {
            if (Outcome o = RewriteFile(pass, file, start, count, start); Ends(o)) return o;
        }
    }
    if (TakeIoResult() != 0) {
        CloseFile(CorpseListFile);
        return ReportError(30, 1, ""_cp);
    }
    CloseFile(CorpseListFile);
    return CompactCorpseList();
}
