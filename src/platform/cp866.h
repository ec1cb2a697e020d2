// Texts are written in the source as readable UTF-8 and become code page 866
// bytes when the program is compiled: "Не найден файл"_cp is a constant
// ShortStr holding the 866 bytes.  A character outside the table stops the
// compilation.
#pragma once

#include "platform/short_str.h"

namespace cp866_detail {

// Never defined: reaching it while a text is converted stops the compilation.
void TextHasCharacterOutsideCp866();
void TextLongerThan255Characters();

template <size_t N>
struct Utf8Literal {
    char text[N];
    consteval Utf8Literal(const char (&s)[N]) {
        for (size_t i = 0; i < N; ++i) text[i] = s[i];
    }
};

struct Decoded {
    unsigned codePoint;
    unsigned width;
};

constexpr Decoded DecodeAt(const char* s, size_t i) {
    unsigned b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {b0, 1};
    if ((b0 & 0xE0) == 0xC0) {
        unsigned b1 = static_cast<unsigned char>(s[i + 1]);
        return {((b0 & 0x1F) << 6) | (b1 & 0x3F), 2};
    }
    if ((b0 & 0xF0) == 0xE0) {
        unsigned b1 = static_cast<unsigned char>(s[i + 1]);
        unsigned b2 = static_cast<unsigned char>(s[i + 2]);
        return {((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F), 3};
    }
    TextHasCharacterOutsideCp866();
    return {0, 1};
}

consteval uint8_t ToCp866(unsigned cp) {
    if (cp < 0x80) return static_cast<uint8_t>(cp);
    if (cp >= 0x0410 && cp <= 0x043F) return static_cast<uint8_t>(0x80 + (cp - 0x0410));
    if (cp >= 0x0440 && cp <= 0x044F) return static_cast<uint8_t>(0xE0 + (cp - 0x0440));
    if (cp == 0x0401) return 0xF0;  // Ё
    if (cp == 0x0451) return 0xF1;  // ё
    if (cp == 0x2116) return 0xFC;  // №
    TextHasCharacterOutsideCp866();
    return 0;
}

template <size_t N>
consteval unsigned EncodedLength(const Utf8Literal<N>& lit) {
    unsigned n = 0;
    for (size_t i = 0; i + 1 < N;) {  // the closing NUL is not part of the text
        i += DecodeAt(lit.text, i).width;
        ++n;
    }
    if (n > 255) TextLongerThan255Characters();
    return n;
}

template <Utf8Literal L>
consteval auto Encode() {
    constexpr unsigned len = EncodedLength(L);
    ShortStr<(len == 0 ? 1 : len)> out{};
    out.len = static_cast<uint8_t>(len);
    unsigned k = 0;
    for (size_t i = 0; i + 1 < sizeof(L.text);) {
        Decoded d = DecodeAt(L.text, i);
        out.ch[k++] = ToCp866(d.codePoint);
        i += d.width;
    }
    return out;
}

template <Utf8Literal L>
inline constexpr auto kEncoded = Encode<L>();

}  // namespace cp866_detail

template <cp866_detail::Utf8Literal L>
consteval const auto& operator""_cp() {
    return cp866_detail::kEncoded<L>;
}
