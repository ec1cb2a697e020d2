// The letters for queued addresses: which addresses get letters in which
// order, what stays in grimtok.let, and what happens when the message
// numbers run out or a letter file fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/settings.h"
#include "letters/letter_layout.h"
#include "letters/queue.h"
#include "letters/requests.h"
#include "shared/run_state.h"
#include "support/harness.h"
#include "support/letters_fixture.h"

namespace fs = std::filesystem;
using grimtok_test::Cp866;
using namespace letters_test;

namespace {

// Arguments of one SendQueuedLetters call. A link of " " asks for the final call that serves every
// address still queued; otherwise only that address is served. The sysop becomes the addressee of
// the notice, the password the subject of the AreaFix request.
struct Call {
    std::string link, sysop, password;
};

// One letter as the tests expect it.
struct Want {
    std::string to, subject, dest, area;
    // Not compared with a field of the letter: ExpectLetters hands it to TextLine to work out the
    // text line the letter must carry.
    LetterKind kind;
};

// AreaFix takes the password from the subject, so the password stands in that field and an empty
// one gives an empty subject.
Want Request(const std::string& password, const std::string& dest, const std::string& area) {
    return {"AreaFix", password, dest, area, LetterKind::Request};
}

Want Notice(const std::string& sysop, const std::string& dest, const std::string& area) {
    return {sysop, "Echoarea killed.", dest, area, LetterKind::Notice};
}

// Equal to Request but for the kind, so a request and a subscribe request to the same address
// differ in the text line alone.
Want Subscribe(const std::string& password, const std::string& dest, const std::string& area) {
    return {"AreaFix", password, dest, area, LetterKind::Subscribe};
}

// Both letters of one address, in their order.
std::vector<Want> Pair(const std::string& password, const std::string& sysop, const std::string& dest,
                       const std::string& area) {
    return {Request(password, dest, area), Notice(sysop, dest, area)};
}

// Each part is a list, so a single letter needs braces of its own, as in {Subscribe(...)}. The
// order of the parts is the order in which the letters are expected.
std::vector<Want> Join(std::initializer_list<std::vector<Want>> parts) {
    std::vector<Want> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::string Describe(const Letter& l) { return l.file + " to " + l.to + " at " + l.dest + ": " + l.line; }

void ExpectLetters(const std::vector<Letter>& got, const std::vector<Want>& want, const std::string& what) {
    // A fatal check leaves this helper but not the test that called it. It must come first, since
    // the loop indexes got by the size of want.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        const Want& w = want[i];
        SCOPED_TRACE(what + ", letter " + std::to_string(i + 1) + ": " + Describe(got[i]));
        EXPECT_EQ(got[i].from, "Grimtok");
        EXPECT_EQ(got[i].to, w.to);
        EXPECT_EQ(got[i].subject, w.subject);
        EXPECT_EQ(got[i].dest, w.dest);
        EXPECT_EQ(got[i].line, TextLine(w.kind, w.area));
    }
}

// The lines of the log that tell of letters: event 3 and event 4 as
// "3 address area" and "4 address", event 8 as "8 address area".
std::vector<std::string> LetterEvents(const std::string& log) {
    std::vector<std::string> events;
    // Put together from pieces because the phrase mixes alphabets: the closing "a" stays outside
    // Cp866 as a plain Latin byte, so the phrase typed wholly in Cyrillic would not match the log.
    const std::string needed = Cp866("    H") + Cp866("еобходимо создать письм") + "a: ";
    const std::string made = Cp866("    Созданы письма для ");
    const std::string subscribe = Cp866("    Создан запрос на подписку на эху "), to = Cp866(" для ");
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find("\r\n", start);
        // A last line without its line end runs to the end of the log; start then lands past the
        // size and the loop stops.
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(start, end - start);
        start = end + 2;
        // substr(20) throws on a shorter string, so lines too short to hold a stamp are passed
        // over first.
        if (line.size() < 20) continue;
        std::string text = line.substr(20);  // after the stamp
        // rfind with position 0 can match at the very beginning only, which makes it a test for a
        // prefix.
        if (text.rfind(needed, 0) == 0) {
            std::string rest = text.substr(needed.size());
            size_t because = rest.find(Cp866(" в связи со смертью "));
            // The address stands before the phrase and the area after it, so the two cuts around
            // it give "3 2:111/1 FOO".
            events.push_back("3 " + rest.substr(0, because) + " " + rest.substr(because + Cp866(" в связи со смертью ").size()));
        } else if (text.rfind(made, 0) == 0) {
            events.push_back("4 " + text.substr(made.size()));
        } else if (text.rfind(subscribe, 0) == 0) {
            std::string rest = text.substr(subscribe.size());
            // This line names the area first and the address last. Searching from the end keeps an
            // area name that itself holds the word whole; "FOO", the word and "2:111/2" become "8
            // 2:111/2 FOO", address first like event 3.
            size_t at = rest.rfind(to);
            events.push_back("8 " + rest.substr(at + to.size()) + " " + rest.substr(0, at));
        }
    }
    // Other log lines are dropped without a trace, so a comparison with this list says nothing
    // about them.
    return events;
}

class QueuedLetters : public LettersFixture {
  protected:
    // Expects the run to go on. Tests in which the run should end call SendQueuedLetters
    // themselves and check the outcome there.
    void Send(const Call& c) { EXPECT_EQ(SendQueuedLetters(S(c.link), S(c.sysop), S(c.password)), Outcome::GoOn); }

    // The log events of letters, in their order.
    void ExpectEvents(const std::vector<std::string>& want, const std::string& what) {
        // Compares the whole list, so an event too many or out of order fails as well as a missing
        // one.
        EXPECT_EQ(LetterEvents(Log()), want) << what;
    }
};

TEST_F(QueuedLetters, WhoGetsLettersAndWhatStaysQueued) {
    // Marks the start of a group. The next record is the area's name, and the records after it
    // hold addresses, each address closed by a blank.
    const std::string M = "#&0";
    struct Scenario {
        const char* name;
        std::vector<std::string> queue;
        std::vector<Call> calls;
        std::vector<Want> letters;
        // A record whose addresses are all served stays in its place as an empty one: taking
        // 2:111/2 out of "2:111/1 2:111/2 " leaves "2:111/1 ", and out of "2:111/2 " leaves "".
        std::vector<std::string> queueAfter;
    } scenarios[] = {
        {"all mode: request then notice for each address in turn",
         {M, "FOO", "2:111/1 2:111/2 "},
         {{" ", "SysOp", ""}},
         Join({Pair("", "SysOp", "2:111/1", "FOO"), Pair("", "SysOp", "2:111/2", "FOO")}),
         {M, "FOO", ""}},
        {"link mode leaves the other addresses",
         {M, "FOO", "2:111/1 2:111/2 "},
         {{"2:111/2", "Ivan Petrov", "secret"}},
         Pair("secret", "Ivan Petrov", "2:111/2", "FOO"),
         {M, "FOO", "2:111/1 "}},
        {"a link in three groups gets letters naming each group's area",
         {M, "AAA", "2:111/1 2:111/2 ", M, "BBB", "2:111/2 ", M, "CCC", "2:111/3 ", "2:111/4 2:111/2 "},
         {{"2:111/2", "Ivan", "pw"}},
         Join({Pair("pw", "Ivan", "2:111/2", "AAA"), Pair("pw", "Ivan", "2:111/2", "BBB"),
               Pair("pw", "Ivan", "2:111/2", "CCC")}),
         {M, "AAA", "2:111/1 ", M, "BBB", "", M, "CCC", "2:111/3 ", "2:111/4 "}},
        {"a record beginning with a blank: no letters for the empty first word",
         {M, "FOO", " 2:111/1 "},
         {{" ", "SysOp", ""}},
         Pair("", "SysOp", "2:111/1", "FOO"),
         {M, "FOO", ""}},
        {"a LINK without password is served by the closing all-mode call",
         {M, "FOO", "2:111/1 2:111/2 ", "2:111/3.4 "},
         {{"2:111/1", "Ivan", "pw1"}, {" ", "SysOp", ""}},
         Join({Pair("pw1", "Ivan", "2:111/1", "FOO"), Pair("", "SysOp", "2:111/2", "FOO"),
               Pair("", "SysOp", "2:111/3.4", "FOO")}),
         {M, "FOO", "", ""}},
        {"a link named twice: the second call finds nothing left",
         {M, "FOO", "2:111/1 2:111/2 "},
         {{"2:111/2", "Ivan", "pw"}, {"2:111/2", "Ivan", "pw"}},
         Pair("pw", "Ivan", "2:111/2", "FOO"),
         {M, "FOO", "2:111/1 "}},
        {"a link address matches only a whole address",
         {M, "FOO", "12:50/1 2:50/1.3 2:50/1 ", M, "BAR", "12:50/1 "},
         {{"2:50/1", "Ivan", "pw"}},
         Pair("pw", "Ivan", "2:50/1", "FOO"),
         {M, "FOO", "12:50/1 2:50/1.3 ", M, "BAR", "12:50/1 "}},
        {"link mode skips the rest of a group once the link was served in it",
         {M, "FOO", "2:111/2 2:111/3 ", "2:111/2 ", M, "BAR", "2:111/2 "},
         {{"2:111/2", "Ivan", "pw"}},
         Join({Pair("pw", "Ivan", "2:111/2", "FOO"), Pair("pw", "Ivan", "2:111/2", "BAR")}),
         {M, "FOO", "2:111/3 ", "2:111/2 ", M, "BAR", ""}},
        {"nothing of the link queued",
         {M, "FOO", "2:111/1 "},
         {{"2:111/9", "Ivan", "pw"}},
         {},
         {M, "FOO", "2:111/1 "}},
    };
    for (const Scenario& s : scenarios) {
        // The scenarios share one fixture, so each needs a new run: LettersMade is still set from
        // the one before, and the last scenario expects it unset.
        StartRun();
        fs::remove_all(netmail);
        fs::create_directories(netmail);
        // Log() is read whole, so events of the scenario before would be counted again if the log
        // stayed.
        fs::remove(dir / "grimtok.log");
        WriteQueue(s.queue);
        for (const Call& c : s.calls) Send(c);
        ExpectLetters(StoredLetters(netmail), s.letters, s.name);
        EXPECT_EQ(ReadQueue(), s.queueAfter) << s.name;
        // The flag must follow the letters really written: a call that finds nothing of its link
        // leaves it unset.
        EXPECT_EQ(::Run.LettersMade, !s.letters.empty()) << s.name;
        std::vector<std::string> events;
        // The events are derived from the letters two at a time, a request and its notice sharing
        // address and area. Four letters for 2:111/1 and 2:111/2 give "3 2:111/1 FOO", "4
        // 2:111/1", "3 2:111/2 FOO", "4 2:111/2". This holds for "#&0" groups only; a subscribe
        // request is one letter with one event.
        for (size_t i = 0; i < s.letters.size(); i += 2) {
            events.push_back("3 " + s.letters[i].dest + " " + s.letters[i].area);
            events.push_back("4 " + s.letters[i].dest);
        }
        ExpectEvents(events, s.name);
    }
}

TEST_F(QueuedLetters, PacketsCarryTheSameLetters) {
    // Changes the form of the letters only: the same addresses must be served, and the queue must
    // end up as it does with stored messages.
    Settings.MakePkt = true;
    WriteQueue({"#&0", "FOO", "2:111/1 2:111/2.5 "});
    Send({" ", "SysOp", ""});
    // Serials rise, so the names sort in the order of writing.
    ExpectLetters(PacketLetters(netmail),
                  Join({Pair("", "SysOp", "2:111/1", "FOO"), Pair("", "SysOp", "2:111/2.5", "FOO")}), "packets");
    EXPECT_EQ(ReadQueue(), (std::vector<std::string>{"#&0", "FOO", ""}));
}

// A group of an area given back ("#&1") is served as the others are, each
// address with one letter: the AreaFix request "+AREA" with the link's
// password, or with the empty one in the final call.
TEST_F(QueuedLetters, AnAreaGivenBackGetsOneSubscribeRequestForEachAddress) {
    // An address in an M group gets a request and a notice, logged as events 3 and 4; one in a P
    // group gets a single subscribe request, logged as event 8.
    const std::string M = "#&0", P = "#&1";
    struct Scenario {
        const char* name;
        bool packets;
        std::vector<std::string> queue;
        std::vector<Call> calls;
        std::vector<Want> letters;
        std::vector<std::string> queueAfter;
        // Written out by hand, because with both kinds in one queue the events can't be derived
        // from pairs of letters.
        std::vector<std::string> events;
    } scenarios[] = {
        {"link mode: the link's password, the other address left", false,
         {P, "FOO", "2:111/1 2:111/2 "},
         {{"2:111/2", "Ivan", "pw"}},
         {Subscribe("pw", "2:111/2", "FOO")},
         {P, "FOO", "2:111/1 "},
         {"8 2:111/2 FOO"}},
        {"the final call: the empty password", false,
         {P, "FOO", "2:111/1 ", "2:111/2.5 "},
         {{" ", "SysOp", ""}},
         {Subscribe("", "2:111/1", "FOO"), Subscribe("", "2:111/2.5", "FOO")},
         {P, "FOO", "", ""},
         {"8 2:111/1 FOO", "8 2:111/2.5 FOO"}},
        {"packets", true,
         {P, "FOO", "2:111/1 2:111/2.5 "},
         {{"2:111/1", "Ivan", "pw"}, {" ", "SysOp", ""}},
         {Subscribe("pw", "2:111/1", "FOO"), Subscribe("", "2:111/2.5", "FOO")},
         {P, "FOO", ""},
         {"8 2:111/1 FOO", "8 2:111/2.5 FOO"}},
        {"a group of each kind for one area, side by side", false,
         {M, "FOO", "2:111/1 2:111/2 ", P, "FOO", "2:111/2 2:111/3 "},
         {{"2:111/2", "Ivan", "pw"}, {" ", "SysOp", ""}},
         Join({Pair("pw", "Ivan", "2:111/2", "FOO"), {Subscribe("pw", "2:111/2", "FOO")},
               Pair("", "SysOp", "2:111/1", "FOO"), {Subscribe("", "2:111/3", "FOO")}}),
         {M, "FOO", "", P, "FOO", ""},
         {"3 2:111/2 FOO", "4 2:111/2", "8 2:111/2 FOO", "3 2:111/1 FOO", "4 2:111/1", "8 2:111/3 FOO"}},
        {"a marker in the place of a name begins a group of its own kind", false,
         {M, P, "FOO", "2:111/1 ", P, M, "BAR", "2:111/1 "},
         {{"2:111/1", "Ivan", "pw"}},
         Join({{Subscribe("pw", "2:111/1", "FOO")}, Pair("pw", "Ivan", "2:111/1", "BAR")}),
         {M, P, "FOO", "", P, M, "BAR", ""},
         {"8 2:111/1 FOO", "3 2:111/1 BAR", "4 2:111/1"}},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        StartRun();
        // Set on every pass, or the scenario with packets would hand its setting on to the ones
        // after it.
        Settings.MakePkt = s.packets;
        fs::remove_all(netmail);
        fs::create_directories(netmail);
        fs::remove(dir / "grimtok.log");
        WriteQueue(s.queue);
        // With both kinds queued for FOO, the call for 2:111/2 takes it out of both groups,
        // leaving "2:111/1 " and "2:111/3 ". The final call then sends a pair to 2:111/1 and a
        // subscribe request to 2:111/3, and both records end empty.
        for (const Call& c : s.calls) Send(c);
        ExpectLetters(s.packets ? PacketLetters(netmail) : StoredLetters(netmail), s.letters, s.name);
        EXPECT_EQ(ReadQueue(), s.queueAfter);
        // Every scenario here expects at least one letter, so the flag must be set each time.
        EXPECT_TRUE(::Run.LettersMade);
        ExpectEvents(s.events, s.name);
    }
}

// A subscribe request stops where the others stop: when the numbers of
// stored messages run out (here the tosser's mark in 1.msg stands at
// 32763) and when its letter file fails, its address stays queued; a
// record that cannot be written back (half of it reaches the disk) ends
// the run before another address is served, and its address is not
// logged.  The next run writes what is left.
TEST_F(QueuedLetters, AnAreaGivenBackStopsWhereTheOthersStop) {
    const std::string P = "#&1";
    const std::string tooMany = Cp866("Уже создано слишком много писем");
    const std::string diskError = Cp866("Ошибка работы с диком!");
    struct Scenario {
        const char* name;
        // Null stands for the scenario in which no file operation fails and the numbers run out
        // instead.
        std::string LettersOs::*failing;  // the letters' temporary fails this way, or the queue's writes
        Outcome outcome;
        std::string console;
        std::vector<std::string> written;
        std::vector<std::string> queueAfter;
        std::vector<std::string> events;
        std::vector<Want> nextRun;
    } scenarios[] = {
        {"the numbers run out", nullptr, Outcome::GoOn, tooMany, {"32764.msg"}, {P, "FOO", "2:111/2 2:111/3 "},
         {"8 2:111/1 FOO"}, {Subscribe("", "2:111/2", "FOO"), Subscribe("", "2:111/3", "FOO")}},
        {"the second letter cannot be created", &LettersOs::failCreate, Outcome::EndRun, diskError, {"2.msg"},
         {P, "FOO", "2:111/2 2:111/3 "}, {"8 2:111/1 FOO"},
         {Subscribe("", "2:111/2", "FOO"), Subscribe("", "2:111/3", "FOO")}},
        {"the record cannot be written back", &LettersOs::failWrite, Outcome::EndRun, diskError, {"2.msg"},
         {P, "FOO", "2:111/2 2:111/3 "}, {}, {Subscribe("", "2:111/2", "FOO"), Subscribe("", "2:111/3", "FOO")}},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        StartRun();
        // The console is searched for a part of the text, so a message left from the scenario
        // before would satisfy the check.
        os.console.clear();
        fs::remove_all(netmail);
        fs::create_directories(netmail);
        fs::remove(dir / "grimtok.log");
        // Three addresses in one record: the first gets its letter, the second or the write of the
        // record meets the trouble, and the third shows that serving stopped there.
        WriteQueue({P, "FOO", "2:111/1 2:111/2 2:111/3 "});
        if (s.failing == nullptr) {
            // A bare message header of 190 bytes with the mark in bytes 184 and 185, low byte
            // first: 32763 is 0x7FFB, so FB then 7F. Numbers up to the mark are not used, which
            // leaves just 32764 for the first letter and none for the second.
            std::string mark(190, '\0');
            mark[184] = static_cast<char>(32763 & 0xFF);
            mark[185] = static_cast<char>(32763 >> 8);
            grimtok_test::WriteFileBytes(netmail / "1.msg", mark);
        } else if (s.failing == &LettersOs::failCreate) {
            os.failCreate = "grimtok.tmp";
            // Lets the first letter through and fails the second file created under the temporary
            // name, so exactly one address is served before the run ends.
            os.failOnly = 2;
        } else {
            // Aimed at the queue, not at the letter: 2.msg is already written when its address
            // can't be taken out of the record cleanly.
            os.*s.failing = "grimtok.let";
        }

        EXPECT_EQ(SendQueuedLetters(S(" "), S("SysOp"), S("")), s.outcome);
        EXPECT_NE(os.console.find(s.console), std::string::npos) << grimtok_test::Utf8(os.console);
        std::vector<std::string> written;
        for (const Letter& l : StoredLetters(netmail)) {
            // The file with the mark was put there by the test and is no letter.
            if (l.file != "1.msg") written.push_back(l.file);
        }
        EXPECT_EQ(written, s.written);
        // The failed write still shows the new text. A record has 256 bytes, and its length byte
        // with the 16 characters of "2:111/2 2:111/3 " lies well within the half that reached the
        // disk, so the next run doesn't serve 2:111/1 again.
        EXPECT_EQ(ReadQueue(), s.queueAfter);
        ExpectEvents(s.events, s.name);

        // The next run, after the mailer has sent the letters.
        os.failCreate = os.failWrite = "";
        os.failOnly = 0;
        StartRun();
        // Also removes the 1.msg with the mark, so that low numbers are free again for the next
        // run.
        fs::remove_all(netmail);
        fs::create_directories(netmail);
        EXPECT_EQ(SendQueuedLetters(S(" "), S("SysOp"), S("")), Outcome::GoOn);
        ExpectLetters(StoredLetters(netmail), s.nextRun, std::string(s.name) + ", next run");
        // The queue file goes only when no address is left in it, so its absence shows that the
        // next run served the rest.
        EraseSpentQueue();
        EXPECT_FALSE(QueuePresent());
    }
}

// With numbers taken up to 32762, 32763 or 32764, the letters stop where
// the numbers end; an address keeps its place in the queue unless both of
// its letters were written, and the next run serves what is left.
TEST_F(QueuedLetters, MessageNumbersRunningOutLeaveAddressesForTheNextRun) {
    const std::string M = "#&0";
    const std::string warning = Cp866(
        "Уже создано слишком много писем, дальнейшее их создание будет только после их отправки!\r\n");
    struct Scenario {
        // The highest number in use before the call; the last one that can be given out is 32764.
        int taken;
        std::vector<std::string> letters;  // the files written
        std::vector<std::string> queueAfter;
        // Event 3 is logged before a number is looked for, so the address at which the letters
        // stop has an event 3 without an event 4, even when no letter at all was written.
        std::vector<std::string> events;
        // An address with only its request written gets both letters again: with 32763 taken,
        // 2:111/1 is sent a second request along with the notice it lacked.
        std::vector<Want> nextRun;
    } scenarios[] = {
        {32762, {"32763.msg", "32764.msg"}, {M, "FOO", "2:111/2 ", M, "BAR", "2:111/3 "},
         {"3 2:111/1 FOO", "4 2:111/1", "3 2:111/2 FOO"},
         Join({Pair("", "SysOp", "2:111/2", "FOO"), Pair("", "SysOp", "2:111/3", "BAR")})},
        // The request went out, the notice found no number: the address
        // stays, and no "letters made" is logged for it.
        {32763, {"32764.msg"}, {M, "FOO", "2:111/1 2:111/2 ", M, "BAR", "2:111/3 "},
         {"3 2:111/1 FOO"},
         Join({Pair("", "SysOp", "2:111/1", "FOO"), Pair("", "SysOp", "2:111/2", "FOO"),
               Pair("", "SysOp", "2:111/3", "BAR")})},
        {32764, {}, {M, "FOO", "2:111/1 2:111/2 ", M, "BAR", "2:111/3 "},
         {"3 2:111/1 FOO"},
         Join({Pair("", "SysOp", "2:111/1", "FOO"), Pair("", "SysOp", "2:111/2", "FOO"),
               Pair("", "SysOp", "2:111/3", "BAR")})},
    };
    fs::path full = dir / "full";
    fs::create_directories(full);
    // The numbers up to 32762 are taken once for all scenarios; each pass sets up just the last
    // two anew.
    TakeMessageNumbers(full, 32762);
    for (const Scenario& s : scenarios) {
        std::string what = std::to_string(s.taken) + " numbers taken";
        StartRun();
        os.console.clear();
        fs::remove(dir / "grimtok.log");
        for (int n = 32763; n <= 32764; ++n) fs::remove(full / (std::to_string(n) + ".msg"));
        // Taken numbers are empty files, which lets the check below tell them from letters by
        // their size. For 32762 the loop does nothing and both last numbers stay free.
        for (int n = 32763; n <= s.taken; ++n) grimtok_test::WriteFileBytes(full / (std::to_string(n) + ".msg"), "");
        UseNetmail(full);
        WriteQueue({M, "FOO", "2:111/1 2:111/2 ", M, "BAR", "2:111/3 "});

        // Running out of numbers is no disk failure, so the run goes on and only the letters stop.
        EXPECT_EQ(SendQueuedLetters(S(" "), S("SysOp"), S("")), Outcome::GoOn);
        EXPECT_TRUE(::Run.TooManyLetters) << what;
        // Compared whole: the warning comes once although addresses in two groups are still
        // waiting, so the first letter without a number ends the serving of the whole queue.
        EXPECT_EQ(grimtok_test::Utf8(os.console), grimtok_test::Utf8(warning)) << what;
        std::vector<std::string> written;
        for (const char* name : {"32763.msg", "32764.msg"}) {
            if (fs::exists(full / name) && fs::file_size(full / name) > 0) written.push_back(name);
        }
        EXPECT_EQ(written, s.letters) << what;
        EXPECT_FALSE(fs::exists(full / "32765.msg")) << what;
        EXPECT_EQ(ReadQueue(), s.queueAfter) << what;
        ExpectEvents(s.events, what);
        EraseSpentQueue();
        // EraseSpentQueue must leave a queue alone that still holds addresses, or their letters
        // would be lost.
        EXPECT_TRUE(QueuePresent()) << what;

        // The next run, after the mailer has sent the letters.
        StartRun();
        // A directory with free numbers stands in for the emptied one, and the full directory
        // keeps its files for the next scenario.
        UseNetmail(dir / "netmail");
        fs::remove_all(netmail);
        fs::create_directories(netmail);
        EXPECT_EQ(SendQueuedLetters(S(" "), S("SysOp"), S("")), Outcome::GoOn);
        ExpectLetters(StoredLetters(netmail), s.nextRun, what + ", next run");
        EXPECT_FALSE(::Run.TooManyLetters);
        EraseSpentQueue();
        EXPECT_FALSE(QueuePresent()) << what;
    }
}

// A letter file that cannot be created, written or closed ends the run
// with the disk error; the letters of that address are made by the next
// run, and the addresses served before it are not served again.
TEST_F(QueuedLetters, FailingLetterFileKeepsItsAddressQueued) {
    const std::string M = "#&0";
    // The three steps at which the writing of a letter can fail must have the same effect on
    // queue, log and files.
    for (std::string LettersOs::*step : {&LettersOs::failCreate, &LettersOs::failWrite, &LettersOs::failClose}) {
        StartRun();
        os.console.clear();
        os.failCreate = os.failWrite = os.failClose = "";
        fs::remove_all(netmail);
        fs::create_directories(netmail);
        fs::remove(dir / "grimtok.log");
        WriteQueue({M, "FOO", "2:111/1 2:111/2 2:111/3 "});
        os.*step = "grimtok.tmp";  // the notice to 2:111/2, the fourth letter
        os.failOnly = 4;

        EXPECT_EQ(SendQueuedLetters(S(" "), S("SysOp"), S("")), Outcome::EndRun);
        EXPECT_NE(os.console.find(Cp866("Ошибка работы с диком!")), std::string::npos);
        std::vector<std::string> written;
        for (const Letter& l : StoredLetters(netmail)) written.push_back(l.file);
        // Numbering starts at 2: 2.msg and 3.msg are the pair for 2:111/1 and 4.msg is the request
        // to 2:111/2. The failed notice leaves no file behind.
        EXPECT_EQ(written, (std::vector<std::string>{"2.msg", "3.msg", "4.msg"}));
        // 2:111/2 stays although its request is on disk, because an address leaves the queue only
        // with both letters written.
        EXPECT_EQ(ReadQueue(), (std::vector<std::string>{M, "FOO", "2:111/2 2:111/3 "}));
        ExpectEvents({"3 2:111/1 FOO", "4 2:111/1", "3 2:111/2 FOO"}, "failed letter");

        os.failCreate = os.failWrite = os.failClose = "";
        os.failOnly = 0;
        StartRun();
        EXPECT_EQ(SendQueuedLetters(S(" "), S("SysOp"), S("")), Outcome::GoOn);
        std::vector<Letter> letters = StoredLetters(netmail);
        // The directory is not emptied this time: three letters of the failed run and two each for
        // 2:111/2 and 2:111/3 make seven. The check is fatal because the erase below needs at
        // least three.
        ASSERT_EQ(letters.size(), 7u);
        letters.erase(letters.begin(), letters.begin() + 3);
        ExpectLetters(letters, Join({Pair("", "SysOp", "2:111/2", "FOO"), Pair("", "SysOp", "2:111/3", "FOO")}),
                      "next run");
        // The number of the failed notice is free again for a new run, which goes on after the
        // highest message present, 4.msg.
        EXPECT_EQ(letters[0].file, "5.msg");
        EraseSpentQueue();
        EXPECT_FALSE(QueuePresent());
    }
}

// The served addresses must leave the queue, or the next run would write
// their letters again: a record that cannot be written back ends the run.
TEST_F(QueuedLetters, RecordThatCannotBeWrittenBackEndsTheRun) {
    // The addresses stand in two records, so that the failure on the first leaves the second to
    // show whether serving went on.
    WriteQueue({"#&0", "FOO", "2:111/1 ", "2:111/2 "});
    os.failWrite = "grimtok.let";
    EXPECT_EQ(SendQueuedLetters(S(" "), S("SysOp"), S("")), Outcome::EndRun);
    EXPECT_NE(os.console.find(Cp866("Ошибка работы с диком!")), std::string::npos);
    ExpectLetters(StoredLetters(netmail), Pair("", "SysOp", "2:111/1", "FOO"), "until the failed write");
    // Counted from 0, this is the second address record, after the marker, the name and the record
    // whose write failed. It must be untouched.
    EXPECT_EQ(ReadQueue().at(3), "2:111/2 ");
}

TEST_F(QueuedLetters, TooManyLettersFromAnEarlierCallReturnsAtOnce) {
    WriteQueue({"#&0", "FOO", "2:111/1 2:111/2 "});
    ::Run.TooManyLetters = true;
    // The flag must stop both kinds of call, the one for a link and the final one.
    EXPECT_EQ(SendQueuedLetters(S("2:111/2"), S("Ivan"), S("pw")), Outcome::GoOn);
    EXPECT_EQ(SendQueuedLetters(S(" "), S("SysOp"), S("")), Outcome::GoOn);
    // The directory is empty and its numbers are free, so nothing but the flag can have kept the
    // letters from being written.
    EXPECT_TRUE(fs::is_empty(netmail));
    EXPECT_EQ(ReadQueue(), (std::vector<std::string>{"#&0", "FOO", "2:111/1 2:111/2 "}));
    EXPECT_TRUE(os.console.empty()) << "no number was looked for";
}

// A run that stops while it adds a group may leave the group cut short at
// the end of grimtok.let.  That torn tail is never served (a marker is
// never an area's name), the rest is, and the spent queue goes.
class TornQueue : public LettersFixture {
  protected:
    void WriteTornQueue(const std::vector<std::string>& records, const std::string& partial) {
        WriteQueue(records);
        // The extra bytes go after the last whole record, so the file's size is no longer a
        // multiple of the record size, as after a write that was cut off.
        std::string bytes = grimtok_test::ReadFileBytes(dir / "grimtok.let") + partial;
        grimtok_test::WriteFileBytes(dir / "grimtok.let", bytes);
    }
};

TEST_F(TornQueue, ATailCutShortIsNeitherServedNorKept) {
    const std::string M = "#&0";
    // Sent by the first call, which names 2:111/1; whatever other whole group is queued falls to
    // the final call with SysOp and the empty password.
    const std::vector<Want> foo = Pair("pw", "Ivan", "2:111/1", "FOO");
    struct Case {
        const char* name;
        std::vector<std::string> records;
        // Begins with the length byte: 8 for "2:111/2 ". That byte is a literal of its own, since
        // the digit 2 right after \x08 would be read as part of the escape.
        std::string partial;  // bytes of a record cut short
        std::vector<Want> letters;
    } cases[] = {
        {"a marker alone at the end", {M, "FOO", "2:111/1 ", M}, "", foo},
        {"a marker and a name at the end", {M, "FOO", "2:111/1 ", M, "BAR"}, "", foo},
        {"part of an address record at the end", {M, "FOO", "2:111/1 ", M, "BAR"}, "\x08" "2:111/2 ", foo},
        {"part of a marker at the end", {M, "FOO", "2:111/1 "}, "\x03#&", foo},
        {"a marker alone before a later group", {M, "FOO", "2:111/1 ", M, M, "BAR", "2:111/2 "}, "",
         Join({foo, Pair("", "SysOp", "2:111/2", "BAR")})},
        {"nothing but a torn group", {M, "FOO"}, "", {}},
        {"a subscribe marker alone at the end", {M, "FOO", "2:111/1 ", "#&1"}, "", foo},
        {"a subscribe group's marker and name at the end", {M, "FOO", "2:111/1 ", "#&1", "BAR"}, "", foo},
        {"part of a subscribe group's record at the end", {M, "FOO", "2:111/1 ", "#&1", "BAR"}, "\x08" "2:111/2 ",
         foo},
        {"a group torn after a whole subscribe group", {"#&1", "FOO", "2:111/1 ", M, "BAR"}, "",
         {Subscribe("pw", "2:111/1", "FOO")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartRun();
        std::filesystem::remove_all(netmail);
        std::filesystem::create_directories(netmail);
        WriteTornQueue(c.records, c.partial);
        EXPECT_EQ(SendQueuedLetters(S("2:111/1"), S("Ivan"), S("pw")), Outcome::GoOn);
        // Would serve any address taken from the torn part. With a lone marker before a later
        // group, the second marker begins that group and is not the name of the first, so 2:111/2
        // gets its pair for BAR.
        EXPECT_EQ(SendQueuedLetters(S(" "), S("SysOp"), S("")), Outcome::GoOn);
        EraseSpentQueue();
        // Reading a record cut short must leave no pending error behind: the letter writer would
        // take one for a disk failure and end the run.
        EXPECT_EQ(PendingIoResult, 0);
        ExpectLetters(StoredLetters(netmail), c.letters, c.name);
        EXPECT_FALSE(QueuePresent());
    }
}

TEST_F(TornQueue, TheNextGroupTakesThePlaceOfATornTail) {
    const std::string M = "#&0";
    // The tail is tried without and with a cut record. The second is a marker complete in its
    // text, length byte 3 and "#&0", but four bytes long instead of a full record.
    for (const std::string& partial : {std::string(), std::string("\x03#&0", 4)}) {
        StartRun();
        WriteTornQueue({M, "FOO", "2:111/1 ", M, "BAR"}, partial);
        LetterGroup group;
        // The new group must overwrite the marker and the name BAR, which have no address record.
        // Appended after them, it would leave the torn group in the middle of the queue.
        StartLetterGroup(group, S("NEW"), GroupKind::Unsubscribe);
        ASSERT_TRUE(AddAddressRecord(group, S("2:111/5 ")));
        // A group is started, given its address records and closed, in that order; the queue is
        // read back only after the close.
        CloseLetterGroup(group);
        EXPECT_EQ(PendingIoResult, 0);
        EXPECT_EQ(ReadQueue(), (std::vector<std::string>{M, "FOO", "2:111/1 ", M, "NEW", "2:111/5 "}));
        // Three records of FOO and three of the new group, 1536 bytes in all. The exact size shows
        // that the four stray bytes neither remain at the end nor push the new records off their
        // 256-byte bounds.
        EXPECT_EQ(std::filesystem::file_size(dir / "grimtok.let"), 6u * 256u);
    }
}

}  // namespace
