// Putting the copy of a configuration file in the place of the file, and
// what was read of the file to make it.
#pragma once

#include <stdint.h>

#include "platform/files.h"

// What a file held: its size and checksum.  Lines appended to a file while
// its copy is made (by the echo processor or the operator) must not be
// lost with the old text.
struct Fingerprint {
    uint32_t size;
    uint32_t sum;
};

// The fingerprint of a file, or of its first `limit` bytes; a failure is
// left pending.
Fingerprint TakeFingerprint(const Str255& file, OsLinkRule links = OsLinkRule::Follow, uint32_t limit = UINT32_MAX);

enum class Placing : uint8_t { Placed, Changed, Failed };

// Puts the closed copy, complete and on the disk, in the place of file in
// one step, just after checking that the file is still what was read.
// Where it cannot be moved there (it lies on another volume), its text is
// first copied beside the file, brought to the disk and moved from there.
// Unless Placed, the file is as it was (or, where the system replaces in
// two steps and both failed, its old text waits beside it); Changed when
// it was no longer what was read.
Placing PutCopyInPlace(TextFile& copy, const Str255& file, const Fingerprint& read);

// The old file, still held open in `held` across its replacement by the
// file now named target: the bytes appended to it after its first readSize
// (after the last look at it) are appended to the new one.  False on a
// failure.
bool KeepWhatCameAfter(TextFile& held, const Str255& target, uint32_t readSize);

// The directory part of a name: up to its last backslash, slash or colon.
Str255 DirectoryOf(const Str255& name);

void CloseIfOpen(TextFile& t);
// Closes a file that was only read: its closing cannot lose anything, and
// a failure left pending before is kept for its taker.
void CloseReadFile(TextFile& t);
