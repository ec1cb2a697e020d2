// Bounded strings: one length byte and N bytes of room, the in-memory form
// and the form stored in every record file.  The bytes after the text carry
// no meaning.  Every string of the program is one of these.
#pragma once

#include <stddef.h>
#include <stdint.h>

template <unsigned N>
struct ShortStr {
    static_assert(N >= 1 && N <= 255, "a ShortStr holds 1 to 255 characters");
    uint8_t len;
    uint8_t ch[N];

    static constexpr unsigned Capacity = N;
};

using Str255 = ShortStr<255>;

static_assert(sizeof(Str255) == 256, "a 255-character string takes 256 bytes on disk");

// Non-template cores; the templates below only pass capacities.
void AssignBytes(uint8_t& destLen, uint8_t* dest, unsigned capacity,
                 const uint8_t* src, unsigned srcLen);
void ConcatBytes(uint8_t& destLen, uint8_t* dest, unsigned capacity,
                 const uint8_t* src, unsigned srcLen);
int CompareBytes(const uint8_t* a, unsigned aLen, const uint8_t* b, unsigned bLen);
unsigned FindBytes(const uint8_t* sub, unsigned subLen, const uint8_t* s, unsigned sLen);
unsigned FindEitherByte(uint8_t a, uint8_t b, const uint8_t* s, unsigned sLen);
void DeleteBytes(uint8_t& len, uint8_t* s, int index, int count);

template <unsigned N, unsigned M>
inline void AssignString(ShortStr<N>& dest, const ShortStr<M>& s) {
    AssignBytes(dest.len, dest.ch, N, s.ch, s.len);
}

// Appends s; the result is cut at the capacity of dest.
template <unsigned N, unsigned M>
inline void ConcatString(ShortStr<N>& dest, const ShortStr<M>& s) {
    ConcatBytes(dest.len, dest.ch, N, s.ch, s.len);
}

template <unsigned N>
inline void ConcatChar(ShortStr<N>& dest, uint8_t c) {
    if (dest.len < N) dest.ch[dest.len++] = c;
}

// Byte-wise unsigned comparison over the shorter length; then the shorter is
// the smaller.  Gives -1, 0 or 1.
template <unsigned N, unsigned M>
inline int CompareStrings(const ShortStr<N>& a, const ShortStr<M>& b) {
    return CompareBytes(a.ch, a.len, b.ch, b.len);
}

template <unsigned N, unsigned M>
inline bool SameString(const ShortStr<N>& a, const ShortStr<M>& b) {
    return CompareBytes(a.ch, a.len, b.ch, b.len) == 0;
}

// 1-based position of the first occurrence of sub in s; 0 when there is none
// or sub is empty.
template <unsigned N, unsigned M>
inline unsigned FindSubstring(const ShortStr<N>& sub, const ShortStr<M>& s) {
    return FindBytes(sub.ch, sub.len, s.ch, s.len);
}

template <unsigned N>
inline unsigned FindChar(uint8_t c, const ShortStr<N>& s) {
    return FindBytes(&c, 1, s.ch, s.len);
}

// 1-based position of the first character of s that is a or b; 0 when
// there is none.
template <unsigned N>
inline unsigned FindEitherChar(uint8_t a, uint8_t b, const ShortStr<N>& s) {
    return FindEitherByte(a, b, s.ch, s.len);
}

// The characters from index (1-based) on, at most count of them.
template <unsigned N>
inline Str255 SubString(const ShortStr<N>& s, int index, int count) {
    Str255 r;
    r.len = 0;
    if (index < 1) index = 1;
    if (count <= 0 || index > s.len) return r;
    unsigned avail = s.len - static_cast<unsigned>(index) + 1;
    unsigned n = static_cast<unsigned>(count) < avail ? static_cast<unsigned>(count) : avail;
    AssignBytes(r.len, r.ch, 255, s.ch + index - 1, n);
    return r;
}

template <unsigned N>
inline void DeleteSubstring(ShortStr<N>& s, int index, int count) {
    DeleteBytes(s.len, s.ch, index, count);
}

// A hash of the string's bytes (FNV-1a) going on from h, for tables kept
// in memory only: equal strings hash alike, different ones may too.
constexpr uint32_t HashStart = 2166136261u;
constexpr uint32_t HashStep(uint32_t h, uint32_t c) { return (h ^ c) * 16777619u; }
template <unsigned N>
inline uint32_t HashString(const ShortStr<N>& s, uint32_t h = HashStart) {
    for (unsigned i = 0; i < s.len; ++i) h = HashStep(h, s.ch[i]);
    return h;
}

inline uint8_t UpperAsciiChar(uint8_t c) {
    return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

ShortStr<11> IntToDecimal(int32_t n);

// Leading blanks, an optional sign, then "$" and up to 8 hexadecimal digits
// or decimal digits, and nothing after them.  status 0 on success, else the
// 1-based position of the first unusable character (value 0).
template <unsigned N>
void ParseInteger(const ShortStr<N>& s, int32_t& value, int32_t& status);
void ParseIntegerBytes(const uint8_t* s, unsigned len, int32_t& value, int32_t& status);
template <unsigned N>
inline void ParseInteger(const ShortStr<N>& s, int32_t& value, int32_t& status) {
    ParseIntegerBytes(s.ch, s.len, value, status);
}
