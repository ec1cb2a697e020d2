// The netmail writer: stored messages and packets byte for byte, kludge
// lines, serials, file names and message numbers, failing letter files.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <string>
#include <vector>

#include "config/settings.h"
#include "letters/writer.h"
#include "platform/files.h"
#include "report/events.h"
#include "shared/run_state.h"
#include "support/harness.h"
#include "support/layered_os.h"
#include "support/letters_fixture.h"

namespace fs = std::filesystem;
using grimtok_test::Cp866;
using grimtok_test::ReadFileBytes;
using namespace letters_test;

namespace {

std::string Zeros(size_t n) { return std::string(n, '\0'); }
std::string Padded(const std::string& s, size_t n) { return s + Zeros(n - s.size()); }
std::string Le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

class LetterWriter : public LettersFixture {
  protected:
    // What became of the letter; the run must go on.
    LetterResult Write(const std::string& to, const std::string& subject, const std::string& dest,
                       const std::string& area, LetterKind kind = LetterKind::Request) {
        LetterResult result{};
        EXPECT_EQ(WriteLetter(kind, S(to), S(subject), S(dest), S(area), result), Outcome::GoOn);
        return result;
    }
};

TEST_F(LetterWriter, StoredAreaFixRequestByteForByte) {
    os.SetClock(1999, 3, 5, 7, 4, 9, 37);
    ASSERT_EQ(Write("AreaFix", "secret", "2:111/2.5", "FOO"), LetterResult::Written);

    std::string header = Padded("Grimtok", 36) + Padded("AreaFix", 36) + Padded("secret", 72) +
                         std::string("05 Mar 99  07:04:09\0", 20) +
                         Le16(0) + Le16(2) + Le16(1) + Le16(0) + Le16(111) + Le16(111) +
                         "\x84\x38\x65\x26" +  // 5 March 1999 07:04:08, packed
                         Zeros(4) + Le16(0) + Le16(0x0181) + Le16(0);
    ASSERT_EQ(header.size(), 190u);
    std::string body =
        "\x01INTL 2:111/2 2:111/1\r"
        "\x01TOPT 5\r"
        "\x01MSGID: 2:111/1 8078b482\r"
        "-FOO\r"
        "--- Grimtok/LINUX v.1.01\r * Origin: NETMAIL (2:111/1)";
    EXPECT_EQ(ReadFileBytes(netmail / "2.msg"), header + body + Zeros(1));
    EXPECT_EQ(T(::Run.LetterBaseName), "2");
    EXPECT_TRUE(::Run.LettersMade);
}

TEST_F(LetterWriter, PacketNoticeByteForByte) {
    os.SetClock(2000, 1, 1, 0, 0, 0, 0);
    Settings.MakePkt = true;
    AssignString(::Run.NodeAddress, S("2:111/1.7"));
    ASSERT_EQ(Write("Ivan Petrov", "Echoarea killed.", "2:222/3", "FOO", LetterKind::Notice), LetterResult::Written);

    std::string packetHeader = Le16(1) + Le16(1) + Le16(2000) + Le16(0) + Le16(1) + Le16(0) + Le16(0) +
                               Le16(0) + Le16(0) + Le16(2) + Le16(111) + Le16(111) + Zeros(2) + Zeros(8) +
                               Le16(2) + Le16(2) + Le16(0) + Le16(0x0100) + Zeros(2) + Le16(0x0001) +
                               Le16(2) + Le16(2) + Le16(7) + Le16(7) + Zeros(4);
    ASSERT_EQ(packetHeader.size(), 58u);
    std::string messageHeader = Le16(2) + Le16(1) + Le16(3) + Le16(111) + Le16(222) + Le16(0x0081) +
                                Le16(0) + std::string("01 Jan 00  00:00:00\0", 20);
    ASSERT_EQ(messageHeader.size(), 34u);
    std::string names = std::string("Ivan Petrov\0Grimtok\0Echoarea killed.\0", 37);
    std::string body = "\x01INTL 2:222/3 2:111/1\r"
                       "\x01" "FMPT 7\r"
                       "\x01MSGID: 2:111/1.7 46b0c000\r"
                       "FOO" + Sentence() + "\r"
                       "--- Grimtok/LINUX v.1.01\r * Origin: NETMAIL (2:111/1.7)";
    std::string bytes = ReadFileBytes(netmail / "46b0c000.pkt");
    EXPECT_EQ(bytes, packetHeader + messageHeader + names + body + Zeros(3));
    EXPECT_EQ(bytes.substr(bytes.size() - 3), Zeros(3)) << "end of text and end of packet";
    EXPECT_EQ(T(::Run.LetterBaseName), "46b0c000");
}

TEST_F(LetterWriter, NoticeSentenceHasTwoLatinP) {
    std::string s = Sentence();
    EXPECT_EQ(s.size(), 31u);
    EXPECT_EQ(s[12], 'p');
    EXPECT_EQ(s[27], 'p');
    ASSERT_EQ(Write("SysOp", "Echoarea killed.", "2:111/2", "BAR", LetterKind::Notice), LetterResult::Written);
    EXPECT_EQ(StoredLetters(netmail).at(0).line, "BAR" + s);
}

// The kind the writer is given makes the text line and is told with the
// letter; the subject is only written: a password, empty or not, and the
// notice's subject alike.
TEST_F(LetterWriter, TheKindMakesTheTextLineWhateverTheSubject) {
    const struct Case {
        LetterKind kind;
        const char* subject;
        std::string line;
    } cases[] = {
        {LetterKind::Request, "pw", "-BAR"},
        {LetterKind::Subscribe, "pw", "+BAR"},
        {LetterKind::Subscribe, "", "+BAR"},
        {LetterKind::Notice, "Echoarea killed.", "BAR" + Sentence()},
        {LetterKind::Request, "Echoarea killed.", "-BAR"},
        {LetterKind::Subscribe, "Echoarea killed.", "+BAR"},
        {LetterKind::Notice, "pw", "BAR" + Sentence()},
    };
    struct Heard {
        std::vector<LetterKind> kinds;
        static void Hear(void* context, const RunEvent& e) {
            if (e.kind == RunEventKind::LetterWritten) {
                static_cast<Heard*>(context)->kinds.push_back(static_cast<LetterKind>(e.letter->kind));
            }
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.subject) + " -> " + c.line);
        StartRun();
        fs::remove_all(netmail);
        fs::create_directories(netmail);
        Heard heard;
        ListenToRun(&Heard::Hear, &heard);
        LetterResult result = Write("AreaFix", c.subject, "2:111/2", "BAR", c.kind);
        ListenToRun(nullptr, nullptr);
        ASSERT_EQ(result, LetterResult::Written);
        const Letter l = StoredLetters(netmail).at(0);
        EXPECT_EQ(l.line, c.line);
        EXPECT_EQ(l.subject, c.subject);
        EXPECT_EQ(heard.kinds, std::vector<LetterKind>{c.kind});
    }
}

// A subscribe request is an AreaFix request with "+" in place of "-", in
// both forms: the same bytes at the same moment but for that one.
TEST_F(LetterWriter, SubscribeRequestByteForByteInBothForms) {
    const std::string body = "\x01INTL 2:111/2 2:111/1\r"
                             "\x01TOPT 5\r"
                             "\x01MSGID: 2:111/1 8078b482\r"
                             "+FOO\r"
                             "--- Grimtok/LINUX v.1.01\r * Origin: NETMAIL (2:111/1)";
    for (bool packet : {false, true}) {
        SCOPED_TRACE(packet ? "packet" : "stored message");
        Settings.MakePkt = packet;
        std::string bytes[2];
        for (LetterKind kind : {LetterKind::Request, LetterKind::Subscribe}) {
            StartRun();
            fs::remove_all(netmail);
            fs::create_directories(netmail);
            os.SetClock(1999, 3, 5, 7, 4, 9, 37);
            ASSERT_EQ(Write("AreaFix", "secret", "2:111/2.5", "FOO", kind), LetterResult::Written);
            bytes[kind == LetterKind::Subscribe] = ReadFileBytes(netmail / (packet ? "8078b482.pkt" : "2.msg"));
        }
        const std::string& request = bytes[0];
        const std::string& subscribe = bytes[1];
        const size_t line = subscribe.find("\r+FOO\r");
        ASSERT_NE(line, std::string::npos);
        EXPECT_EQ(subscribe.substr(0, line + 1) + "-" + subscribe.substr(line + 2), request);
        const Letter l = packet ? ParsePacket(subscribe) : ParseStoredMessage(subscribe);
        EXPECT_EQ(l.to, "AreaFix");
        EXPECT_EQ(l.subject, "secret");
        EXPECT_EQ(l.body, body);
    }
}

TEST_F(LetterWriter, KludgeLinesAndHeaderAddresses) {
    struct Case {
        const char* own;
        const char* dest;
        const char* kludges;  // INTL, TOPT and FMPT
        uint16_t origNet, origNode, destNet, destNode;
    } cases[] = {
        {"2:111/1", "2:111/2", "\x01INTL 2:111/2 2:111/1\r", 111, 1, 111, 2},
        {"2:111/1", "2:111/2.0", "\x01INTL 2:111/2 2:111/1\r", 111, 1, 111, 2},
        {"2:111/1.0", "2:111/2.5", "\x01INTL 2:111/2 2:111/1\r\x01TOPT 5\r", 111, 1, 111, 2},
        {"2:111/1.3", "3:50/7.12", "\x01INTL 3:50/7 2:111/1\r\x01TOPT 12\r\x01" "FMPT 3\r", 111, 1, 50, 7},
        {"1:5020/9999.1", "2:5020/77", "\x01INTL 2:5020/77 1:5020/9999\r\x01" "FMPT 1\r", 5020, 9999, 5020, 77},
    };
    for (const Case& c : cases) {
        StartRun();
        fs::remove_all(netmail);
        fs::create_directories(netmail);
        AssignString(::Run.NodeAddress, S(c.own));
        ASSERT_EQ(Write("AreaFix", "pw", c.dest, "FOO"), LetterResult::Written) << c.own << " " << c.dest;
        Letter l = StoredLetters(netmail).at(0);
        std::string msgid = "\x01MSGID: " + std::string(c.own) + " ";
        EXPECT_EQ(l.body.substr(0, l.body.find(msgid)), c.kludges) << c.own << " " << c.dest;
        EXPECT_NE(l.body.find(msgid), std::string::npos);
        EXPECT_EQ(l.origNet, c.origNet);
        EXPECT_EQ(l.origNode, c.origNode);
        EXPECT_EQ(l.destNet, c.destNet);
        EXPECT_EQ(l.destNode, c.destNode);
        EXPECT_EQ(l.body.substr(l.body.size() - std::string(c.own).size() - 2), "(" + std::string(c.own) + ")");
    }
}

TEST_F(LetterWriter, LongNamesFillTheirFieldsWithoutClosingZero) {
    std::string to36(36, 'T'), subject72(72, 'S');
    ASSERT_EQ(Write(to36 + "XYZ", subject72 + "XYZ", "2:111/2", "FOO"), LetterResult::Written);
    std::string b = ReadFileBytes(netmail / "2.msg");
    EXPECT_EQ(b.substr(36, 36), to36);
    EXPECT_EQ(b.substr(72, 72), subject72);
    EXPECT_EQ(b.substr(144, 3), "16 ") << "the date follows the full subject directly";
}

TEST_F(LetterWriter, SerialFromClockReading) {
    struct Case {
        int year, month, day, hour, minute, second, hundredths;
        int32_t lastHigh, lastLow;  // the serial state before
        const char* serial;
        int32_t high, low;  // the state after
    } cases[] = {
        // High 0: X = T * 128.
        {2000, 1, 1, 0, 0, 0, 0, 0, 0, "46b0c000", 0, 0x46b0c000},
        // X negative: High 2147483647.
        {1999, 3, 5, 7, 4, 9, 37, 0, 0, "8078b482", 2147483647, 0x0078b483},
        // A candidate behind the last (the clock went back): one past the
        // last, without waiting.
        {2000, 1, 1, 0, 0, 0, 0, 0, 0x7ffffff0, "7ffffff1", 0, 0x7ffffff1},
        // One past the last is negative: the state starts over high.
        {2000, 1, 1, 0, 0, 0, 0, 0, 0x7fffffff, "ffffffff", 2147483647, 1},
    };
    for (const Case& c : cases) {
        os.SetClock(c.year, c.month, c.day, c.hour, c.minute, c.second, c.hundredths);
        ::Run.LastSerialHigh = c.lastHigh;
        ::Run.LastSerialLow = c.lastLow;
        EXPECT_EQ(T(MakeMessageSerial()), c.serial);
        EXPECT_EQ(T(::Run.LetterBaseName), c.serial);
        EXPECT_EQ(::Run.LastSerialHigh, c.high) << c.serial;
        EXPECT_EQ(::Run.LastSerialLow, c.low) << c.serial;
    }
}

TEST_F(LetterWriter, SerialsRiseWithoutLongWaitsAcrossAMidnightTheFormulaPutsBack) {
    // The serial formula counts 30 days a month and a shift, so the last
    // seconds of these months' last days come out later than the first
    // seconds of the next month.  A run across such a midnight does not
    // wait for the clock to catch up, and its serials still rise.
    struct Case {
        int year, month, day;
    } cases[] = {{2027, 1, 31}, {2027, 3, 31}, {2027, 8, 31}, {2028, 10, 31}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
        StartRun();
        os.SetClock(c.year, c.month, c.day, 23, 59, 59, 95);
        std::string previous = T(MakeMessageSerial());
        for (int letter = 0; letter < 3; ++letter) {
            uint64_t slept = os.sleptMilliseconds;
            std::string next = T(MakeMessageSerial());
            EXPECT_GT(next, previous) << "letter " << letter;
            EXPECT_LE(os.sleptMilliseconds - slept, 100u) << "letter " << letter;
            previous = next;
        }
    }
}

uint64_t stillSlept = 0;

TEST_F(LetterWriter, AClockThatStandsStillIsWaitedForASecondAtMost) {
    grimtok_test::LayeredOs still;
    still.table.LocalTime = [](OsDateTime* now) { *now = {2026, 12, 16, 3, 10, 20, 30, 0}; };
    still.table.Sleep = [](uint32_t ms) { stillSlept += ms; };
    stillSlept = 0;
    const std::string first = T(MakeMessageSerial());
    const std::string second = T(MakeMessageSerial());
    EXPECT_GT(second, first);
    EXPECT_GE(stillSlept, SerialWaitLimit);
    EXPECT_LE(stillSlept, SerialWaitLimit + 100);
}

TEST_F(LetterWriter, ClockSecondsFollowTheStatedDayCount) {
    struct Case {
        int year, month, day, hour, minute, second, hundredths;
        int64_t seconds;
    } cases[] = {
        {2000, 1, 1, 0, 0, 0, 0, 915235200},
        {1999, 3, 5, 7, 4, 9, 37, 889254249},
        {2026, 12, 16, 10, 20, 30, 99, 1766053230},
    };
    for (const Case& c : cases) {
        os.SetClock(c.year, c.month, c.day, c.hour, c.minute, c.second, c.hundredths);
        int32_t hundredths = -1;
        EXPECT_EQ(ClockSeconds(hundredths), c.seconds);
        EXPECT_EQ(hundredths, c.hundredths);
    }
}

TEST_F(LetterWriter, SerialsRiseWithinTheSameTenthBySleeping) {
    os.SetClock(2026, 12, 16, 10, 20, 30, 37);
    std::string previous = T(MakeMessageSerial());
    for (int i = 0; i < 12; ++i) {
        int readings = os.clockReadings;
        uint64_t slept = os.sleptMilliseconds;
        std::string next = T(MakeMessageSerial());
        EXPECT_GT(next, previous) << "letter " << i;
        // Waited by sleeping to the next tenth, not by reading the clock
        // over and over.  Past the middle of 2023 a candidate's lowest bit
        // is always set, so the tenths 4 and 5 give the same candidate and
        // the wait may take two tenths.
        EXPECT_LE(os.clockReadings - readings, 5);
        EXPECT_GT(os.sleptMilliseconds - slept, 0u);
        EXPECT_LE(os.sleptMilliseconds - slept, 200u);
        previous = next;
    }
}

TEST_F(LetterWriter, FileNamesWithOrWithoutClosingBackslash) {
    for (bool packet : {false, true}) {
        Settings.MakePkt = packet;
        AssignString(Settings.WherePut, S(netmail.string()));
        ASSERT_EQ(Write("AreaFix", "pw", "2:111/2", "FOO"), LetterResult::Written);
        std::string first = T(::Run.LetterBaseName);
        AssignString(Settings.WherePut, S(netmail.string() + "\\"));
        ASSERT_EQ(Write("AreaFix", "pw", "2:111/2", "FOO"), LetterResult::Written);
        std::string second = T(::Run.LetterBaseName);
        std::string ext = packet ? ".pkt" : ".msg";
        EXPECT_TRUE(fs::exists(netmail / (first + ext)));
        EXPECT_TRUE(fs::exists(netmail / (second + ext)));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(netmail), fs::directory_iterator()), 4);
}

// A letter directory on the network (\\server\share\...): the letters
// are made under names that keep the two backslashes it opens with, as the
// test of WHEREPUT's directory is (here the host's //tmp/... stands for
// one, so the files land where they would without them: the names tell).
TEST_F(LetterWriter, ANetworkDirectoryKeepsItsTwoBackslashes) {
    static std::vector<std::string> created;
    static const OsBackend* below = nullptr;
    created.clear();
    grimtok_test::LayeredOs naming;
    below = naming.below;
    naming.table.Open = [](const Str255& name, OsOpenMode mode, OsLinkRule links, OsHandle* h) -> OsResult {
        if (mode != OsOpenMode::ReadOnly && mode != OsOpenMode::ReadWrite) created.push_back(T(name));
        return below->Open(name, mode, links, h);
    };
    std::string network = "\\" + netmail.string();
    std::replace(network.begin(), network.end(), '/', '\\');
    AssignString(Settings.WherePut, S(network));
    for (bool packet : {false, true}) {
        Settings.MakePkt = packet;
        ASSERT_EQ(Write("AreaFix", "pw", "2:111/2", "FOO"), LetterResult::Written);
    }
    ASSERT_EQ(created.size(), 2u);
    for (const std::string& name : created) EXPECT_EQ(name.rfind(network + "\\", 0), 0u) << name;
}

// 1.msg as a tosser that scans the directory keeps it: its header with the
// mark, the number it has scanned up to, in the reply field.
std::string MarkedFirstMessage(unsigned mark) { return Zeros(184) + Le16(mark) + Zeros(4); }

// Such a tosser exports only the messages above its mark: a stored message
// takes the number after the highest in the directory and after the mark,
// so that no letter falls in a gap below them (messages the sysop purged).
// 1.msg itself is never written, and no number is used twice in a run.
TEST_F(LetterWriter, NumbersComeAfterTheHighestMessageAndTheTossersMark) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // name and bytes
        std::vector<std::string> directories;
        const char* first;
        const char* second;  // after the first letter was removed again
    } cases[] = {
        {"an empty directory", {}, {}, "2.msg", "3.msg"},
        {"1.msg without a mark", {{"1.msg", ""}}, {}, "2.msg", "3.msg"},
        {"messages from 2", {{"2.msg", ""}, {"3.msg", ""}}, {}, "4.msg", "5.msg"},
        {"a gap below the highest", {{"3.msg", ""}}, {}, "4.msg", "5.msg"},
        {"any entry, whatever the case of its name", {{"2.msg", ""}, {"3.MSG", ""}}, {"4.msg"}, "5.msg", "6.msg"},
        {"leading zeros", {{"0012.msg", ""}}, {}, "13.msg", "14.msg"},
        {"names of other files",
         {{"7.msg.bak", ""}, {"x8.msg", ""}, {"9.txt", ""}, {".msg", ""}, {"1O.msg", ""}},
         {},
         "2.msg",
         "3.msg"},
        // Past the last number: the lowest free number above the mark.
        {"a message numbered past the last", {{"99999999999.msg", ""}, {"2.msg", ""}}, {}, "3.msg", "4.msg"},
        {"the mark, the messages up to it purged", {{"1.msg", MarkedFirstMessage(5)}}, {}, "6.msg", "7.msg"},
        {"the mark below the highest", {{"1.msg", MarkedFirstMessage(5)}, {"9.msg", ""}}, {}, "10.msg", "11.msg"},
        {"the mark above the highest", {{"1.msg", MarkedFirstMessage(40)}, {"9.msg", ""}}, {}, "41.msg", "42.msg"},
        {"1.msg ending with the mark", {{"1.msg", MarkedFirstMessage(5).substr(0, 186)}}, {}, "6.msg", "7.msg"},
        {"1.msg too short for the mark", {{"1.msg", MarkedFirstMessage(5).substr(0, 185)}}, {}, "2.msg", "3.msg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartRun();
        fs::remove_all(netmail);
        fs::create_directories(netmail);
        for (const auto& [name, bytes] : c.files) grimtok_test::WriteFileBytes(netmail / name, bytes);
        for (const std::string& d : c.directories) fs::create_directory(netmail / d);
        ASSERT_EQ(Write("AreaFix", "pw", "2:111/2", "FOO"), LetterResult::Written);
        EXPECT_GT(fs::file_size(netmail / c.first), 190u) << c.first;
        fs::remove(netmail / c.first);
        ASSERT_EQ(Write("AreaFix", "pw", "2:111/2", "FOO"), LetterResult::Written);
        EXPECT_GT(fs::file_size(netmail / c.second), 190u) << c.second;
        for (const auto& [name, bytes] : c.files) EXPECT_EQ(ReadFileBytes(netmail / name), bytes) << name;
        if (c.files.empty() || c.files[0].first != "1.msg") EXPECT_FALSE(fs::exists(netmail / "1.msg"));
    }
}

// The directory is listed by the run's first stored message; the later
// ones go on from the number last used and pass over a name that another
// program has taken meanwhile.  Packets need no listing.
int listings = 0;
OsResult CountedListing(const Str255& name, bool (*visit)(void*, const Str255&), void* context) {
    ++listings;
    return NativeOs.ListDirectory(name, visit, context);
}

TEST_F(LetterWriter, TheDirectoryIsListedOnceARun) {
    grimtok_test::LayeredOs counting;
    counting.table.ListDirectory = CountedListing;
    listings = 0;
    grimtok_test::WriteFileBytes(netmail / "7.msg", "");
    ASSERT_EQ(Write("AreaFix", "pw", "2:111/2", "FOO"), LetterResult::Written);
    grimtok_test::WriteFileBytes(netmail / "9.msg", "theirs");
    for (int i = 0; i < 2; ++i) ASSERT_EQ(Write("AreaFix", "pw", "2:111/2", "FOO"), LetterResult::Written);
    EXPECT_EQ(listings, 1);
    for (const char* name : {"8.msg", "10.msg", "11.msg"}) EXPECT_GT(fs::file_size(netmail / name), 190u) << name;
    EXPECT_EQ(ReadFileBytes(netmail / "9.msg"), "theirs");

    Settings.MakePkt = true;
    StartRun();
    ASSERT_EQ(Write("AreaFix", "pw", "2:111/2", "FOO"), LetterResult::Written);
    Settings.MakePkt = false;
    ASSERT_EQ(Write("AreaFix", "pw", "2:111/2", "FOO"), LetterResult::Written);
    EXPECT_EQ(listings, 2);
    EXPECT_GT(fs::file_size(netmail / "12.msg"), 190u);
}

OsResult FailedListing(const Str255&, bool (*)(void*, const Str255&), void*) { return OsFailure(5); }

// Without its listing, the directory is numbered from the lowest free
// number above the mark: no letter falls below it, and nothing fails.
TEST_F(LetterWriter, ADirectoryThatCannotBeListedIsNumberedFromTheMark) {
    grimtok_test::LayeredOs failing;
    failing.table.ListDirectory = FailedListing;
    for (unsigned mark : {0u, 5u}) {
        SCOPED_TRACE(mark);
        StartRun();
        fs::remove_all(netmail);
        fs::create_directories(netmail);
        grimtok_test::WriteFileBytes(netmail / "1.msg", MarkedFirstMessage(mark));
        grimtok_test::WriteFileBytes(netmail / "3.msg", "");
        grimtok_test::WriteFileBytes(netmail / "7.msg", "");
        for (int i = 0; i < 2; ++i) ASSERT_EQ(Write("AreaFix", "pw", "2:111/2", "FOO"), LetterResult::Written);
        for (const char* name : mark == 0 ? std::vector<const char*>{"2.msg", "4.msg"}
                                          : std::vector<const char*>{"6.msg", "8.msg"}) {
            EXPECT_GT(fs::file_size(netmail / name), 190u) << name;
        }
        EXPECT_EQ(TakeIoResult(), 0);
    }
}

// Past the last number, 32764, numbering goes back once to the lowest free
// number above the mark; when none is left, the letter is not written and
// error 34 warns, every time.
TEST_F(LetterWriter, PastTheLastNumberTheLowestFreeAboveTheMark) {
    grimtok_test::WriteFileBytes(netmail / "1.msg", MarkedFirstMessage(10));
    for (const char* name : {"3.msg", "11.msg", "12.msg", "14.msg", "32764.msg"}) {
        grimtok_test::WriteFileBytes(netmail / name, "");
    }
    for (const char* name : {"13.msg", "15.msg", "16.msg"}) {
        ASSERT_EQ(Write("AreaFix", "pw", "2:111/2", "FOO"), LetterResult::Written);
        EXPECT_GT(fs::file_size(netmail / name), 190u) << name;
    }
    EXPECT_FALSE(fs::exists(netmail / "2.msg"));
}

TEST_F(LetterWriter, NumbersRunOutAt32765WithWarningEveryTime) {
    grimtok_test::WriteFileBytes(netmail / "1.msg", MarkedFirstMessage(32763));
    ASSERT_EQ(Write("AreaFix", "pw", "2:111/2", "FOO"), LetterResult::Written);
    EXPECT_TRUE(fs::exists(netmail / "32764.msg"));
    EXPECT_FALSE(::Run.TooManyLetters);
    std::string warning = Cp866(
        "Уже создано слишком много писем, дальнейшее их создание будет только после их отправки!\r\n");
    for (int attempt = 1; attempt <= 2; ++attempt) {
        ::Run.LettersMade = false;
        EXPECT_EQ(Write("AreaFix", "pw", "2:111/2", "FOO"), LetterResult::NoNumber);
        EXPECT_TRUE(::Run.TooManyLetters);
        EXPECT_FALSE(::Run.LettersMade);
    }
    std::string twice = warning + warning;
    EXPECT_EQ(grimtok_test::Utf8(os.console), grimtok_test::Utf8(twice));
    EXPECT_EQ(std::distance(fs::directory_iterator(netmail), fs::directory_iterator()), 2);
    // Packets need no number.
    Settings.MakePkt = true;
    EXPECT_EQ(Write("AreaFix", "pw", "2:111/2", "FOO"), LetterResult::Written);
}

TEST_F(LetterWriter, FailingLetterFileIsErasedAndNotCountedAsMade) {
    // The letter is written whole under grimtok.tmp and then given its name:
    // whichever step fails, nothing of it is left.
    struct Case {
        bool packet;
        std::string LettersOs::*step;
        const char* tail;
    } cases[] = {
        {false, &LettersOs::failCreate, "grimtok.tmp"}, {false, &LettersOs::failWrite, "grimtok.tmp"},
        {false, &LettersOs::failClose, "grimtok.tmp"},  {false, &LettersOs::failRename, "\\2.msg"},
        {true, &LettersOs::failCreate, "grimtok.tmp"},  {true, &LettersOs::failWrite, "grimtok.tmp"},
        {true, &LettersOs::failClose, "grimtok.tmp"},   {true, &LettersOs::failRename, ".pkt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.packet ? "packet, " : "stored message, ") + c.tail);
        StartRun();
        fs::remove_all(netmail);
        fs::create_directories(netmail);
        Settings.MakePkt = c.packet;
        os.failCreate = os.failWrite = os.failClose = os.failRename = "";
        os.*c.step = c.tail;
        EXPECT_EQ(Write("AreaFix", "pw", "2:111/2", "FOO"), LetterResult::DiskFailed);
        EXPECT_TRUE(fs::is_empty(netmail)) << "nothing of the letter is left";
        EXPECT_FALSE(::Run.LettersMade);
        EXPECT_EQ(PendingIoResult, 0);
        if (!c.packet) {
            // The number is not given out again in the run.
            os.failCreate = os.failWrite = os.failClose = os.failRename = "";
            EXPECT_EQ(Write("AreaFix", "pw", "2:111/2", "FOO"), LetterResult::Written);
            EXPECT_TRUE(fs::exists(netmail / "3.msg"));
        }
    }
}

TEST_F(LetterWriter, NoFileIsWrittenOver) {
    // A name taken before the letter comes (a packet of an earlier run with
    // the same serial: the clock was set back, or two runs came within the
    // same tenth of a second), or taken by another program while the letter
    // is being written: the letter takes the next name, the file stays.
    os.SetClock(2026, 12, 16, 10, 20, 30, 0);
    Settings.MakePkt = true;
    ASSERT_EQ(Write("AreaFix", "pw", "2:111/2", "FOO"), LetterResult::Written);
    const std::string earlier = T(::Run.LetterBaseName);
    const std::string earlierBytes = ReadFileBytes(netmail / (earlier + ".pkt"));

    struct Case {
        bool packet;
        const char* takenMeanwhile;  // "" : none
    } cases[] = {{true, ""}, {true, ".pkt"}, {false, "\\2.msg"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.packet ? "packet" : "stored message") + ", taken meanwhile: " + c.takenMeanwhile);
        StartRun();  // the same clock again: the first serial is the earlier run's
        os.SetClock(2026, 12, 16, 10, 20, 30, 0);
        Settings.MakePkt = c.packet;
        os.takeBeforeRename = c.takenMeanwhile;
        ASSERT_EQ(Write("AreaFix", "pw", "2:111/3", "BAR"), LetterResult::Written);
        os.takeBeforeRename = "";
        const std::string name = T(::Run.LetterBaseName) + (c.packet ? ".pkt" : ".msg");
        const std::string bytes = ReadFileBytes(netmail / name);
        EXPECT_EQ((c.packet ? ParsePacket(bytes) : ParseStoredMessage(bytes)).dest, "2:111/3") << name;
        EXPECT_EQ(ReadFileBytes(netmail / (earlier + ".pkt")), earlierBytes) << "the earlier packet is whole";
        if (c.packet) EXPECT_GT(T(::Run.LetterBaseName), earlier);
        if (!c.packet) {
            EXPECT_EQ(name, "3.msg");
            EXPECT_EQ(ReadFileBytes(netmail / "2.msg"), "theirs");
        }
        if (*c.takenMeanwhile != '\0' && c.packet) {
            size_t theirs = 0;
            for (const auto& e : fs::directory_iterator(netmail)) theirs += ReadFileBytes(e.path()) == "theirs";
            EXPECT_EQ(theirs, 1u) << "the other program's packet stays";
        }
    }
}

TEST_F(LetterWriter, PendingDiskErrorOnEntryEndsTheRun) {
    SetIoResult({IoSystemFailure, 5});
    LetterResult result{};
    EXPECT_EQ(WriteLetter(LetterKind::Request, S("AreaFix"), S("pw"), S("2:111/2"), S("FOO"), result), Outcome::EndRun);
    EXPECT_NE(os.console.find(Cp866("Ошибка работы с диком!")), std::string::npos);
    EXPECT_TRUE(fs::is_empty(netmail));
}

}  // namespace
