// String services on ShortStr.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp866.h"
#include "platform/short_str.h"

namespace {

Str255 S(const std::string& text) {
    Str255 s;
    s.len = static_cast<uint8_t>(text.size());
    for (size_t i = 0; i < text.size(); ++i) s.ch[i] = static_cast<uint8_t>(text[i]);
    return s;
}

template <unsigned N>
std::string T(const ShortStr<N>& s) {
    return std::string(reinterpret_cast<const char*>(s.ch), s.len);
}

TEST(ParseInteger, Table) {
    struct Case {
        const char* text;
        int32_t value;
        int32_t status;
    } cases[] = {
        {"  42", 42, 0},       {"42x", 0, 3},          {"$1F", 31, 0},        {"", 0, 1},
        {"2147483647", 2147483647, 0}, {"2147483648", 0, 10}, {"$FFFFFFFF", -1, 0}, {"-17", -17, 0},
        {"+5", 5, 0},          {"  ", 0, 3},           {"$", 0, 2},           {"$123456789", 0, 10},
        {"4 2", 0, 2},
    };
    for (const Case& c : cases) {
        int32_t value = 99, status = 99;
        ParseInteger(S(c.text), value, status);
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        EXPECT_EQ(status, c.status) << '"' << c.text << '"';
    }
}

TEST(IntToDecimal, Table) {
    EXPECT_EQ(T(IntToDecimal(0)), "0");
    EXPECT_EQ(T(IntToDecimal(-5)), "-5");
    EXPECT_EQ(T(IntToDecimal(2147483647)), "2147483647");
    EXPECT_EQ(T(IntToDecimal(-2147483647 - 1)), "-2147483648");
}

TEST(Cp866Literal, CyrillicBecomesCodePage866AtCompileTime) {
    constexpr const auto& s = "АЯаяпрёЁ C"_cp;
    static_assert(s.len == 10);
    static_assert(s.ch[0] == 0x80 && s.ch[1] == 0x9F && s.ch[2] == 0xA0 && s.ch[3] == 0xEF);
    static_assert(s.ch[4] == 0xAF && s.ch[5] == 0xE0 && s.ch[6] == 0xF1 && s.ch[7] == 0xF0);
    EXPECT_EQ(T(s).substr(8), " C");
}

}  // namespace
