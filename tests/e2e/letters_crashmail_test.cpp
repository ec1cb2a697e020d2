// Letters read by a real tosser of the node: crashmail takes in the
// packets and imports their netmail into a *.msg area, and it scans stored
// messages and exports each one to its destination's outbound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "config/settings.h"
#include "letters/writer.h"
#include "shared/run_state.h"
#include "support/harness.h"
#include "support/letters_fixture.h"

namespace fs = std::filesystem;
using grimtok_test::Cp866;
using grimtok_test::ReadFileBytes;
using namespace letters_test;

namespace {

const char* const Crashmail = "/usr/bin/crashmail";

struct Sent {
    std::string own;  // the node's address for this letter
    std::string to, subject, dest, area;
    LetterKind kind = LetterKind::Request;
};

std::string LineOf(const Sent& s) { return TextLine(s.kind, s.area); }

// The outbound file of a destination in the 5D BinkleyTerm layout that
// crashmail writes, for the node's zone 2.
fs::path OutboundFile(const fs::path& outbound, const std::string& address) {
    unsigned zone = 0, net = 0, node = 0, point = 0;
    std::sscanf(address.c_str(), "%u:%u/%u.%u", &zone, &net, &node, &point);
    char name[64];
    fs::path dir = outbound;
    if (zone != 2) {
        std::snprintf(name, sizeof name, "out.%03x", zone);
        dir = outbound.parent_path() / name;
    }
    std::snprintf(name, sizeof name, "%04x%04x", net, node);
    if (point == 0) return dir / (std::string(name) + ".out");
    char pointName[32];
    std::snprintf(pointName, sizeof pointName, "%08x.out", point);
    return dir / (std::string(name) + ".pnt") / pointName;
}

class CrashmailPeer : public LettersFixture {
  protected:
    void SetUp() override {
        if (!fs::exists(Crashmail)) GTEST_SKIP() << "crashmail is not installed";
        for (const char* d : {"in", "out", "tmp", "cmnet", "bad", "pkt"}) fs::create_directories(dir / d);
    }

    // A node 2:111/1 with a netmail area of *.msg files; extra lines (a
    // switch or a route) follow the node's address.
    void WritePrefs(const std::string& extra) {
        std::string d = dir.string();
        std::string prefs = "SYSOP \"Test Sysop\"\n"
                            "LOGFILE \"" + d + "/crashmail.log\"\n"
                            "LOGLEVEL 6\n"
                            "DUPEFILE \"" + d + "/dupes\" 200\n"
                            "DUPEMODE IGNORE\n"
                            "DEFAULTZONE 2\n"
                            "INBOUND \"" + d + "/in\"\n"
                            "OUTBOUND \"" + d + "/out\"\n"
                            "TEMPDIR \"" + d + "/tmp\"\n"
                            "CREATEPKTDIR \"" + d + "/tmp\"\n"
                            "PACKETDIR \"" + d + "/out\"\n"
                            "STATSFILE \"" + d + "/stats\"\n"
                            "AKA 2:111/1\n" +
                            extra +
                            "NETMAIL \"NETMAIL\" 2:111/1 MSG \"" + d + "/cmnet\"\n"
                            "AREA \"BAD\" 2:111/1 MSG \"" + d + "/bad\"\n";
        grimtok_test::WriteFileBytes(dir / "crashmail.prefs", prefs);
    }

    int RunCrashmail(const std::string& arguments) {
        std::string command = "cd '" + dir.string() + "' && " + Crashmail + " SETTINGS '" +
                              (dir / "crashmail.prefs").string() + "' " + arguments + " > '" +
                              (dir / "crashmail.out").string() + "' 2>&1";
        return std::system(command.c_str());
    }

    std::string CrashmailLog() { return ReadFileBytes(dir / "crashmail.log"); }

    void WriteAll(const std::vector<Sent>& letters) {
        for (const Sent& s : letters) {
            AssignString(::Run.NodeAddress, S(s.own));
            LetterResult result{};
            ASSERT_EQ(WriteLetter(s.kind, S(s.to), S(s.subject), S(s.dest), S(s.area), result), Outcome::GoOn)
                << s.dest;
            ASSERT_EQ(result, LetterResult::Written) << s.dest;
        }
    }

    static void ExpectSame(const Letter& got, const Sent& want) {
        SCOPED_TRACE(want.to + " at " + want.dest + ": " + want.area);
        EXPECT_EQ(got.from, "Grimtok");
        EXPECT_EQ(got.to, want.to);
        EXPECT_EQ(got.subject, want.subject);
        EXPECT_EQ(got.dest, want.dest);
        EXPECT_EQ(got.orig, want.own);
        EXPECT_EQ(got.line, LineOf(want));
        unsigned zone, net, node;
        std::sscanf(want.dest.c_str(), "%u:%u/%u", &zone, &net, &node);
        EXPECT_EQ(got.destNet, net);
        EXPECT_EQ(got.destNode, node);
        EXPECT_NE(got.body.find("\x01MSGID: " + want.own + " "), std::string::npos);
        EXPECT_NE(got.body.find("--- Grimtok/LINUX v.1.01\r * Origin: NETMAIL (" + want.own + ")"),
                  std::string::npos);
    }
};

// Of each kind: an AreaFix request "-AREA" that unsubscribes, a notice, an
// AreaFix request "+AREA" that subscribes again (with a link's password,
// and with the empty one of a link that has none).
const std::vector<Sent> Letters = {
    {"2:111/1", "AreaFix", "secret", "2:111/2.5", "FOO"},
    {"2:111/1", "Ivan Petrov", "Echoarea killed.", "2:111/2.5", "FOO", LetterKind::Notice},
    {"2:111/1", "AreaFix", "pw", "3:50/7", "BAR"},
    {"2:111/1.7", "SysOp", "Echoarea killed.", "2:222/3", "BAZ", LetterKind::Notice},
    {"2:111/1", "AreaFix", "secret", "2:111/2.5", "QUX", LetterKind::Subscribe},
    {"2:111/1.7", "AreaFix", "", "2:222/3", "BAZ", LetterKind::Subscribe},
};

// A letter of the destination's outbound is the one sent when it has its
// addressee, subject and text line.
bool IsSent(const Letter& l, const Sent& s) { return l.to == s.to && l.subject == s.subject && l.line == LineOf(s); }

TEST_F(CrashmailPeer, TossesPacketsIntoItsNetmailArea) {
    WritePrefs("NOROUTE\n");  // import every netmail, as a node does for its own
    Settings.MakePkt = true;
    UseNetmail(dir / "pkt");
    WriteAll(Letters);
    ASSERT_EQ(PacketLetters(dir / "pkt").size(), Letters.size());

    ASSERT_EQ(RunCrashmail("TOSSDIR '" + (dir / "pkt").string() + "'"), 0) << ReadFileBytes(dir / "crashmail.out");
    EXPECT_TRUE(fs::is_empty(dir / "pkt")) << "every packet was taken in";
    EXPECT_TRUE(fs::is_empty(dir / "bad")) << CrashmailLog();
    std::vector<Letter> imported = StoredLetters(dir / "cmnet");
    ASSERT_EQ(imported.size(), Letters.size()) << CrashmailLog();
    // Packets are tossed in the order of their names, the serials.
    for (size_t i = 0; i < Letters.size(); ++i) ExpectSame(imported[i], Letters[i]);
}

TEST_F(CrashmailPeer, ExportsEachStoredMessageOfAnEmptyDirectoryToItsDestination) {
    // crashmail never exports the first message of a *.msg area, 1.msg: it
    // keeps its high-water mark there.  The letters start at 2.msg, so an
    // empty directory loses none.
    WritePrefs("ROUTE \"*:*/*.*\" \"*:*/*.*\" 2:111/1\n");  // every netmail straight to its destination
    UseNetmail(dir / "cmnet");
    WriteAll(Letters);

    ASSERT_EQ(RunCrashmail("SCAN"), 0) << ReadFileBytes(dir / "crashmail.out");
    std::map<fs::path, std::vector<Letter>> outbound;
    for (const Sent& s : Letters) {
        fs::path file = OutboundFile(dir / "out", s.dest);
        ASSERT_TRUE(fs::exists(file)) << file << "\n" << CrashmailLog();
        if (outbound.count(file) == 0) outbound[file] = ParsePacketMessages(ReadFileBytes(file));
    }
    size_t exported = 0;
    for (const auto& [file, letters] : outbound) exported += letters.size();
    EXPECT_EQ(exported, Letters.size()) << "one message for each letter and no other";
    for (const Sent& s : Letters) {
        const std::vector<Letter>& there = outbound[OutboundFile(dir / "out", s.dest)];
        auto it = std::find_if(there.begin(), there.end(), [&](const Letter& l) { return IsSent(l, s); });
        ASSERT_NE(it, there.end()) << s.to << " at " << s.dest;
        ExpectSame(*it, s);
    }
    // The messages stay in the area, marked as sent.
    for (const Letter& l : StoredLetters(dir / "cmnet")) EXPECT_NE(l.attributes & 0x0008, 0) << l.file;
}

TEST_F(CrashmailPeer, ExportsEveryLetterWithItsHighWaterMarkOnAndPurgedGapsBelowIt) {
    // With its high-water mark on, crashmail keeps in 1.msg the number it
    // has scanned up to and never exports a message at or below it.  The
    // sysop has purged the older messages: gaps below the mark, and below
    // the highest message left.  Every letter is exported all the same.
    WritePrefs("MSG_HIGHWATER\nROUTE \"*:*/*.*\" \"*:*/*.*\" 2:111/1\n");
    UseNetmail(dir / "cmnet");
    WriteAll(Letters);
    WriteAll({Letters[0]});
    ASSERT_EQ(RunCrashmail("SCAN"), 0) << ReadFileBytes(dir / "crashmail.out");
    ASSERT_NE(CrashmailLog().find("new = 8"), std::string::npos) << CrashmailLog();
    for (const char* purged : {"3.msg", "4.msg", "5.msg", "6.msg"}) fs::remove(dir / "cmnet" / purged);
    for (const char* outbound : {"out", "out.003"}) fs::remove_all(dir / outbound);
    fs::create_directories(dir / "out");

    StartRun();
    WriteAll(Letters);
    ASSERT_EQ(RunCrashmail("SCAN"), 0) << ReadFileBytes(dir / "crashmail.out");
    size_t exported = 0;
    for (const Sent& s : Letters) {
        fs::path file = OutboundFile(dir / "out", s.dest);
        ASSERT_TRUE(fs::exists(file)) << file << "\n" << CrashmailLog();
        std::vector<Letter> there = ParsePacketMessages(ReadFileBytes(file));
        exported += std::count_if(there.begin(), there.end(), [&](const Letter& l) { return IsSent(l, s); });
    }
    EXPECT_EQ(exported, Letters.size()) << CrashmailLog();
    EXPECT_NE(CrashmailLog().find("old = 8, new = 14"), std::string::npos) << CrashmailLog();
}

TEST_F(CrashmailPeer, TakesTheLongestNameAndPasswordALinkMayHave) {
    // A link's name of 35 characters and a password of 71 leave the closing
    // zero of their fields: crashmail tosses the packet and keeps both
    // whole.  One more character each fills the fields, and crashmail
    // refuses such a packet: the LINK statement does not take them.
    WritePrefs("NOROUTE\n");
    Settings.MakePkt = true;
    UseNetmail(dir / "pkt");
    const std::string name(35, 'N'), password(71, 'p');
    WriteAll({{"2:111/1", "AreaFix", password, "2:111/2", "FOO"},
              {"2:111/1", name, "Echoarea killed.", "2:111/2", "FOO", LetterKind::Notice}});
    ASSERT_EQ(RunCrashmail("TOSSDIR '" + (dir / "pkt").string() + "'"), 0) << ReadFileBytes(dir / "crashmail.out");
    EXPECT_TRUE(fs::is_empty(dir / "pkt")) << CrashmailLog();
    std::vector<Letter> imported = StoredLetters(dir / "cmnet");
    ASSERT_EQ(imported.size(), 2u) << CrashmailLog();
    EXPECT_EQ(imported[0].subject, password);
    EXPECT_EQ(imported[1].to, name);

    for (const Sent& full : {Sent{"2:111/1", "AreaFix", password + "p", "2:111/2", "FOO"},
                             Sent{"2:111/1", name + "N", "Echoarea killed.", "2:111/2", "FOO", LetterKind::Notice}}) {
        fs::remove_all(dir / "pkt");
        fs::create_directories(dir / "pkt");
        WriteAll({full});
        ASSERT_EQ(RunCrashmail("TOSSDIR '" + (dir / "pkt").string() + "'"), 0);
        EXPECT_EQ(StoredLetters(dir / "cmnet").size(), 2u) << "a full field: the packet is refused";
    }
}

}  // namespace
