// The checksum that the compiled store keeps of every file it was made
// from and of its own files.
#pragma once

#include "platform/files.h"

// The sum modulo 2^32 of the file read as little-endian 32-bit words, plus
// its last 0 to 3 bytes as one more little-endian integer padded with zero
// bytes: "abc" gives 0x00636261.  A file that cannot be opened gives 0;
// a failure to open or read it leaves the input/output result pending.
uint32_t FileChecksumOf(const Str255& name);
// The same, and the number of bytes summed.
uint32_t FileChecksumOf(const Str255& name, uint32_t& size);
// The same over the file's first `limit` bytes at most (all of a shorter
// file), opened with the rule for links.
uint32_t FileChecksumOf(const Str255& name, OsLinkRule links, uint32_t limit, uint32_t& size);
// The same for the file of a file variable, opened as its own openings are
// (a store file: never through a link).
uint32_t FileChecksum(const RecordFile& file);

template <unsigned N>
inline uint32_t FileChecksum(const ShortStr<N>& name) {
    Str255 n;
    AssignString(n, name);
    return FileChecksumOf(n);
}
