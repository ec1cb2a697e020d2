// The area list files of KILLNOW and FOREVER: which lines give names, where
// the names go in the store, and files whose lines end in a line feed alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/compile.h"
#include "config/store.h"
#include "platform/cp866.h"
#include "platform_helpers.h"
#include "shared/run_state.h"
#include "support/harness.h"

namespace {

using platform_test::S;
using platform_test::T;

// kill.cre with its run marker, ever.cre with its five settings records
// and an empty include.cre, in a fresh directory.
class ListFile : public platform_test::PlatformTest {
  protected:
    // Leaves both stores ending just before their first area record, so names that a load appends
    // begin at KillFirstArea and EverFirstArea. A failed ASSERT here keeps the test body from
    // running.
    void SetUp() override {
        PlatformTest::SetUp();
        AssignFile(KillStore, Name("kill.cre"));
        CreateRecords(KillStore, StringRecordSize);
        WriteStringRecord(KillStore, KillStoreMarker, "nor"_cp);
        AssignFile(EverStore, Name("ever.cre"));
        CreateRecords(EverStore, StringRecordSize);
        for (uint32_t n = EverLogFile; n < EverFirstArea; ++n) WriteStringRecord(EverStore, n, "setting"_cp);
        AssignFile(IncludeStore, Name("include.cre"));
        CreateRecords(IncludeStore, NameDaysRecordSize);
        ASSERT_EQ(TakeIoResult(), 0);
    }
    void TearDown() override {
        CloseStoreFiles();
        PlatformTest::TearDown();
    }

    // Writes the list file and loads it.
    void Load(const std::string& file, const std::string& bytes, AreaListKind kind) {
        Write(file, bytes);
        EXPECT_EQ(LoadAreaListFile(Name(file), kind), Outcome::GoOn) << file;
        EXPECT_EQ(TakeIoResult(), 0) << file;
    }

    // The area names of kill.cre or ever.cre.
    std::vector<std::string> Names(AreaListKind kind) {
        RecordFile& f = kind == KillNowList ? KillStore : EverStore;
        // Starting at the first area record leaves out the marker of kill.cre and the settings of
        // ever.cre. The loop runs to the end of the file, so surplus records show up as extra
        // names.
        uint32_t first = kind == KillNowList ? uint32_t{KillFirstArea} : uint32_t{EverFirstArea};
        std::vector<std::string> out;
        for (uint32_t n = first; n < RecordCount(f); ++n) out.push_back(T(ReadStringRecord(f, n)));
        EXPECT_EQ(TakeIoResult(), 0);
        return out;
    }

    // Loads a fresh kill.cre from the bytes and gives its names.
    std::vector<std::string> KillNames(const std::string& bytes) {
        // Cuts kill.cre back to its marker. A load adds to the records already there, so without
        // this the names of the previous call would show up in the result. include.cre is not cut.
        SeekRecord(KillStore, KillFirstArea);
        TruncateRecords(KillStore);
        Load("kill.lst", bytes, KillNowList);
        return Names(KillNowList);
    }
};

std::string Upper(std::string s) {
    // Bytes outside a to z, such as code page 866 Cyrillic, pass unchanged, as the loader is
    // expected to leave them. 32 is the distance from 'A' to 'a'.
    for (char& c : s) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    return s;
}

TEST_F(ListFile, TakesTheFirstWordOfEveryNameLine) {
    using grimtok_test::Cp866;
    // 45 characters more than a name keeps; they must be dropped and not turn up as a second name.
    // Literals such as "\x1A" "b" below are split because the hex escape would take the b as
    // another digit.
    const std::string longName(300, 'n');
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> names;
    } cases[] = {
        {"comments, empty lines and lines of blanks give no name",
         "; killed at once\r\n\r\nru.test\r\n   \t \r\n  ;su.flame\r\nSU.GENERAL\r\n", {"RU.TEST", "SU.GENERAL"}},
        {"the first word only, ASCII letters upper-cased, Cyrillic as written",
         Cp866("ru.flame  since 2001\r\nru.тест\r\n"), {"RU.FLAME", Cp866("RU.тест")}},
        {"leading blanks and tabs are passed over", "   \tspaced.area x\r\n", {"SPACED.AREA"}},
        {"a tab ends a name like a blank", "a.b\tc d\r\nKEEP.ME\t; our area\r\n", {"A.B", "KEEP.ME"}},
        {"a byte-order mark before the first name is passed over", "\xEF\xBB\xBFkeep.me\r\nnext\r\n",
         {"KEEP.ME", "NEXT"}},
        {"a byte-order mark before a comment, blanks or an empty line",
         "\xEF\xBB\xBF; areas\r\nkeep.me\r\n", {"KEEP.ME"}},
        {"a byte-order mark and blanks", "\xEF\xBB\xBF  \tkeep.me x\r\n", {"KEEP.ME"}},
        {"a byte-order mark alone on its line", "\xEF\xBB\xBF\r\nkeep.me\r\n", {"KEEP.ME"}},
        {"a byte-order mark further on is part of a name", "a\r\n\xEF\xBB\xBF" "b\r\n", {"A", "\xEF\xBB\xBF" "B"}},
        {"a semicolon after the first character is part of the name", "area;x\r\n", {"AREA;X"}},
        {"a line feed inside a line ends the name line", "one\ntwo two\r\n\nthree\r\n", {"ONE", "TWO", "THREE"}},
        {"a last line without a line end", "a\r\nb", {"A", "B"}},
        {"the end-of-file mark hides what follows", "a\r\n\x1A" "b\r\n", {"A"}},
        {"an empty file", "", {}},
        {"a name keeps 255 characters", longName + "\r\nnext\r\n", {Upper(longName.substr(0, 255)), "NEXT"}},
    };
    // KillNames starts from an empty list, so the cases do not affect one another, and EXPECT lets
    // the rest run after one fails.
    for (const Case& c : cases) EXPECT_EQ(KillNames(c.bytes), c.names) << c.what;
}

TEST_F(ListFile, NamesFollowTheRecordsAlreadyThereAndEachFileIsRecorded) {
    Load("first.lst", "a.one\r\na.two\r\n", ForeverList);
    Load("second.lst", "b.one\r\n", ForeverList);
    Load("kill.lst", "k.one\r\n", KillNowList);
    EXPECT_EQ(Names(ForeverList), (std::vector<std::string>{"A.ONE", "A.TWO", "B.ONE"}));
    EXPECT_EQ(Names(KillNowList), (std::vector<std::string>{"K.ONE"}));
    EXPECT_EQ(T(ReadStringRecord(KillStore, KillStoreMarker)), "nor");
    EXPECT_EQ(T(ReadStringRecord(EverStore, EverNodeAddress)), "setting");

    // One record per loaded file, in load order and whatever its kind. ASSERT, because the loop
    // below reads records 0 to 2.
    ASSERT_EQ(RecordCount(IncludeStore), 3u);
    const char* files[] = {"first.lst", "second.lst", "kill.lst"};
    for (uint32_t n = 0; n < 3; ++n) {
        TextFile t{};
        AssignText(t, Name(files[n]));
        OpenTextRead(t);
        int32_t time = 0;
        FileModifiedTime(t, time);
        CloseText(t);
        NameDaysRecord r = ReadNameDaysRecord(IncludeStore, n);
        EXPECT_EQ(T(r.name), T(Name(files[n])));
        EXPECT_EQ(RecordValue(r), time) << files[n];
        // Two zeros would be equal too, so this makes sure that a real time was compared.
        EXPECT_NE(time, 0);
    }
    EXPECT_EQ(TakeIoResult(), 0);
}

// The lines of a list file of a few thousand bytes: names of every length
// up to 70 and one past 255, with comments, empty lines, lines of blanks
// and second words between them, so that the reads of 255 characters end
// at every kind of place.
std::vector<std::string> MixedLines() {
    std::vector<std::string> lines;
    for (int i = 0; i < 90; ++i) {
        // The run of x goes through multiples of 7 from 0 to 63: i = 13 gives 91 % 70 = 21, a name
        // of 28 characters. i % 6 = 1 then puts an empty line before it.
        std::string name = "area" + std::to_string(i) + "." + std::string(static_cast<size_t>(i * 7 % 70), 'x');
        switch (i % 6) {
            case 0: lines.push_back(name); break;
            case 1: lines.push_back(""); lines.push_back(name); break;
            case 2: lines.push_back("; comment " + std::to_string(i)); lines.push_back(name + " second word"); break;
            case 3: lines.push_back("   "); lines.push_back("  " + name); break;
            case 4: lines.push_back(""); lines.push_back(""); lines.push_back(name); break;
            default: lines.push_back("\t" + name + "\t"); break;
        }
        // Its first 255 characters make a name, so the list gives 91 names in all.
        if (i == 45) lines.push_back(std::string(300, 'L'));
    }
    return lines;
}

// States the name rules a second time, apart from the loader, for lines without byte-order marks,
// end-of-file marks or inner line feeds.
std::vector<std::string> ExpectedNames(const std::vector<std::string>& lines) {
    std::vector<std::string> names;
    for (const std::string& line : lines) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == ';') continue;
        // With no blank after the name, find_first_of gives npos, and npos - start is still longer
        // than the line, so substr takes the rest.
        std::string name = line.substr(start, line.find_first_of(" \t", start) - start);
        names.push_back(Upper(name.substr(0, 255)));
    }
    return names;
}

TEST_F(ListFile, LineFeedOnlyFileYieldsTheNamesOfItsCrLfTwin) {
    const std::vector<std::string> lines = MixedLines();
    // A first line of every length from 0 to 255 moves the read
    // boundaries across every other line.
    for (size_t shift = 0; shift <= 255; ++shift) {
        std::vector<std::string> shifted = lines;
        // A line of shift characters that gives no name: 0 is an empty line, 3 is ";--". The
        // expected names thus stay the same for each shift and only the positions move.
        shifted.insert(shifted.begin(), shift == 0 ? std::string() : ";" + std::string(shift - 1, '-'));
        std::string crLf, lineFeed;
        for (const std::string& l : shifted) {
            crLf += l + "\r\n";
            lineFeed += l + "\n";
        }
        const std::vector<std::string> expected = ExpectedNames(shifted);
        // CR LF adds a byte per line, so the twins meet the read boundaries at different places;
        // both must give the names worked out from the lines.
        ASSERT_EQ(KillNames(crLf), expected) << "CR LF, first line of " << shift;
        ASSERT_EQ(KillNames(lineFeed), expected) << "line feed, first line of " << shift;
    }
}

}  // namespace
