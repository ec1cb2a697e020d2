// String services on ShortStr.
#include <gtest/gtest.h>

#include <random>

#include <string>

#include "platform/cp866.h"
#include "platform/short_str.h"
#include "unit/platform_helpers.h"

using namespace platform_test;

namespace {

// Checks the string services against tables of inputs and expected results, plus a randomized
// comparison of FindSubstring with std::string::find. S turns test text into the ShortStr form the
// services take, and T turns a result back for comparison. Positions in these services count from
// 1, and the tables concentrate on the edges: empty text, indexes outside the string, numbers at
// the limits of 32 bits and results longer than the capacity.
TEST(ParseInteger, Table) {
    struct Case {
        const char* text;
        int32_t value;
        // Zero on success, otherwise the 1-based position where parsing stopped: 3 for "42x", and
        // one past the end when the text runs out, as 2 for "$". Too large a number stops at the
        // digit that overflows, so "2147483648" gives 10. The decimal "-2147483648" is refused
        // too, at 11, though "-$80000000" yields that same value.
        int32_t status;
    } cases[] = {
        {"  42", 42, 0},       {"42x", 0, 3},          {"$1F", 31, 0},        {"", 0, 1},
        {"2147483647", 2147483647, 0}, {"2147483648", 0, 10}, {"$FFFFFFFF", -1, 0}, {"-17", -17, 0},
        {"+5", 5, 0},          {"  ", 0, 3},           {"$", 0, 2},           {"$123456789", 0, 10},
        {"4 2", 0, 2},         {"-", 0, 2},            {"+$10", 16, 0},       {"$fF", 255, 0},
        {" -42", -42, 0},      {"-2147483648", 0, 11}, {"21474836470", 0, 11}, {"\t5", 0, 1},
        {"$G", 0, 2},          {"12 ", 0, 3},          {"0042", 42, 0},       {"-$80000000", -2147483647 - 1, 0},
        {"x", 0, 1},           {"--1", 0, 2},
    };
    for (const Case& c : cases) {
        // Starting from 99 shows that both outputs are written in every case, with the value set
        // to 0 on failure.
        int32_t value = 99, status = 99;
        ParseInteger(S(c.text), value, status);
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        EXPECT_EQ(status, c.status) << '"' << c.text << '"';
    }
}

TEST(CompareStrings, Table) {
    struct Case {
        std::string a, b;
        // Bytes compare as unsigned, so 0x80 sorts after "z". When one string is a prefix of the
        // other, the shorter comes first, and a trailing zero byte counts as a character.
        int order;
    } cases[] = {
        {"", "", 0},          {"abc", "abc", 0},  {"abc", "abd", -1}, {"abd", "abc", 1},
        {"ab", "abc", -1},    {"abc", "ab", 1},   {"", "a", -1},      {"B", "a", -1},
        {"\x80", "z", 1},     {"z\xFF", "z\x01", 1}, {std::string("a\0", 2), "a", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareStrings(S(c.a), S(c.b)), c.order) << '"' << c.a << "\" vs \"" << c.b << '"';
        EXPECT_EQ(SameString(S(c.a), S(c.b)), c.order == 0);
    }
}

TEST(FindSubstring, Table) {
    struct Case {
        const char* sub;
        const char* s;
        // Position of the first match, or 0 when there is none. An empty sub counts as not found,
        // even in an empty string.
        unsigned at;
    } cases[] = {
        {"", "abc", 0}, {"", "", 0}, {"a", "", 0}, {"b", "abcb", 2}, {"cb", "abcb", 3},
        {"abcb", "abcb", 1}, {"abcbx", "abcb", 0}, {"B", "abcb", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(FindSubstring(S(c.sub), S(c.s)), c.at) << c.sub << " in " << c.s;
}

// The search goes eight bytes at a time: every position of every length,
// bytes of either half of the code page, against a plain search.
TEST(FindSubstring, AgreesWithAPlainSearchAtEveryPosition) {
    // The fixed seed gives the same strings on each run, so a failing round number can be
    // reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        // sub is never empty: std::string::find would report a match at 0 there, while
        // FindSubstring returns 0 for no match. Lengths of s run from 0 to 39, so matches fall at
        // varied offsets within and across eight-byte steps.
        std::string s(random() % 40, '\0'), sub(1 + random() % 3, '\0');
        const char alphabet[] = {'a', 'b', '\n', '\r', static_cast<char>(0xE0), static_cast<char>(0x80)};
        for (char& c : s) c = alphabet[random() % 6];
        for (char& c : sub) c = alphabet[random() % 6];
        size_t want = s.find(sub);
        EXPECT_EQ(FindSubstring(S(sub), S(s)), want == std::string::npos ? 0u : want + 1) << round;
    }
}

// An index below 1 is treated as 1 with the count unchanged, so (-5, 2) gives "ab". A count
// reaching past the end is cut, and one of zero or less gives an empty string.
TEST(SubString, Table) {
    struct Case {
        int index, count;
        const char* result;
    } cases[] = {
        {1, 3, "abc"}, {2, 2, "bc"},   {4, 10, "def"}, {6, 1, "f"},  {7, 1, ""},  {100, 1, ""},
        {0, 2, "ab"},  {-5, 2, "ab"},  {3, 0, ""},     {3, -1, ""},  {1, 255, "abcdef"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(T(SubString(S("abcdef"), c.index, c.count)), c.result) << c.index << ", " << c.count;
    }
}

// Unlike SubString, an index below 1 is not moved up to 1: (0, 2) deletes nothing.
TEST(DeleteSubstring, Table) {
    struct Case {
        int index, count;
        const char* result;
    } cases[] = {
        {1, 2, "cdef"}, {3, 2, "abef"}, {5, 10, "abcd"}, {6, 1, "abcde"}, {7, 1, "abcdef"},
        {0, 2, "abcdef"}, {-1, 2, "abcdef"}, {2, 0, "abcdef"}, {2, -3, "abcdef"}, {1, 6, ""},
    };
    for (const Case& c : cases) {
        Str255 s = S("abcdef");
        DeleteSubstring(s, c.index, c.count);
        EXPECT_EQ(T(s), c.result) << c.index << ", " << c.count;
    }
}

TEST(AssignAndConcat, ResultsAreCutAtTheCapacity) {
    ShortStr<5> small{};
    AssignString(small, S("abcdefgh"));
    EXPECT_EQ(T(small), "abcde");
    AssignString(small, S("ab"));
    ConcatString(small, S("cdefg"));
    EXPECT_EQ(T(small), "abcde");
    ConcatString(small, S("x"));
    EXPECT_EQ(T(small), "abcde");

    Str255 big = S(std::string(250, 'a'));
    // Only 5 of the 9 characters fit, since 250 + 5 reaches the capacity of 255.
    ConcatString(big, S("bcdefghij"));
    EXPECT_EQ(T(big), std::string(250, 'a') + "bcdef");
    // A string appended to itself.
    Str255 twice = S("abc");
    // Source and target are the same object, so the copy must stop after the original three
    // characters although the length grows.
    ConcatString(twice, twice);
    EXPECT_EQ(T(twice), "abcabc");
}

TEST(UpperAsciiChar, OnlyLatinLettersHaveAnUpperCase) {
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(UpperAsciiChar(static_cast<uint8_t>(c)));
    for (int c = 0; c < 256; ++c) {
        // The cast back to uint8_t below matters because char may be signed, which would turn
        // codes from 128 up into negative numbers.
        int expected = (c >= 'a' && c <= 'z') ? c - 32 : c;  // Cyrillic а (0xA0) and я (0xEF) stay
        EXPECT_EQ(static_cast<uint8_t>(all[c]), expected) << c;
    }
}

TEST(IntToDecimal, Table) {
    EXPECT_EQ(T(IntToDecimal(0)), "0");
    EXPECT_EQ(T(IntToDecimal(-5)), "-5");
    EXPECT_EQ(T(IntToDecimal(2147483647)), "2147483647");
    EXPECT_EQ(T(IntToDecimal(-2147483647 - 1)), "-2147483648");
}

TEST(Cp866Literal, CyrillicBecomesCodePage866AtCompileTime) {
    // The length of 10 counts one byte per character, whatever the source encoding uses. Lowercase
    // Cyrillic is split in code page 866: п is 0xAF, but the next letter р is 0xE0, and ё and Ё
    // stand apart at 0xF1 and 0xF0. A wrong mapping stops the build rather than failing at run
    // time.
    constexpr const auto& s = "АЯаяпрёЁ C"_cp;
    static_assert(s.len == 10);
    static_assert(s.ch[0] == 0x80 && s.ch[1] == 0x9F && s.ch[2] == 0xA0 && s.ch[3] == 0xEF);
    static_assert(s.ch[4] == 0xAF && s.ch[5] == 0xE0 && s.ch[6] == 0xF1 && s.ch[7] == 0xF0);
    EXPECT_EQ(T(s).substr(8), " C");
}

}  // namespace
