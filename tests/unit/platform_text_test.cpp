// Text files: lines, the 0x1A mark, the seek tests, buffer boundaries,
// writing and appending, and the pending result.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/fault_os.h"
#include "support/layered_os.h"
#include "unit/platform_helpers.h"

using namespace platform_test;

namespace {

// Kept as its own string because a hex escape takes every hex digit after it: "\x1Acd" in one
// literal would read c and d as part of the number.
const std::string Mark = "\x1A";

class TextFiles : public PlatformTest {
  protected:
    // A failed ASSERT here returns only from this helper, so the calling test still runs on after
    // the failure is reported.
    void OpenRead(const std::string& file, const std::string& bytes) {
        Write(file, bytes);
        AssignText(t, Name(file));
        OpenTextRead(t);
        ASSERT_EQ(TakeIoResult(), 0);
    }
    void Put(const std::string& s) { WriteTextItem(t, S(s)); }

    TextFile t{};
};

// Runs the reading operations named in `script` and gives what each one
// returned, joined by "|": Rn = ReadLineRest(n), S = SkipLine ("-"),
// C = ReadTextChar, E = TextEof, T = SeekTextEof, L = SeekLineEnd (1 or 0).
std::string RunScript(TextFile& t, const std::string& script) {
    std::string trace;
    // An empty trace can't stand in for this flag, since the first operation may return an empty
    // string: "R255 S" at a line end must give "|-", not "-".
    bool first = true;
    size_t i = 0;
    while (i < script.size()) {
        char op = script[i++];
        std::string out;
        switch (op) {
            case 'R': {
                size_t used = 0;
                // stoi stops at the first character that is no digit, and `used` tells how far it
                // got: in "R255 S" it is 3, which leaves i on the blank. An R without a number
                // after it throws.
                int n = std::stoi(script.substr(i), &used);
                i += used;
                // The cast keeps the low eight bits, so 255 is the largest piece a script can ask
                // for; 256 would turn into 0.
                out = T(ReadLineRest(t, static_cast<uint8_t>(n)));
                break;
            }
            case 'S': SkipLine(t); out = "-"; break;
            case 'C': out = std::string(1, static_cast<char>(ReadTextChar(t))); break;
            case 'E': out = TextEof(t) ? "1" : "0"; break;
            case 'T': out = SeekTextEof(t) ? "1" : "0"; break;
            case 'L': out = SeekLineEnd(t) ? "1" : "0"; break;
            // This continues the while loop, past the joining below, so blanks in a script add no
            // separator to the trace.
            case ' ': continue;
            // The failure is recorded and the trace so far is returned, so the caller's comparison
            // still runs.
            default: ADD_FAILURE() << "bad script op " << op; return trace;
        }
        if (!first) trace += '|';
        trace += out;
        first = false;
    }
    return trace;
}

// Each script is traced against the text by hand. In the first case R10 gives ten characters, then
// the five left, then nothing, because ReadLineRest stays before the CR; only S moves on to "ab".
TEST_F(TextFiles, ReadingOperations) {
    struct Case {
        const char* name;
        // A std::string and not a char pointer, because a text may hold a zero byte: the control
        // byte case passes its length, 6, to keep the bytes after the zero.
        std::string text;
        const char* script;
        std::string trace;
    } cases[] = {
        {"a line longer than N is read in pieces", "123456789012345\r\nab", "R10 R10 R10 S R255 E",
         "1234567890|12345||-|ab|1"},
        {"a line of exactly N leaves the line end", "12345\r\nx", "R5 R5 S R5", "12345||-|x"},
        {"the last line without CR", "one\r\ntwo", "R255 S R255 T E", "one|-|two|1|1"},
        {"the mark hides the rest", "ab" + Mark + " cd\r\nef", "R255 S R255 E T L", "ab|-||1|1|1"},
        {"only ReadTextChar consumes the mark", "ab" + Mark + "cd\r\n", "R255 C R255 C", "ab|" + Mark + "|cd|\r"},
        {"SkipLine stops before the mark", "abc" + Mark + "\r\nx", "S E C", "-|1|" + Mark},
        {"LF alone is an ordinary character", "a\nb\r\nc", "R255 S R255", "a\nb|-|c"},
        {"SkipLine passes LF-only lines", "a\nb\nc\r\nd", "S R255", "-|d"},
        {"SkipLine takes one LF after CR", "a\r\n\nb\r\n", "S R255 S E", "-|\nb|-|1"},
        {"CR without LF ends a line", "a\rb", "R255 S R255", "a|-|b"},
        {"a second CR is a second line end", "a\r\r\nb", "S R255 S R255", "-||-|b"},
        {"an empty file", "", "E T L R255 C S E", "1|1|1||" + Mark + "|-|1"},
        {"ReadTextChar returns the physical end as the mark", "x", "C C E", "x|" + Mark + "|1"},
        {"ReadTextChar returns CR and LF", "\r\n", "C C E", "\r|\n|1"},
        {"SeekTextEof skips blanks and line ends", " \t\r\n  x", "T C T", "0|x|1"},
        {"SeekTextEof skips control bytes, not the mark", std::string("\x01\x00\x1F \x1A!", 6), "T C C", "1|" + Mark + "|!"},
        {"SeekTextEof at blanks before the end", "x  \r\n\t", "C T E", "x|1|1"},
        {"SeekLineEnd stops before CR", "  \t\n\r\nx", "L C", "1|\r"},
        {"SeekLineEnd stops before a character", "  x", "L C", "0|x"},
        {"SeekLineEnd at the end and at the mark", "   ", "L", "1"},
        {"SeekLineEnd at the mark", "  " + Mark + "x", "L C", "1|" + Mark},
        {"TextEof consumes nothing", "ab", "E E C", "0|0|a"},
    };
    for (const Case& c : cases) {
        OpenRead("t.txt", c.text);
        EXPECT_EQ(RunScript(t, c.script), c.trace) << c.name;
        // The result is taken once after the script and once after the close, so a failure shows
        // which of the two caused it. Reaching the end or the mark must leave no result.
        EXPECT_EQ(TakeIoResult(), 0) << c.name;
        CloseText(t);
        EXPECT_EQ(TakeIoResult(), 0) << c.name;
    }
}

// The lines a reader sees in `text`: the text up to the first mark, split at
// CR with one LF after a CR dropped; no line after a final line end.
std::vector<std::string> ExpectedLines(const std::string& text) {
    // Without a mark, find gives npos and substr keeps the whole text.
    std::string visible = text.substr(0, text.find('\x1A'));
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < visible.size(); ++i) {
        // An LF gets here only when no CR stands right before it, and then it belongs to the line.
        if (visible[i] != '\r') {
            line += visible[i];
            continue;
        }
        lines.push_back(line);
        line.clear();
        // Only one LF is dropped: "a\r\n\nb" gives "a" and "\nb". The CR may be the last byte,
        // hence the bounds test first.
        if (i + 1 < visible.size() && visible[i + 1] == '\n') ++i;
    }
    // Text after the last CR is a line of its own, but "one\r\n" gives just "one", with no empty
    // line behind it.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Reads every line in pieces of at most n characters, as the statement
// readers do.
std::vector<std::string> ReadLines(TextFile& t, uint8_t n) {
    std::vector<std::string> lines;
    // The test comes before each line, so a text that ends with a line end gives no extra empty
    // line.
    while (!TextEof(t)) {
        std::string line;
        for (;;) {
            std::string piece = T(ReadLineRest(t, n));
            line += piece;
            // A full piece may have more of the line behind it. With n = 10 a line of 20
            // characters takes three reads: 10, 10 and 0. n must be at least 1, or no piece would
            // ever be shorter and the loop would not end.
            if (piece.size() < n) break;
        }
        lines.push_back(line);
        // ReadLineRest leaves the line end unread; without this step the next round would stand at
        // the same CR and read an empty line for ever.
        SkipLine(t);
    }
    return lines;
}

// A long text whose lines meet the read boundaries that a buffer of 128,
// 8192, 16384 or 65536 bytes has: a CR as the last byte before a boundary
// with its LF after it, and lines of 250 characters across a boundary.
std::string BoundaryText() {
    // A fixed seed, so that a failure comes back on the next run.
    std::mt19937 random(1784);
    std::string text;
    auto addLine = [&](size_t length, const char* end) {
        for (size_t k = 0; k < length; ++k) {
            unsigned r = random() % 64;
            // The characters run from '!' to 'z' (33 + 89 = 122), plus LF and tab. No CR and no
            // 0x1A can appear, so a line ends only where `end` says so.
            text += r == 0 ? '\n' : r == 1 ? '\t' : static_cast<char>('!' + random() % 90);
        }
        text += end;
    };
    struct Spot {
        size_t at;
        bool lineEnd;  // else a line across it
    } spots[] = {{128, true},  {256, false},   {8192, true},  {16384, true},
                 {24576, false}, {32768, false}, {65536, true}, {131072, false}};
    // The spots must be in rising order. Filler lines have at most 299 characters and two end
    // bytes and are added only while over 700 bytes remain, so the unsigned subtractions below
    // cannot wrap.
    for (const Spot& spot : spots) {
        while (text.size() + 700 < spot.at) addLine(random() % 300, random() % 5 == 0 ? "\r" : "\r\n");
        if (spot.lineEnd) {
            // Puts the CR at spot.at - 1 and the LF at spot.at. For 128 the text is still empty:
            // 127 characters, CR at 127, LF at 128.
            addLine(spot.at - 1 - text.size(), "\r\n");
        } else {
            addLine(spot.at - 120 - 2 - text.size(), "\r\n");
            addLine(250, "\r\n");
        }
    }
    addLine(77, "");  // the last line without CR
    return text;
}

TEST_F(TextFiles, LinesAcrossBufferBoundaries) {
    const std::string text = BoundaryText();
    // These checks make sure the text really has its line ends at the boundaries; otherwise the
    // test could pass without meeting them.
    ASSERT_GT(text.size(), 131072u);
    ASSERT_EQ(text.substr(8191, 2), "\r\n");
    ASSERT_EQ(text.substr(16383, 2), "\r\n");
    const std::vector<std::string> expected = ExpectedLines(text);
    // Lines longer than 255 occur too, so even the largest piece needs several reads for some
    // lines; with 1, every line ends on an extra empty read.
    for (uint8_t n : {255, 10, 1}) {
        OpenRead("b.txt", text);
        std::vector<std::string> lines = ReadLines(t, n);
        // Must stop the test when the counts differ, because the loop below indexes `expected` by
        // the lines read.
        ASSERT_EQ(lines.size(), expected.size()) << "pieces of " << int(n);
        for (size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], expected[i]) << "line " << i << ", pieces of " << int(n);
        EXPECT_TRUE(SeekTextEof(t));
        EXPECT_EQ(TakeIoResult(), 0);
        CloseText(t);
    }
    // Byte by byte the whole file comes back, then the mark for the end.
    OpenRead("b.txt", text);
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) bytes += static_cast<char>(ReadTextChar(t));
    // Compared inside EXPECT_TRUE so that a mismatch does not print both texts of over 131072
    // bytes.
    EXPECT_TRUE(bytes == text);
    EXPECT_EQ(ReadTextChar(t), 0x1A);
    EXPECT_TRUE(TextEof(t));
    EXPECT_EQ(TakeIoResult(), 0);
}

TEST_F(TextFiles, MarkFarIntoTheFileEndsTheText) {
    std::string text = BoundaryText();
    // Offset 20000 lies beyond the first 16384 bytes. BoundaryText makes no mark itself, so this
    // is the first one and all after it must stay hidden.
    text.insert(20000, Mark);
    OpenRead("m.txt", text);
    EXPECT_EQ(ReadLines(t, 255), ExpectedLines(text));
    EXPECT_TRUE(SeekTextEof(t));
    EXPECT_EQ(ReadTextChar(t), 0x1A);
    EXPECT_EQ(TakeIoResult(), 0);
}

TEST_F(TextFiles, SeekTextEofSkipsBlanksAcrossBoundaries) {
    std::string blanks;
    // The four characters repeat 5000 times, so each run of blanks is longer than 16384 bytes and
    // one seek has to cross boundaries of the smaller buffer sizes.
    for (int i = 0; i < 20000; ++i) blanks += " \t\r\n"[i % 4];
    OpenRead("s.txt", "a" + blanks + "b" + blanks);
    EXPECT_EQ(RunScript(t, "C T C T L E"), "a|0|b|1|1|1");
    EXPECT_EQ(TakeIoResult(), 0);
}

TEST_F(TextFiles, ReadsDoNothingWhileAResultIsPending) {
    OpenRead("p.txt", "first\r\nsecond\r\n");
    SetIoResult(EarlierFailure);
    // While a result is pending the end tests answer 1, so a loop that waits for the end stops.
    // Nothing is consumed either: the script after TakeIoResult starts at "first".
    EXPECT_EQ(RunScript(t, "R255 S C E T L"), "|-|" + Mark + "|1|1|1");
    EXPECT_EQ(TakeIoResult(), EarlierFailure);
    EXPECT_EQ(RunScript(t, "R255 S R255"), "first|-|second");
}

TEST_F(TextFiles, WritesAreDroppedWhileAResultIsPending) {
    AssignText(t, Name("w.txt"));
    CreateText(t);
    // Already buffered when the result is set, and it must survive; only the writes made while the
    // result is pending are lost.
    Put("kept ");
    SetIoResult(EarlierFailure);
    Put("lost");
    WriteTextItem(t, 42);
    WriteTextChar(t, '!');
    WriteLineEnd(t);
    EXPECT_EQ(TakeIoResult(), EarlierFailure);
    Put("after");
    CloseText(t);
    EXPECT_EQ(TakeIoResult(), 0);
    EXPECT_EQ(Read("w.txt"), "kept after");
}

TEST_F(TextFiles, OpeningAndClosingRunWhileAResultIsPending) {
    Write("o.txt", "line\r\n");
    AssignText(t, Name("o.txt"));
    SetIoResult(EarlierFailure);
    OpenTextRead(t);
    EXPECT_EQ(TakeIoResult(), EarlierFailure);  // the open succeeded and left the code alone
    EXPECT_EQ(RunScript(t, "R255"), "line");
    SetIoResult(EarlierFailure);
    CloseText(t);
    EXPECT_EQ(TakeIoResult(), EarlierFailure);
    CloseText(t);  // it really is closed now
    EXPECT_NE(TakeIoResult(), 0);

    // Closing writes what was buffered before the result came.
    AssignText(t, Name("n.txt"));
    SetIoResult(EarlierFailure);
    CreateText(t);
    EXPECT_TRUE(Exists("n.txt"));
    // Clears the pending result, or the Put below would be dropped and there would be nothing for
    // the close to write.
    TakeIoResult();
    Put("buffered");
    SetIoResult(EarlierFailure);
    CloseText(t);
    EXPECT_EQ(Read("n.txt"), "buffered");
}

TEST_F(TextFiles, EveryOperationOnAClosedFileLeavesAResult) {
    AssignText(t, Name("closed.txt"));
    // The file has a name but was never opened, so each operation must leave a result of its own.
    ExpectEachLeavesAResult({
        {"ReadLineRest", [&] { ReadLineRest(t, 255); }},
        {"SkipLine", [&] { SkipLine(t); }},
        {"ReadTextChar", [&] { ReadTextChar(t); }},
        {"TextEof", [&] { TextEof(t); }},
        {"SeekTextEof", [&] { SeekTextEof(t); }},
        {"SeekLineEnd", [&] { SeekLineEnd(t); }},
        {"WriteTextItem string", [&] { Put("x"); }},
        {"WriteTextItem number", [&] { WriteTextItem(t, 5); }},
        {"WriteTextChar", [&] { WriteTextChar(t, 'x'); }},
        {"WriteLineEnd", [&] { WriteLineEnd(t); }},
        {"CloseText", [&] { CloseText(t); }},
    });
    EXPECT_FALSE(Exists("closed.txt"));
}

TEST_F(TextFiles, ReadingAnOutputFileAndWritingAnInputFileFail) {
    AssignText(t, Name("out.txt"));
    CreateText(t);
    EXPECT_EQ(RunScript(t, "R255"), "");
    EXPECT_NE(TakeIoResult(), 0);
    // TextEof answers true here as well, so a reading loop on an output file ends at once.
    EXPECT_TRUE(TextEof(t));
    EXPECT_NE(TakeIoResult(), 0);
    CloseText(t);

    OpenRead("in.txt", "text");
    Put("more");
    // Taking the result between the two writes matters: left pending, it would make WriteLineEnd
    // do nothing and hide whether that call fails by itself.
    EXPECT_NE(TakeIoResult(), 0);
    WriteLineEnd(t);
    EXPECT_NE(TakeIoResult(), 0);
    CloseText(t);
    EXPECT_EQ(Read("in.txt"), "text");
}

TEST_F(TextFiles, OpeningMissingFilesFails) {
    // CreateText is not in the list, since it makes the missing file.
    for (auto open : {OpenTextRead, AppendText}) {
        AssignText(t, Name("missing.txt"));
        open(t);
        EXPECT_NE(TakeIoResult(), 0);
        EXPECT_FALSE(Exists("missing.txt"));
        // The failed opening left the file closed, so closing it is a failure too.
        CloseText(t);
        EXPECT_NE(TakeIoResult(), 0);
    }
}

TEST_F(TextFiles, WrittenItems) {
    Write("i.txt", "old contents that CreateText removes");
    AssignText(t, Name("i.txt"));
    CreateText(t);
    Put("Имя");
    WriteTextChar(t, ' ');
    // The smallest value is written as a subtraction because 2147483648 does not fit an int; the
    // literal would have a wider type and the list could not settle on one.
    for (int32_t n : {0, 7, -5, 2147483647, -2147483647 - 1}) {
        WriteTextItem(t, n);
        WriteTextChar(t, ',');
    }
    WriteLineEnd(t);
    CloseText(t);
    EXPECT_EQ(TakeIoResult(), 0);
    EXPECT_EQ(Read("i.txt"), "Имя 0,7,-5,2147483647,-2147483648,\r\n");
}

TEST_F(TextFiles, LongOutputComesBackWhole) {
    AssignText(t, Name("long.txt"));
    CreateText(t);
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        // i % 97 varies the line lengths, so line ends fall at many different places in the output
        // blocks.
        std::string line = "line " + std::to_string(i) + std::string(i % 97, '=');
        Put(line);
        WriteLineEnd(t);
        expected += line + "\r\n";
    }
    CloseText(t);
    EXPECT_EQ(TakeIoResult(), 0);
    EXPECT_TRUE(Read("long.txt") == expected);
}

TEST_F(TextFiles, OutputReachesTheDiskInBlocksOf128Bytes) {
    AssignText(t, Name("blocks.txt"));
    CreateText(t);
    // One byte short of a block, so nothing is on disk until "b" completes it. Of the 200 bytes
    // that follow, 128 make the second block (256 in all) and 72 wait for the close (328).
    Put(std::string(127, 'a'));
    EXPECT_EQ(Read("blocks.txt"), "");
    Put("b");
    EXPECT_EQ(Read("blocks.txt"), std::string(127, 'a') + "b");
    Put(std::string(200, 'c'));
    EXPECT_EQ(Read("blocks.txt").size(), 256u);
    CloseText(t);
    EXPECT_EQ(Read("blocks.txt").size(), 328u);
    EXPECT_EQ(TakeIoResult(), 0);
}

TEST_F(TextFiles, ReopeningAnOpenFileClosesItFirst) {
    AssignText(t, Name("r.txt"));
    CreateText(t);
    Put("written");
    WriteLineEnd(t);
    // The reopening has to write out the buffered line first; the 9 bytes are less than a block
    // and would otherwise be missing from what is read.
    OpenTextRead(t);
    EXPECT_EQ(RunScript(t, "R255 S E"), "written|-|1");
    EXPECT_EQ(TakeIoResult(), 0);
}

// The mark is looked for in the last 128 bytes, and the first one there wins. With 72 + 1 + 127 =
// 200 bytes those start at offset 72, right on the mark; with 71 + 1 + 128 the mark sits at 71,
// one byte too early, and stays as ordinary data.
TEST_F(TextFiles, AppendReplacesAMarkInTheLastBlock) {
    struct Case {
        const char* name;
        std::string before;
        std::string after;  // once "NEW" is appended
    } cases[] = {
        {"a file ending with the mark", "abc\r\n" + Mark, "abc\r\nNEW"},
        {"bytes after the mark go too", "abc" + Mark + "junk", "abcNEW"},
        {"a file of only the mark", Mark, "NEW"},
        {"an empty file", "", "NEW"},
        {"no mark", "abc\r\n", "abc\r\nNEW"},
        {"the first mark of a short file", std::string(50, 'a') + Mark + "bb" + Mark, std::string(50, 'a') + "NEW"},
        {"a mark 128 bytes from the end", std::string(72, 'a') + Mark + std::string(127, 'b'), std::string(72, 'a') + "NEW"},
        {"a mark 129 bytes from the end stays", std::string(71, 'a') + Mark + std::string(128, 'b'),
         std::string(71, 'a') + Mark + std::string(128, 'b') + "NEW"},
        {"the first mark of the last block", std::string(200, 'a') + Mark + std::string(89, 'b') + Mark + "cc",
         std::string(200, 'a') + "NEW"},
    };
    for (const Case& c : cases) {
        Write("a.txt", c.before);
        AssignText(t, Name("a.txt"));
        AppendText(t);
        Put("NEW");
        CloseText(t);
        EXPECT_EQ(TakeIoResult(), 0) << c.name;
        EXPECT_EQ(Read("a.txt"), c.after) << c.name;
    }
}

TEST_F(TextFiles, AppendedLinesAreReadable) {
    Write("log.txt", "one\r\n" + Mark);
    AssignText(t, Name("log.txt"));
    AppendText(t);
    Put("two");
    WriteLineEnd(t);
    CloseText(t);
    // Opens by the name assigned before the append, which outlasts the close. Had the mark stayed
    // in the file, the reader would stop after "one".
    OpenTextRead(t);
    EXPECT_EQ(ReadLines(t, 255), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(TakeIoResult(), 0);
}

TEST_F(TextFiles, FailedAppendLeavesTheFileClosedAndUnchanged) {
    const std::string before = "abc\r\n" + Mark;
    uint32_t operations = 0;
    {
        Write("f.txt", before);
        // A first run without a fault learns how many system operations an append takes, so the
        // loop below can fail each in turn. The count is read before CloseText, which keeps the
        // close out of it.
        grimtok_test::FaultOsGuard counting;
        AssignText(t, Name("f.txt"));
        AppendText(t);
        operations = counting.Count();
        CloseText(t);
    }
    ASSERT_EQ(TakeIoResult(), 0);
    ASSERT_GE(operations, 3u);  // open, size, read the tail, cut
    for (uint32_t n = 1; n <= operations; ++n) {
        // Restores the contents before the guard exists, as each round must start from the same
        // file and count only the append's operations.
        Write("f.txt", before);
        grimtok_test::FaultOsGuard fault(n);
        AssignText(t, Name("f.txt"));
        AppendText(t);
        EXPECT_TRUE(fault.Fired());
        EXPECT_NE(TakeIoResult(), 0) << grimtok_test::FaultOsFailedOperation();
        // The failed append left the file closed, so these writes must leave a result and must not
        // reach the disk.
        Put("XYZ");
        WriteLineEnd(t);
        EXPECT_NE(TakeIoResult(), 0) << grimtok_test::FaultOsFailedOperation();
        CloseText(t);
        // Drops the result of closing a closed file, so that the next round starts with none
        // pending.
        TakeIoResult();
        EXPECT_EQ(Read("f.txt"), before) << grimtok_test::FaultOsFailedOperation();
    }
}

TEST_F(TextFiles, AFailedWriteLeavesNoGap) {
    AssignText(t, Name("g.txt"));
    CreateText(t);
    {
        // Made after CreateText, so operation 1 is the write of the first full block and not the
        // creation.
        grimtok_test::FaultOsGuard fault(1);  // the first block write fails
        Put(std::string(200, 'a'));
        EXPECT_TRUE(fault.Fired());
        EXPECT_NE(TakeIoResult(), 0);
        // The failed item is gone as a whole, both the 128 bytes of the block and the 72 after
        // them. The new text must start at offset 0, not at 128 behind a hole.
        Put("bbb");
        CloseText(t);
        EXPECT_EQ(TakeIoResult(), 0);
    }
    EXPECT_EQ(Read("g.txt"), "bbb");
}

// The console gets every line when it ends, in one piece.
std::vector<std::string> consoleWrites;

TEST(ConsoleText, EveryLineEndWritesTheLine) {
    std::vector<std::string> beforeEnd, afterEnd;
    {
        grimtok_test::LayeredOs capture(&NativeOs);
        // The lambda captures nothing, so it records into a variable at namespace scope. Each
        // entry is a copy of the bytes of one call, which shows how the output was split.
        capture.table.ConsoleWrite = [](const void* buffer, uint32_t count) {
            consoleWrites.emplace_back(static_cast<const char*>(buffer), count);
        };
        // Drops a result that an earlier test may have left, since a pending one would suppress
        // the writes below.
        TakeIoResult();
        WriteTextItem(Console, S("Не найден файл "));
        WriteTextItem(Console, S("grimtok.cfg!"));
        beforeEnd = consoleWrites;
        WriteLineEnd(Console);
        // Has no line end, so it stays buffered: it is missing from afterEnd and is written only
        // by CloseText.
        WriteTextItem(Console, S("tail"));
        afterEnd = consoleWrites;
        CloseText(Console);
    }
    EXPECT_TRUE(beforeEnd.empty());
    EXPECT_EQ(afterEnd, (std::vector<std::string>{"Не найден файл grimtok.cfg!\r\n"}));
    EXPECT_EQ(consoleWrites, (std::vector<std::string>{"Не найден файл grimtok.cfg!\r\n", "tail"}));
    EXPECT_EQ(TakeIoResult(), 0);
}

}  // namespace
