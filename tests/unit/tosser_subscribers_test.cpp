// The subscriber list of an echo area statement: where it begins after the
// description and options, how abbreviated addresses are completed, the
// records of ten addresses, passive marks and list errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tosser_fixture.h"

using namespace tosser_test;

namespace {

TEST(StripThrough, RemovesThroughTheLastMarkerAndTheRestOfItsWord) {
    struct Case {
        const char* marker;
        const char* text;
        const char* result;
    } cases[] = {
        {"\"", "\"Some long description\" 1 2", "1 2"},
        {"\"", "-d \"desc\"tail  1 2", "1 2"},
        {"\"", "\"desc\"tail", "#"},            // the word runs on into the next piece
        {"\"", "-d \"desc goes on", "!"},       // the description goes on
        {"\"", "no description 1", "no description 1"},
        {"$", "$m 1 2", "1 2"},
        {"$", "-$m 1 -$x 2", "2"},
        {"$", "-$m\t1 2", "1 2"},               // a tab ends the word like a blank
        {"-0", "-0 1 2", "1 2"},
        {"-0", "1 -0", "#"},
        {"-0", "-00 -0 7", "7"},
        {"-\"", "still the description\" 1", "1"},
        {"-\"", "still the description", "!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.marker) + " in " + c.text);
        Str255 text = S(c.text);
        StripThrough(S(c.marker), text);
        EXPECT_EQ(T(text), c.result);
    }
}

// The statement's text in hand, and what is left of its physical line in
// the include file being read (WorkText).
class SubscriberTest : public TosserTest {
  protected:
    void SetUp() override {
        TosserTest::SetUp();
        ::Run.NodeAddress = S("2:5020/1234");
        recorder.areas.push_back({});
    }

    void OpenRestOfLine(const std::string& more) {
        if (WorkText.mode != TextMode::Closed) CloseText(WorkText);
        ClearCarry(::Run.WorkCarry);
        WriteFile("area.inc", more + "\r\nNEXT LINE\r\n");
        AssignText(WorkText, S("area.inc"));
        OpenTextRead(WorkText);
        ASSERT_EQ(TakeIoResult(), 0);
    }

    static StatementSource Source() {
        StatementSource s{};
        s.FileName = S("area.inc");
        s.FileNumber = 2;
        s.Words = Work;
        return s;
    }

    std::string Find(const std::string& text, const std::string& more) {
        OpenRestOfLine(more);
        return T(FindSubscriberList(S(text), Source()));
    }

    // The records the scan gives, or "error" after a list error.
    std::vector<std::string> Scan(const std::string& text, const std::string& more = "") {
        OpenRestOfLine(more);
        recorder.areas.back().records.clear();
        os.console.clear();
        SubscriberScan r{};
        EXPECT_FALSE(Ends(ScanSubscribers(S(text), Source(), S("AREA.ONE"), Sink(), r)));
        std::vector<std::string> got = recorder.areas.back().records;
        if (r.listError) got.push_back("error");
        if (!r.listError) EXPECT_EQ(r.anyAddress, !recorder.areas.back().records.empty()) << text;
        EXPECT_EQ(Console(), r.listError ? "Ошибка анализа описания подписчиков эхи AREA.ONE\r\n" : "") << text;
        return got;
    }

    SubscriberRecordSink Sink() { return {&recorder, &Recorder::Sink}; }
};

TEST_F(SubscriberTest, ListBeginsAfterDescriptionAndOptions) {
    struct Case {
        const char* text;  // in hand
        const char* more;  // the rest of the physical line
        const char* list;
    } cases[] = {
        {"-d \"Talk about anything\" -$m -0 1 2", "", "1 2"},
        {"-$m -lr 5 -0 1 2", "", "1 2"},
        {"  1 2", "", "1 2"},
        {"\"desc\"", "", ""},
        {"", "", ""},
        // Further pieces of a line longer than one read.
        {"", "  1 2", "1 2"},
        {"-d \"Talk about", "anything at all\" 1 2", "1 2"},
        {"-d \"Talk about", "anything", ""},
        {"-$mo", "re 1 2", "1 2"},
        {"-$mo", "re", ""},
        {"-", "0 1 2", "1 2"},
        {"-0", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.more);
        EXPECT_EQ(Find(c.text, c.more), c.list);
    }
}

TEST_F(SubscriberTest, AbbreviatedAddressesAreCompleted) {
    using Records = std::vector<std::string>;
    struct Case {
        const char* list;
        Records records;
    } cases[] = {
        // A bare number: a node of the node's own zone and net.
        {"1 2", {"2:5020/1 2:5020/2 "}},
        // A dot and a number: a point of the same node.
        {".1", {"2:5020/1234.1 "}},
        {"5 .1 .2 7", {"2:5020/5 2:5020/5.1 2:5020/5.2 2:5020/7 "}},
        // Net and node keep the zone; a full address sets everything.
        {"463/1 2", {"2:463/1 2:463/2 "}},
        {"3:1/2.7 5 10/20", {"3:1/2.7 3:1/5 3:10/20 "}},
        // Separators: blank, tab, "-", x and y in either case.
        {"\t1-2x3X4y5Y6\t", {"2:5020/1 2:5020/2 2:5020/3 2:5020/4 2:5020/5 2:5020/6 "}},
        // Passive marks keep an address out.
        {"p1 2 P 3", {"2:5020/2 "}},
        {"1p 2", {"2:5020/2 "}},
        {"p1 P2", {}},
        // Components keep their first five digits.
        {"123456 1234567:7/7", {"2:5020/12345 12345:7/7 "}},
        // Ten addresses to a record.
        {"1 2 3 4 5 6 7 8 9 10 11 12",
         {"2:5020/1 2:5020/2 2:5020/3 2:5020/4 2:5020/5 2:5020/6 2:5020/7 2:5020/8 2:5020/9 2:5020/10 ",
          "2:5020/11 2:5020/12 "}},
        {"1 2 3 4 5 6 7 8 9 10",
         {"2:5020/1 2:5020/2 2:5020/3 2:5020/4 2:5020/5 2:5020/6 2:5020/7 2:5020/8 2:5020/9 2:5020/10 "}},
        {"", {}},
        // Letters other than x, y and p, and doubled separators.
        {"1 2 a", {"error"}},
        {"1 2 ~3", {"error"}},
        {"2:5020:1", {"error"}},
        {"2:5020/1/2", {"error"}},
        {"1.2.3", {"error"}},
        // A part left out with no number from an earlier address.
        {"5020/ 1", {"error"}},
        {"3: 1", {"error"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(Scan(c.list), c.records);
    }
}

TEST_F(SubscriberTest, ListErrorIsAWarningInTheLog) {
    ::Run.ErrorsToLog = true;
    EXPECT_EQ(Scan("1 z"), (std::vector<std::string>{"error"}));
    EXPECT_EQ(grimtok_test::Utf8(node.Read("grimtok.log")),
              "16-12-2026 10:20:30 Ошибка анализа описания подписчиков эхи AREA.ONE\r\n");
    EXPECT_TRUE(node.Exists("days.cre"));
}

TEST_F(SubscriberTest, ListGoesOnInTheNextPieceOfTheLine) {
    // The piece in hand ends inside an address.
    EXPECT_EQ(Scan("1 46", "3/2 3"), (std::vector<std::string>{"2:5020/1 2:463/2 2:463/3 "}));
    // A record left open at a list error is not given out.
    EXPECT_EQ(Scan("1 2", " q"), (std::vector<std::string>{"error"}));
}

TEST_F(SubscriberTest, LineFeedEndsTheListAndTheRestIsCarried) {
    EXPECT_EQ(Scan("1 2\nECHOAREA X y 3", "more"), (std::vector<std::string>{"2:5020/1 2:5020/2 "}));
    EXPECT_EQ(::Run.WorkCarry.pos, 4);
    EXPECT_EQ(T(::Run.WorkCarry.text), "ECHOAREA X y 3");
}

TEST_F(SubscriberTest, RefusedRecordStopsTheScan) {
    recorder.sinkRoom = 1;
    OpenRestOfLine("");
    SubscriberScan r{};
    EXPECT_FALSE(Ends(ScanSubscribers(S("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21"), Source(),
                                      S("AREA"), Sink(), r)));
    EXPECT_TRUE(r.sinkFailed);
    EXPECT_FALSE(r.listError);
    EXPECT_EQ(recorder.areas.back().records.size(), 1u);
}

}  // namespace
