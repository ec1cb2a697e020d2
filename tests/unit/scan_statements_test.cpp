// The statement reader: statements of grimtok.cfg and of the echo
// processor's configuration, read from files in a temporary directory.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "shared/scan.h"
#include "config/settings.h"
#include "platform/cp866.h"
#include "platform/os.h"
#include "scan_fixture.h"
#include "support/layered_os.h"
#include "support/harness.h"
#include "support/test_os.h"

namespace {

using scan_test::S;
using scan_test::T;

// grimtok.cfg: PATH ALLDAY DAY KILLNOW FOREVER HOWMANY MAKEPKT LOGFILE
// WHEREPUT SETFLAG.
constexpr StatementTail OwnTails[] = {
    MakeTail("ATH "_cp, 4),    MakeTail("LLDAY "_cp, 6),   MakeTail("AY "_cp, 3),
    MakeTail("ILLNOW "_cp, 7), MakeTail("OREVER "_cp, 7),  MakeTail("OWMANY "_cp, 7),
    MakeTail("AKEPKT"_cp, 6),  MakeTail("OGFILE "_cp, 7),  MakeTail("HEREPUT "_cp, 8),
    MakeTail("ETFLAG "_cp, 7),
};
// ventrix.cfg: ADDRESS INCLUDE LINK ECHOAREA, and LINKMANAGER through LINK.
constexpr StatementTail TosserTails[] = {
    MakeTail("DDRESS "_cp, 7), MakeTail("NCLUDE "_cp, 7), MakeTail("INK "_cp, 4),
    MakeTail("CHOAREA "_cp, 8), MakeTail("INKMANAGER "_cp, 11),
};
// Include files: LINK ECHOAREA, and LINKMANAGER through LINK.
constexpr StatementTail IncludeTails[] = {
    MakeTail("INK "_cp, 4), MakeTail("CHOAREA "_cp, 8), MakeTail("INKMANAGER "_cp, 11),
};

// What a statement handler does with the statement's line.
enum class Take { AllWords, FirstWord, Nothing };

struct Statement {
    int kind;
    bool matched;
    int line;
    std::string first;
    std::string text;                // the line as handed out
    std::vector<std::string> words;  // what the handler took

    bool operator==(const Statement&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Statement& s) {
    out << "{kind " << s.kind << (s.matched ? " matched" : " not matched") << ", line " << s.line << ", first '"
        << s.first << "', text \"" << s.text << "\", words";
    for (const std::string& w : s.words) out << " [" << w << "]";
    return out << "}";
}

std::vector<Statement> ReadStatements(StatementReader& r, Take take) {
    std::vector<Statement> out;
    uint8_t kind;
    Str255 line;
    bool matched;
    while (NextStatement(r, kind, line, matched)) {
        Statement s{kind, matched, r.lineNumber, std::string(1, static_cast<char>(r.first)), T(line), {}};
        if (matched && take != Take::Nothing) {
            for (int guard = 0; guard < 400; ++guard) {
                Str255 w = NextWord(line, 255, r.source);
                if (w.len == 0) break;
                s.words.push_back(IsWordTooLong(w) ? std::string("<too long>") : T(w));
                if (take == Take::FirstWord) break;
            }
        }
        out.push_back(s);
        if (out.size() > 100000) {
            ADD_FAILURE() << "the reader does not come to an end";
            break;
        }
    }
    return out;
}

// Reads a grimtok.cfg made of the given bytes.
std::vector<Statement> ReadOwnConfig(const std::string& bytes, Take take = Take::AllWords) {
    scan_test::TextFiles files;
    files.Open(OwnConfigText, "grimtok.cfg", bytes);
    StatementReader r{};
    StartStatements(r, OwnConfig, "PADKFHMLWS"_cp, OwnTails, true);
    return ReadStatements(r, take);
}

std::string Join(const std::vector<std::string>& lines, const std::string& lineEnd, bool lastEnded = true) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (i + 1 < lines.size() || lastEnded) out += lineEnd;
    }
    return out;
}

// The statements a grimtok.cfg of these lines (no line break inside them)
// holds, worked out line by line: the first character after leading
// blanks and control characters gives the kind, the keyword's tail must
// follow, and the words are the blank- and tab-separated parts of the
// whole line after it.
std::vector<Statement> ExpectedOwnStatements(const std::vector<std::string>& lines, Take take) {
    const std::string letters = "PADKFHMLWS";
    std::vector<Statement> out;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string s = lines[i];
        size_t start = 0;
        while (start < s.size() && static_cast<unsigned char>(s[start]) <= ' ') ++start;
        if (start == s.size()) continue;
        char first = s[start];
        char upper = first >= 'a' && first <= 'z' ? static_cast<char>(first - 32) : first;
        size_t k = letters.find(upper);
        if (first == ';' || k == std::string::npos) continue;
        std::string rest = s.substr(start + 1);
        const StatementTail& tail = OwnTails[k];
        std::string head = rest.substr(0, tail.compareLength);
        for (char& c : head) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        Statement st{static_cast<int>(k + 1), head == T(tail.tail).substr(0, tail.compareLength),
                     static_cast<int>(i + 1), std::string(1, first), rest.substr(0, 255), {}};
        if (st.matched) {
            st.text = rest.substr(tail.compareLength, 255 - tail.compareLength);
            if (take != Take::Nothing) {
                std::istringstream words(rest.substr(tail.compareLength));
                std::string w;
                while (words >> w) {
                    st.words.push_back(w);
                    if (take == Take::FirstWord) break;
                }
            }
        }
        out.push_back(st);
    }
    return out;
}

TEST(StatementReader, RecognisesOwnConfigKeywordsByFirstLetterAndTail) {
    const std::vector<std::string> lines = {
        "; a comment",         // 1
        "PATH c:\\ventrix",    // 2
        "",                    // 3
        "  allday 30 days",    // 4
        "Pathway x",           // 5: P, but not PATH
        "PATH\tc:\\x",         // 6: the keyword must be followed by a blank
        "MAKEPKTS",            // 7: six characters after the M are compared
        "xyz 1",               // 8: no keyword letter
        "\tLogFile a.log",     // 9
        "   ;PATH d:\\",       // 10: a comment after blanks
        "Day 5 ECHO.AREA",     // 11
    };
    struct Expected {
        int kind;
        bool matched;
        int line;
        std::string first;
        std::vector<std::string> words;
    } expected[] = {
        {1, true, 2, "P", {"c:\\ventrix"}},
        {2, true, 4, "a", {"30", "days"}},
        {1, false, 5, "P", {}},
        {1, false, 6, "P", {}},
        {7, true, 7, "M", {"S"}},
        {8, true, 9, "L", {"a.log"}},
        {3, true, 11, "D", {"5", "ECHO.AREA"}},
    };
    for (const char* lineEnd : {"\r\n", "\n", "\r"}) {
        std::vector<Statement> got = ReadOwnConfig(Join(lines, lineEnd));
        ASSERT_EQ(got.size(), std::size(expected)) << "line end " << static_cast<int>(lineEnd[0]);
        for (size_t i = 0; i < got.size(); ++i) {
            const Expected& e = expected[i];
            EXPECT_EQ(got[i].kind, e.kind) << got[i];
            EXPECT_EQ(got[i].matched, e.matched) << got[i];
            EXPECT_EQ(got[i].line, e.line) << got[i];
            EXPECT_EQ(got[i].first, e.first) << got[i];
            EXPECT_EQ(got[i].words, e.words) << got[i];
        }
        EXPECT_EQ(got, ExpectedOwnStatements(lines, Take::AllWords));
    }
}

TEST(StatementReader, ReadsEchoProcessorStatementsThroughItsSelector) {
    const std::string ventrix =
        "ADDRESS 2:5020/1\r\n"
        "INCLUDE inc.cfg\r\n"
        "LINK 2:5020/2\r\n"
        "LinkManager 2:5020/3\r\n"
        "LINKS 2:5020/4\r\n"
        "EchoArea A.B c:\\base\r\n"
        "echoareas X\r\n"
        "AddressX\r\n";
    struct Case {
        const char* selector;
        const StatementTail* tails;
        uint8_t tailCount;
        uint8_t alternateOf, alternateKind;
        std::vector<std::pair<int, bool>> statements;  // kind, tail matched
    } cases[] = {
        {"AI;E", TosserTails, 5, 3, 5, {{1, true}, {2, true}, {4, true}, {4, false}, {1, false}}},
        {";;;E", TosserTails, 5, 3, 5, {{4, true}, {4, false}}},
        {";;L;", TosserTails, 5, 3, 5, {{3, true}, {5, true}, {3, false}}},
        {"L;", IncludeTails, 3, 1, 3, {{1, true}, {3, true}, {1, false}}},
        {";E", IncludeTails, 3, 1, 3, {{2, true}, {2, false}}},
    };
    for (const Case& c : cases) {
        scan_test::TextFiles files;
        files.Open(TosserConfigText, "ventrix.cfg", ventrix);
        StatementReader r{};
        StartStatements(r, TosserConfig, S(c.selector), c.tails, c.tailCount, false);
        r.alternateOf = c.alternateOf;
        r.alternateKind = c.alternateKind;
        std::vector<std::pair<int, bool>> got;
        for (const Statement& s : ReadStatements(r, Take::Nothing)) got.emplace_back(s.kind, s.matched);
        EXPECT_EQ(got, c.statements) << c.selector;
        EXPECT_EQ(r.lineNumber, 0) << "the echo processor's files are not counted";
    }
}

TEST(StatementReader, ALineFeedInsideALineEndsTheStatement) {
    struct Case {
        std::string file;
        std::vector<std::vector<std::string>> words;  // of each statement read
    } cases[] = {
        {"PATH c:\\v\nALLDAY 30\r\nHOWMANY 2\r\n", {{"c:\\v"}, {"30"}, {"2"}}},
        {"PATH c:\\v\nALLDAY 30", {{"c:\\v"}, {"30"}}},                 // on the last line of the file
        {"PATH c:\\v \n  ALLDAY 30\n\r\n", {{"c:\\v"}, {"30"}}},
        {"PATH a\n\nALLDAY 30\r\n", {{"a"}, {"30"}}},                   // an empty part hides nothing
        {"PATH a\n \t\n\nALLDAY 30\r\nDAY 1 X\r\n", {{"a"}, {"30"}, {"1", "X"}}},
        {"\nPATH a\r\n", {{"a"}}},
        {" \t \r\n\n\r\n\t\nPATH a\r\n", {{"a"}}},                      // blank lines and lone line feeds
        {"PATH a\r\n\x1a" "ALLDAY 5\r\n", {{"a"}}},                     // nothing after the end-of-file mark
        {"PATH a\nALLDAY 5\x1a\nDAY 3 X\n", {{"a"}, {"5"}}},
        {";" + std::string(10000, 'c') + "\nPATH a\r\n", {{"a"}}},  // longer than the text buffer
        {"", {}},
        {"\x1a", {}},
        {"\r\n\r\n", {}},
        {"\n\n\n", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<std::string>> got;
        for (const Statement& s : ReadOwnConfig(c.file)) {
            got.push_back(s.words);
            for (const std::string& w : s.words) EXPECT_EQ(w.find('\n'), std::string::npos) << c.file;
        }
        EXPECT_EQ(got, c.words) << '"' << c.file << '"';
    }
}

TEST(StatementReader, TextAfterALineFeedPastTheFirstReadOfALongLineIsNotLost) {
    // A comment of 300 characters with a line feed at position 281, then a
    // statement on the same carriage-return line; and a statement whose
    // handler takes only its first word before the line feed.
    std::string comment = ";" + std::string(279, 'c') + "\nPATH a\r\nALLDAY 7\r\n";
    std::string statement = "DAY 5 " + std::string(274, 'x') + "\nPATH b\r\n";
    std::string edge = "PATH " + std::string(249, 'y') + "\nALLDAY 8\r\n";  // the line feed ends the first read
    std::vector<std::vector<std::string>> got;
    for (const Statement& s : ReadOwnConfig(comment + statement + edge, Take::FirstWord)) got.push_back(s.words);
    std::vector<std::vector<std::string>> expected = {{"a"}, {"7"}, {"5"}, {"b"}, {std::string(249, 'y')}, {"8"}};
    EXPECT_EQ(got, expected);
}

// Lines of every sort a sysop writes, of lengths that put line ends and
// words on both sides of the 255-character reads.
std::vector<std::string> RandomLines(std::mt19937& random, size_t count) {
    const char* keywords[] = {"PATH", "allday", "Day", "KILLNOW", "forever", "HOWMANY", "MAKEPKT",
                              "LogFile", "WHEREPUT", "SETFLAG", "Pathway", "MakePktX", "ECHOAREA", "xyz"};
    std::vector<std::string> lines;
    for (size_t i = 0; i < count; ++i) {
        std::string line;
        switch (random() % 8) {
            case 0: break;  // empty
            case 1: line = std::string(random() % 5, ' ') + std::string(random() % 3, '\t'); break;
            case 2: line = std::string(random() % 3, ' ') + ";" + std::string(random() % 400, 'c'); break;
            default: {
                line = std::string(random() % 3, ' ') + (random() % 4 == 0 ? "\t" : "");
                line += keywords[random() % 14];
                size_t target = random() % 3 == 0 ? 250 + random() % 270 : random() % 120;
                while (line.size() < target) {
                    line += random() % 5 == 0 ? "\t" : std::string(1 + random() % 2, ' ');
                    size_t length = 1 + random() % 30;
                    for (size_t k = 0; k < length; ++k) {
                        const char set[] = "abcXYZ0123456789.\\:/\xA0\xE0\xF1";
                        line += set[random() % (sizeof set - 1)];
                    }
                }
                if (random() % 6 == 0) line += "  ";  // trailing blanks
            }
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(StatementReader, LinesEndedByALineFeedAloneReadAsLinesEndedByCrLf) {
    std::mt19937 random(866);
    for (int round = 0; round < 40; ++round) {
        // Short files, and files longer than the text buffer of 8192 bytes.
        std::vector<std::string> lines = RandomLines(random, round % 4 == 0 ? 400 : 12);
        bool lastEnded = round % 3 != 0;
        for (Take take : {Take::AllWords, Take::FirstWord, Take::Nothing}) {
            std::vector<Statement> expected = ExpectedOwnStatements(lines, take);
            std::vector<Statement> crlf = ReadOwnConfig(Join(lines, "\r\n", lastEnded), take);
            std::vector<Statement> lf = ReadOwnConfig(Join(lines, "\n", lastEnded), take);
            ASSERT_EQ(crlf, expected) << "round " << round;
            ASSERT_EQ(lf, crlf) << "round " << round;
            std::string marked = "\x1a" "PATH hidden\r\n";
            ASSERT_EQ(ReadOwnConfig(Join(lines, "\n", true) + marked, take), crlf) << "round " << round;
        }
    }
}

TEST(StatementReader, LineEndsAtEveryPlaceOfTheReadsLoseNothing) {
    // Two statements of every length from 240 to 520 characters in a row:
    // their line ends fall on every position of a 255-character read.
    std::vector<std::string> lines;
    for (size_t length = 240; length <= 520; ++length) {
        std::string line = "DAY " + std::to_string(length);
        while (line.size() + 10 < length) line += " w" + std::to_string(line.size());
        line += std::string(length - line.size(), 'e');
        lines.push_back(line);
        lines.push_back("PATH p" + std::to_string(length));
    }
    for (Take take : {Take::AllWords, Take::FirstWord, Take::Nothing}) {
        std::vector<Statement> expected = ExpectedOwnStatements(lines, take);
        ASSERT_EQ(expected.size(), lines.size());
        EXPECT_EQ(ReadOwnConfig(Join(lines, "\r\n"), take), expected);
        EXPECT_EQ(ReadOwnConfig(Join(lines, "\n"), take), expected);
    }
}

TEST(StatementReader, ReadsAnIncludeFileInTheMiddleOfAStatement) {
    // The include file is read through WorkText with its own carried
    // remainder while ventrix.cfg's INCLUDE statement is in hand.
    scan_test::TextFiles files;
    files.Open(TosserConfigText, "ventrix.cfg", "INCLUDE inc.cfg\nECHOAREA OUTER.A c:\\a\nECHOAREA OUTER.B c:\\b");
    StatementReader outer{};
    StartStatements(outer, TosserConfig, "AI;E"_cp, TosserTails, false);
    std::vector<std::string> seen;
    uint8_t kind;
    Str255 line;
    bool matched;
    while (NextStatement(outer, kind, line, matched)) {
        seen.push_back(T(NextWord(line, 255, TosserConfig)));
        if (kind != 2) continue;
        files.Open(WorkText, "inc.cfg", "ECHOAREA INNER.A c:\\i\nLINK 2:5020/9\nECHOAREA INNER.B c:\\j\n");
        StatementReader inner{};
        StartStatements(inner, Work, ";E"_cp, IncludeTails, false);
        uint8_t innerKind;
        Str255 innerLine;
        bool innerMatched;
        while (NextStatement(inner, innerKind, innerLine, innerMatched)) {
            seen.push_back(T(NextWord(innerLine, 255, Work)));
        }
        CloseText(WorkText);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"inc.cfg", "INNER.A", "INNER.B", "OUTER.A", "OUTER.B"}));
}

// Fails every read after the first, as a disk that goes away would.
int ReadsLeft = 0;
const OsBackend* BelowFailing = nullptr;
OsResult FailingReadAt(OsHandle h, uint32_t offset, void* buffer, uint32_t count, uint32_t* got) {
    if (ReadsLeft-- > 0) return BelowFailing->ReadAt(h, offset, buffer, count, got);
    *got = 0;
    return OsFailure(5);
}

// A backend whose reads fail after the first.
struct FailingReads {
    FailingReads() {
        BelowFailing = layer.below;
        layer.table.ReadAt = FailingReadAt;
        ReadsLeft = 1;
    }
    grimtok_test::LayeredOs layer;
};

std::string LongConfig() {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "DAY " + std::to_string(i) + " AREA." + std::to_string(i) + "\r\n";
    EXPECT_GT(text.size(), TextBufferSize);
    return text;
}

// The statement whose line could not be read whole is not handed out: the
// reading ends there, and the failure is left for the compiler to report.
TEST(StatementReader, AReadFailureInGrimtokCfgEndsTheReadingAtOnce) {
    scan_test::TextFiles files;
    files.Open(OwnConfigText, "grimtok.cfg", LongConfig());
    StatementReader r{};
    int read = 0;
    {
        FailingReads failing;
        StartStatements(r, OwnConfig, "PADKFHMLWS"_cp, OwnTails, true);
        uint8_t kind;
        Str255 line;
        bool matched;
        while (NextStatement(r, kind, line, matched)) {
            ++read;
            EXPECT_EQ(PendingIoResult, 0) << "line " << r.lineNumber;
        }
    }
    EXPECT_GT(read, 100);
    EXPECT_LT(read, 5000);
    EXPECT_NE(TakeIoResult(), 0);
}

TEST(StatementReader, AReadFailureInTheEchoProcessorsFilesIsLeftToTheCaller) {
    scan_test::TextFiles files;
    files.Open(WorkText, "inc.cfg", LongConfig());
    FailingReads failing;
    StatementReader r{};
    StartStatements(r, Work, S("D"), OwnTails + 2, 1, false);
    int read = 0;
    uint8_t kind;
    Str255 line;
    bool matched;
    while (NextStatement(r, kind, line, matched)) ++read;
    EXPECT_GT(read, 100);
    EXPECT_LT(read, 5000);
    EXPECT_NE(TakeIoResult(), 0);
}

}  // namespace
