#include "corpses/placing.h"

#include "config/checksum.h"
#include "platform/cp866.h"
#include "shared/run_state.h"

namespace {

// The copy beside a configuration file that grimtok.tmp cannot be moved
// onto (another volume).  Its name is not grimtok.tmp, so that the two are
// never one file when the configuration lies in the working directory.
constexpr auto& BesideCopyName = "grimtok.new"_cp;

TextFile besideText;   // the copy beside the configuration file
RecordFile copyBytes;  // the copy read back byte by byte
TextFile appendText;   // a replaced file, for what came after its copy
uint8_t copyBuffer[RecordCacheSize]{};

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

// Whether the file is still what was read; a file that cannot be read now
// is not.
bool StillAsRead(const Str255& file, const Fingerprint& read) {
    Fingerprint now = TakeFingerprint(file);
    return TakeIoResult() == 0 && now.size == read.size && now.sum == read.sum;
}

}  // namespace

Fingerprint TakeFingerprint(const Str255& file, OsLinkRule links, uint32_t limit) {
    Fingerprint f{};
    f.sum = FileChecksumOf(file, links, limit, f.size);
    return f;
}

Placing PutCopyInPlace(TextFile& copy, const Str255& file, const Fingerprint& read) {
    if (!StillAsRead(file, read)) return Placing::Changed;
    ReplaceFile(copy, file);
    if (TakeIoResult() == 0) return Placing::Placed;
    // A replacement in two steps that could not put the old text back has
    // left it beside the file: the next run puts it back.
    if (!FindEntry(file, AnyAttribute)) return Placing::Failed;

    Str255 beside = DirectoryOf(file);
    ConcatString(beside, BesideCopyName);
    AssignText(besideText, beside);
    CreatePrivateText(besideText);
    CopyFileInto(copy.name, besideText);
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
        EraseFile(copy);
    } else {
        EraseFile(besideText);
    }
    DiscardIoResult();
    return placing;
}

bool KeepWhatCameAfter(TextFile& held, const Str255& target, uint32_t readSize) {
    uint32_t size = 0;
    if (!TextFileSize(held, size) || size <= readSize) return TakeIoResult() == 0;
    AssignText(appendText, target);
    OpenTextEnd(appendText);
    CopyFileBytes(held, readSize, size, appendText);
    if (PendingIoResult == 0) SyncText(appendText);
    CloseIfOpen(appendText);
    return TakeIoResult() == 0;
}

Str255 DirectoryOf(const Str255& name) {
    Str255 dir = name;
    while (dir.len > 0) {
        uint8_t c = dir.ch[dir.len - 1];
        if (c == '\\' || c == '/' || c == ':') break;
        --dir.len;
    }
    return dir;
}

void CloseIfOpen(TextFile& t) {
    if (t.mode != TextMode::Closed) CloseText(t);
}

void CloseReadFile(TextFile& t) {
    IoResult pending = TakeIoResult();
    CloseIfOpen(t);
    DiscardIoResult();
    SetIoResult(pending);
}
