// String services on ShortStr: the non-template cores.
#include <string.h>

#include "platform/short_str.h"

void AssignBytes(uint8_t& destLen, uint8_t* dest, unsigned capacity,
                 const uint8_t* src, unsigned srcLen) {
    unsigned n = srcLen < capacity ? srcLen : capacity;
    memmove(dest, src, n);
    destLen = static_cast<uint8_t>(n);
}

void ConcatBytes(uint8_t& destLen, uint8_t* dest, unsigned capacity,
                 const uint8_t* src, unsigned srcLen) {
    unsigned have = destLen;
    unsigned room = capacity > have ? capacity - have : 0;
    unsigned n = srcLen < room ? srcLen : room;
    memmove(dest + have, src, n);
    destLen = static_cast<uint8_t>(have + n);
}

int CompareBytes(const uint8_t* a, unsigned aLen, const uint8_t* b, unsigned bLen) {
    unsigned n = aLen < bLen ? aLen : bLen;
    for (unsigned i = 0; i < n; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    if (aLen == bLen) return 0;
    return aLen < bLen ? -1 : 1;
}

namespace {

// A word holds the byte c when the word xor c repeated has a zero byte.
inline bool HoldsByte(uint64_t w, uint8_t c) {
    constexpr uint64_t Ones = 0x0101010101010101ull;
    uint64_t x = w ^ (Ones * c);
    return ((x - Ones) & ~x & (Ones * 0x80)) != 0;
}

// The index of the first c in s[from..len), or len: eight bytes at a time
// where none of them is c (the line readers look for line breaks in every
// piece of every line).
unsigned FirstByte(uint8_t c, const uint8_t* s, unsigned from, unsigned len) {
    unsigned i = from;
    for (; i + 8 <= len; i += 8) {
        uint64_t w;
        memcpy(&w, s + i, 8);
        if (HoldsByte(w, c)) break;
    }
    while (i < len && s[i] != c) ++i;
    return i;
}

// The index of the first a or b in s[from..len), or len.
unsigned FirstOfTwo(uint8_t a, uint8_t b, const uint8_t* s, unsigned from, unsigned len) {
    unsigned i = from;
    for (; i + 8 <= len; i += 8) {
        uint64_t w;
        memcpy(&w, s + i, 8);
        if (HoldsByte(w, a) || HoldsByte(w, b)) break;
    }
    while (i < len && s[i] != a && s[i] != b) ++i;
    return i;
}

}  // namespace

unsigned FindEitherByte(uint8_t a, uint8_t b, const uint8_t* s, unsigned sLen) {
    unsigned i = FirstOfTwo(a, b, s, 0, sLen);
    return i < sLen ? i + 1 : 0;
}

unsigned FindBytes(const uint8_t* sub, unsigned subLen, const uint8_t* s, unsigned sLen) {
    if (subLen == 0 || subLen > sLen) return 0;
    unsigned last = sLen - subLen;
    for (unsigned i = FirstByte(sub[0], s, 0, last + 1); i <= last; i = FirstByte(sub[0], s, i + 1, last + 1)) {
        if (memcmp(s + i, sub, subLen) == 0) return i + 1;
    }
    return 0;
}

void DeleteBytes(uint8_t& len, uint8_t* s, int index, int count) {
    if (index < 1 || count < 1 || index > len) return;
    unsigned from = static_cast<unsigned>(index) - 1;
    unsigned avail = len - from;
    unsigned n = static_cast<unsigned>(count) < avail ? static_cast<unsigned>(count) : avail;
    memmove(s + from, s + from + n, avail - n);
    len = static_cast<uint8_t>(len - n);
}

ShortStr<11> IntToDecimal(int32_t n) {
    ShortStr<11> r;
    uint8_t digits[10];
    unsigned count = 0;
    // Work on the magnitude as unsigned so that the smallest int32 has one.
    uint32_t v = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    do {
        digits[count++] = static_cast<uint8_t>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    r.len = 0;
    if (n < 0) r.ch[r.len++] = '-';
    while (count > 0) r.ch[r.len++] = digits[--count];
    return r;
}

void ParseIntegerBytes(const uint8_t* s, unsigned len, int32_t& value, int32_t& status) {
    unsigned i = 0;
    while (i < len && s[i] == ' ') ++i;
    bool negative = false;
    if (i < len && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    uint32_t v = 0;
    unsigned digits = 0;
    if (i < len && s[i] == '$') {
        ++i;
        while (i < len) {
            uint8_t c = s[i];
            unsigned d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else break;
            if (digits == 8) break;  // a ninth digit cannot be used
            v = v * 16 + d;
            ++digits;
            ++i;
        }
    } else {
        while (i < len && s[i] >= '0' && s[i] <= '9') {
            uint32_t next = v * 10 + static_cast<uint32_t>(s[i] - '0');
            if (v > 214748364u || next > 2147483647u) break;
            v = next;
            ++digits;
            ++i;
        }
    }
    if (digits == 0 || i < len) {
        value = 0;
        status = static_cast<int32_t>(i + 1);
        return;
    }
    value = negative ? static_cast<int32_t>(0u - v) : static_cast<int32_t>(v);
    status = 0;
}
