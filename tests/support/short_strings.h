// ShortStr and std::string in tests: bytes in and out, and UTF-8 text as
// the program's code page 866 bytes.
#pragma once

#include <cstring>
#include <string>

#include "platform/short_str.h"
#include "support/harness.h"

namespace grimtok_test {

// Bytes as a string of the program, cut at 255.
inline Str255 S(const std::string& bytes) {
    Str255 s{};
    s.len = static_cast<uint8_t>(bytes.size() < 255 ? bytes.size() : 255);
    memcpy(s.ch, bytes.data(), s.len);
    return s;
}

template <unsigned N>
std::string T(const ShortStr<N>& s) {
    return std::string(reinterpret_cast<const char*>(s.ch), s.len);
}

// UTF-8 text as a ShortStr of code page 866 bytes.
inline Str255 Text866(const std::string& utf8) { return S(Cp866(utf8)); }

}  // namespace grimtok_test
