// The string helpers and the word scanner of the statement readers.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "shared/scan.h"
#include "config/settings.h"
#include "platform/cp866.h"
#include "scan_fixture.h"

namespace {

using scan_test::S;
using scan_test::T;

// Only spaces and tabs in front go, so a string of nothing else comes back empty, and blanks after
// the first kept character stay: " \t x y " gives "x y ".
TEST(ScanHelpers, StripLeadingBlanks) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"   \t ", ""},
        {" \t x y ", "x y "},
        {"abc", "abc"},
        {"\nX", "\nX"},        // a line feed is no blank
        {"\x0c" "X", "\x0c" "X"},  // nor is any other control character
    };
    for (const Case& c : cases) EXPECT_EQ(T(StripLeadingBlanks(S(c.in))), c.out) << c.in;
}

// Positions count from 1 and 0 means no break was found. In the last row the break is character
// 255, the last one a Str255 can hold.
TEST(ScanHelpers, FindLineBreak) {
    struct Case {
        std::string in;
        int pos;
    } cases[] = {
        {"A\rB\nC", 4},  // a line feed anywhere comes before an earlier carriage return
        {"AB\r", 3},
        {"\n", 1},
        {"ABC", 0},
        {"", 0},
        {std::string(254, 'x') + "\n", 255},
    };
    for (const Case& c : cases) EXPECT_EQ(FindLineBreak(S(c.in)), c.pos) << c.in;
}

// Both breaks are looked for eight bytes at a time: every position of
// every length, against the rule (the first line feed, else the first
// carriage return).
TEST(ScanHelpers, FindLineBreakAgreesWithItsRuleAtEveryPosition) {
    std::mt19937 random(11);
    // Bytes that differ from a break in the high bit alone, among others.
    const char plain[] = {'a', ' ', static_cast<char>(0x8A), static_cast<char>(0x8D)};
    for (int round = 0; round < 3000; ++round) {
        std::string s(random() % 40, 'a');
        const unsigned sparse = 2 + round % 30;  // few breaks or many
        for (char& c : s) {
            unsigned r = random() % (2 * sparse);
            c = r == 0 ? '\n' : r == 1 ? '\r' : plain[r % 4];
        }
        size_t feed = s.find('\n'), ret = s.find('\r');
        size_t want = feed != std::string::npos ? feed + 1 : ret != std::string::npos ? ret + 1 : 0;
        EXPECT_EQ(FindLineBreak(S(s)), want) << round;
    }
}

TEST(ScanHelpers, UpperCaseAsciiTurnsOnlyLatinSmallLetters) {
    // The backquote and the opening brace are the neighbours of a and z in ASCII, so a range one
    // character too wide at either end would change them.
    EXPECT_EQ(T(UpperCaseAscii(S("abz AZ 09 `{@ echoArea"))), "ABZ AZ 09 `{@ ECHOAREA");
    Str255 cyrillic;
    AssignString(cyrillic, "эхо Привет ёЁ"_cp);
    EXPECT_EQ(T(UpperCaseAscii(cyrillic)), T(cyrillic));
    std::string allHigh;
    // The counter is an int because an 8-bit one would wrap from 0xFF to 0 and the loop would not
    // end.
    for (int c = 0x80; c <= 0xFF; ++c) allHigh.push_back(static_cast<char>(c));
    EXPECT_EQ(T(UpperCaseAscii(S(allHigh.substr(0, 128)))), allHigh.substr(0, 128));
}

TEST(ScanHelpers, ParseLeadingNumber) {
    struct Case {
        std::string in;
        int32_t value;
        bool ok;
    } cases[] = {
        {"  007", 7, true},          {"\t42", 42, true},       {"30days", 30, true},
        {"99999999", 99999999, true}, {"2147483647", 2147483647, true},
        {"", -1, false},             {"days", -1, false},      {"-5", -1, false},
        {"+5", -1, false},           {"   ", -1, false},
    };
    for (const Case& c : cases) {
        // Both outputs start at -1, a value no row expects from a successful parse, so a value
        // left alone can be told from one that was stored.
        int32_t value = -1, status = -1;
        ParseLeadingNumber(S(c.in), value, status);
        EXPECT_EQ(status == 0, c.ok) << c.in;
        if (c.ok) EXPECT_EQ(status, 0) << c.in;
        else EXPECT_EQ(status, 1) << c.in;
        EXPECT_EQ(value, c.value) << c.in;  // unchanged when no number was read
    }
    // 2147483648 is one more than an int32_t holds. Unlike text without a number, which leaves the
    // value alone, this overflow stores 0 over the -1. The status starts at 0 here, so the failure
    // has to come from the call.
    int32_t value = -1, status = 0;
    ParseLeadingNumber(S("2147483648"), value, status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(value, 0);
}

// Takes every word of line, the further pieces coming from WorkText.
std::vector<std::string> Words(Str255& line, uint8_t maxLen) {
    std::vector<std::string> words;
    // NextWord shortens the line it is given, so repeated calls move forward until an empty word
    // marks the end. The bound turns a scanner that stops advancing into a test failure instead of
    // a hang.
    for (int guard = 0; guard < 400; ++guard) {
        Str255 w = NextWord(line, maxLen, Work);
        if (w.len == 0) return words;
        words.push_back(IsWordTooLong(w) ? std::string("<too long>") : T(w));
    }
    ADD_FAILURE() << "NextWord does not come to an end";
    return words;
}

TEST(NextWord, TakesWordsFromTheLineInHand) {
    scan_test::TextFiles files;
    // A word that reaches the end of the line in hand may go on in the file, so WorkText has to be
    // open even here. The empty file has nothing to add, and DEF ends where the line does.
    files.Open(WorkText, "empty.txt", "");

    Str255 line = S("  ABC  DEF");
    EXPECT_EQ(T(NextWord(line, 255, Work)), "ABC");
    // The blank after a word stays in the line; the next call skips it.
    EXPECT_EQ(T(line), " DEF");
    EXPECT_EQ(T(NextWord(line, 255, Work)), "DEF");
    EXPECT_EQ(T(NextWord(line, 255, Work)), "");

    // The limit itself is still allowed: 12345678 has eight characters under a limit of 8, and the
    // address has 23 under a limit of 23.
    struct Case {
        std::string line;
        uint8_t maxLen;
        std::vector<std::string> words;
    } cases[] = {
        {"A\tB", 255, {"A", "B"}},
        {"\t \t", 255, {}},
        {"", 255, {}},
        {"12345678 9", 8, {"12345678", "9"}},
        {"2:5020/1.23456789012345", 23, {"2:5020/1.23456789012345"}},
        {"\xED\xE5\xAE.\xE2\xA5\xE1\xE2 x", 255, {"\xED\xE5\xAE.\xE2\xA5\xE1\xE2", "x"}},
    };
    for (const Case& c : cases) {
        // The scan eats its argument, so it works on a copy and the row stays whole for the
        // failure message.
        Str255 l = S(c.line);
        EXPECT_EQ(Words(l, c.maxLen), c.words) << c.line;
    }
}

TEST(NextWord, AWordLongerThanTheLimitIsReportedNotCut) {
    struct Case {
        std::string line, file;
        uint8_t maxLen;
    } cases[] = {
        {"123456789", "", 8},
        {"2:5020/1.234567890123456", "", 23},
        {std::string(255, 'p'), "q\r\n", 255},  // one character more in the next piece
        {"X ABCDE", "FGHI", 8},                   // X, then a word of nine across two pieces
    };
    for (const Case& c : cases) {
        // A new fixture for each row clears the carried text and closes WorkText again, so no row
        // sees what an earlier one left behind.
        scan_test::TextFiles files;
        files.Open(WorkText, "rest.txt", c.file);
        Str255 line = S(c.line);
        Str255 w = NextWord(line, c.maxLen, Work);
        // For the row beginning with X the first call only takes X. The second joins ABCDE and
        // FGHI to nine characters, one over the limit of 8.
        if (c.line[0] == 'X') w = NextWord(line, c.maxLen, Work);
        EXPECT_TRUE(IsWordTooLong(w)) << c.line << " gives " << T(w);
    }
}

// Nothing of an over-long word is taken for a word of its own, also where
// the word runs on into the line's next pieces.
TEST(NextWord, AnOverLongWordGoesWhole) {
    // A single marker must stand for the whole run of characters up to a blank or the line's end.
    // If skipping stopped at a piece boundary, the tail, such as #EVIL, would turn up as a
    // separate word.
    struct Case {
        const char* what;
        std::string line, file;
        uint8_t maxLen;
        std::vector<std::string> words;
    } cases[] = {
        {"in the line in hand", "123456789 NEXT", "", 8, {"<too long>", "NEXT"}},
        {"across the read boundary", "X " + std::string(200, 'z'), std::string(60, 'z') + "?#EVIL NEXT\r\n", 255,
         {"X", "<too long>", "NEXT"}},
        {"over two further pieces", "X zz", std::string(255, 'z') + std::string(255, 'z') + "#EVIL NEXT\r\n", 255,
         {"X", "<too long>", "NEXT"}},
        {"to the end of the line", "X " + std::string(250, 'z'), std::string(10, 'z') + "\r\nNOT READ\r\n", 255,
         {"X", "<too long>"}},
        {"to a line feed", "X ABCDEFGHI", "JK\nCARRIED\r\n", 8, {"X", "<too long>"}},
    };
    for (const Case& c : cases) {
        scan_test::TextFiles files;
        files.Open(WorkText, "rest.txt", c.file);
        Str255 line = S(c.line);
        EXPECT_EQ(Words(line, c.maxLen), c.words) << c.what;
    }
}

TEST(NextWord, ALineBreakInTheLineEndsTheStatementAndIsCarried) {
    scan_test::TextFiles files;
    files.Open(WorkText, "rest.txt", "NOT READ\r\n");
    // The line feed sits in the line in hand, so the text behind it is put aside in the carry of
    // the source passed in, here Work, without the line feed itself.
    Str255 line = S("A B\nLINK C");
    EXPECT_EQ(T(NextWord(line, 255, Work)), "A");
    EXPECT_EQ(T(NextWord(line, 255, Work)), "B");
    EXPECT_EQ(T(NextWord(line, 255, Work)), "");  // no next piece: the statement has ended
    EXPECT_NE(::Run.WorkCarry.pos, 0);
    EXPECT_EQ(T(::Run.WorkCarry.text), "LINK C");
    EXPECT_EQ(::Run.ConfigCarry.pos, 0);  // the other sources keep theirs
}

TEST(NextWord, AWordGoesOnIntoTheNextPieceOfTheLine) {
    // A piece boundary is no word boundary: ABC and DEF join unless the next piece starts with a
    // blank, a line feed or the end-of-file mark. Text after a line feed is carried, while a line
    // after a carriage return and line feed stays in the file, so the first row carries nothing.
    struct Case {
        std::string line, file;
        uint8_t maxLen;
        std::vector<std::string> words;
        std::string carried;
    } cases[] = {
        {"X ABC", "DEF GHI\r\nNEXT\r\n", 255, {"X", "ABCDEF", "GHI"}, ""},
        {"X ABC", " DEF\r\n", 255, {"X", "ABC", "DEF"}, ""},      // a piece that begins with a blank
        {"X ABC", "\tDEF\r\n", 255, {"X", "ABC", "DEF"}, ""},
        {"X ABC", "DEF\nNEXT LINE\r\n", 255, {"X", "ABCDEF"}, "NEXT LINE"},
        {"X ABC", "\nNEXT\r\n", 255, {"X", "ABC"}, "NEXT"},
        {"X ABCDE", "FGH", 8, {"X", "ABCDEFGH"}, ""},
        {"X ABC", "\x1a" "DEF\r\n", 255, {"X", "ABC"}, ""},  // the end-of-file mark ends the line
    };
    for (const Case& c : cases) {
        scan_test::TextFiles files;
        files.Open(WorkText, "rest.txt", c.file);
        Str255 line = S(c.line);
        EXPECT_EQ(Words(line, c.maxLen), c.words) << c.line << " + " << c.file;
        EXPECT_EQ(T(::Run.WorkCarry.text), c.carried) << c.file;
    }
}

TEST(NextWord, AWordAcrossTheReadBoundaryOfALongLineIsJoined) {
    // A 300-character line whose word spans positions 250 to 260; the first
    // piece holds positions 1 to 255, as a reader takes a line.
    std::string text = "DAY 55";
    while (text.size() < 248) text += " w";
    // The padding stops at 248 characters, so the blank is character 249 and the word fills 250 to
    // 260. The first read of 255 ends after ABCDEF, and GHIJK has to come from the next piece.
    text += " ABCDEFGHIJK ";
    while (text.size() < 300) text += "z";
    ASSERT_EQ(text.substr(249, 11), "ABCDEFGHIJK");
    scan_test::TextFiles files;
    files.Open(WorkText, "long.cfg", text + "\r\nNEXT\r\n");
    Str255 line = ReadLineRest(WorkText, 255);
    std::vector<std::string> words = Words(line, 255);
    // The size check must stop the test here, because the index two from the end would wrap on a
    // shorter list.
    ASSERT_GE(words.size(), 3u);
    EXPECT_EQ(words[words.size() - 2], "ABCDEFGHIJK");
    EXPECT_EQ(words.back(), std::string(39, 'z'));
}

TEST(NextLinePiece, GivesTheLineInPiecesAndNothingOnceItHasEnded) {
    scan_test::TextFiles files;
    std::string longLine(300, 'a');
    files.Open(TosserConfigText, "ventrix.cfg", longLine + "\r\nB\nC\r\n");
    // The 300 characters come as 255 and then 45.
    EXPECT_EQ(T(NextLinePiece(TosserConfig)), longLine.substr(0, 255));
    EXPECT_EQ(T(NextLinePiece(TosserConfig)), longLine.substr(255));
    EXPECT_EQ(T(NextLinePiece(TosserConfig)), "");  // the line has ended
    // An ended line keeps giving empty pieces; the reader moves on to the next line only through
    // SkipLine.
    SkipLine(TosserConfigText);
    EXPECT_EQ(T(NextLinePiece(TosserConfig)), "B");
    EXPECT_EQ(T(::Run.ConfigCarry.text), "C");
    EXPECT_EQ(T(NextLinePiece(TosserConfig)), "");  // cut at the line feed
}

}  // namespace
