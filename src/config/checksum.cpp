#include "config/checksum.h"

#include <string.h>

#include "platform/files.h"
#include "platform/little_endian.h"

namespace {

// The file is read as one-byte records in large blocks, straight into this
// buffer (a block this large passes by the record file's own cache).
constexpr uint32_t ChecksumBlockSize = 65536;
static_assert(ChecksumBlockSize % 4 == 0 && ChecksumBlockSize >= RecordCacheSize);

RecordFile checksumFile;
uint8_t checksumBlock[ChecksumBlockSize];

// Eight running sums, so that the additions need not wait for each other.
uint32_t SumWords(const uint8_t* bytes, uint32_t wordCount) {
    uint32_t lanes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    uint32_t i = 0;
    for (; i + 8 <= wordCount; i += 8) {
        for (uint32_t k = 0; k < 8; ++k) lanes[k] += LoadLittleEndian32(bytes + 4 * (i + k));
    }
    uint32_t sum = 0;
    for (; i < wordCount; ++i) sum += LoadLittleEndian32(bytes + 4 * i);
    for (uint32_t k = 0; k < 8; ++k) sum += lanes[k];
    return sum;
}

// The sum of the file's first `limit` bytes (of all of it when it is
// shorter), opened by its name and the rule for links.
uint32_t SumOf(const Str255& name, OsLinkRule links, uint32_t limit, uint32_t& size) {
    size = 0;
    AssignFile(checksumFile, name, links);
    OpenRecordsRead(checksumFile, 1);
    if (!checksumFile.open) return 0;

    uint32_t sum = 0;
    uint32_t kept = 0;  // bytes of an unfinished word at the start of the block
    for (;;) {
        uint32_t got = 0;  // stays 0 at the end of the file and on a failure
        uint32_t room = ChecksumBlockSize - kept;
        if (limit - size < room) room = limit - size;
        if (room != 0) ReadRecordBlock(checksumFile, checksumBlock + kept, room, got);
        if (got == 0) break;
        size += got;
        uint32_t total = kept + got;
        sum += SumWords(checksumBlock, total / 4);
        kept = total % 4;
        memmove(checksumBlock, checksumBlock + (total - kept), kept);
    }
    // The last 0 to 3 bytes, padded with zeros.
    uint8_t last[4] = {0, 0, 0, 0};
    memcpy(last, checksumBlock, kept);
    sum += LoadLittleEndian32(last);
    CloseFile(checksumFile);
    return sum;
}

}  // namespace

uint32_t FileChecksumOf(const Str255& name) {
    uint32_t size = 0;
    return SumOf(name, OsLinkRule::Follow, UINT32_MAX, size);
}

uint32_t FileChecksumOf(const Str255& name, uint32_t& size) {
    return SumOf(name, OsLinkRule::Follow, UINT32_MAX, size);
}

uint32_t FileChecksumOf(const Str255& name, OsLinkRule links, uint32_t limit, uint32_t& size) {
    return SumOf(name, links, limit, size);
}

uint32_t FileChecksum(const RecordFile& file) {
    uint32_t size = 0;
    return SumOf(file.name, file.links, UINT32_MAX, size);
}
