// LINK and LINKMANAGER statements read by the link pass: the address, the
// "~" name and the "#" password handed to the letters, and the warnings
// that name the file of a faulty statement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tosser_fixture.h"

using namespace tosser_test;
using grimtok_test::Cp866;

namespace {

// The console lines of a warning about a statement of ventrix.cfg (PATH
// "cfg\").
std::string Warning(int code) {
    const char* message = "";
    switch (code) {
        case 24: message = "Некорректный адрес  в описании Link в файле "; break;
        case 25: message = "Слишком длинная строка в описании Link в файле "; break;
        case 26: message = "Слишком длинный пароль в описании линка в файле "; break;
        case 27: message = "Слишком длинное имя линка в файле "; break;
        default: ADD_FAILURE() << "no warning " << code;
    }
    return std::string(message) + "\r\ncfg\\ventrix.cfg\r\n";
}

std::string Warnings(const std::vector<int>& codes) {
    std::string out;
    for (int c : codes) out += Warning(c);
    return out;
}

class LinkStatementTest : public TosserTest {
  protected:
    void SetUp() override {
        TosserTest::SetUp();
        ::Run.NodeAddress = S("2:5020/1234");
    }
};

TEST_F(LinkStatementTest, AddressNameAndPasswordReachTheLetters) {
    const std::string a71(71, 'a'), a72(72, 'a'), n29(29, 'n'), n35(35, 'n'), n36(36, 'n'), z300(300, 'z');
    struct Case {
        std::string statement;  // the line of ventrix.cfg
        std::vector<LinkCall> calls;
        std::vector<int> warnings;
    } cases[] = {
        // A quoted name of two words: no quotes, one blank.
        {"LINK 2:5020/1 ~\"Ivan Petrov\" #secret", {{"2:5020/1", "Ivan Petrov", "secret"}}, {}},
        {"LINK 2:5020/1 ~\"Ivan\" #secret", {{"2:5020/1", "Ivan", "secret"}}, {}},
        // Three words in quotes: the first two less the last character.
        {"LINK 2:5020/2 ~\"Ivan Petrovich Sidorov\" #pw", {{"2:5020/2", "Ivan Petrovic", "pw"}}, {27}},
        // A quote that is never closed takes the next word, here the password.
        {"LINK 2:5020/2 ~\"Ivan #pw", {}, {27}},
        // Password before the name: both; name before the password: what
        // follows the password is not read.
        {"LINK 2:5020/3 #pw ~Ivan", {{"2:5020/3", "Ivan", "pw"}}, {}},
        {"LINK 2:5020/4 ~Ivan #pw ~Petr #other", {{"2:5020/4", "Ivan", "pw"}}, {}},
        {"LINK 2:5020/4 #pw ~Ivan #other", {{"2:5020/4", "Ivan", "other"}}, {}},
        // No password: nothing for this link from this statement.
        {"LINK 2:5020/5 ~Ivan", {}, {}},
        {"LINK 2:5020/5", {}, {}},
        // Password of 71 characters taken, of 72 refused: it would fill
        // the letter's 72-byte subject with no closing zero.
        {"LINK 2:5020/6 #" + a71, {{"2:5020/6", "SysOp", a71}}, {}},
        {"LINK 2:5020/7 #" + a72, {}, {26}},
        {"LINK 2:5020/8 #first #" + a72, {{"2:5020/8", "SysOp", "first"}}, {26}},
        // Name of 35 characters taken, of 36 refused (the 36-byte addressee).
        {"LINK 2:5020/9 ~" + n35 + " #pw", {{"2:5020/9", n35, "pw"}}, {}},
        {"LINK 2:5020/10 ~" + n36 + " #pw", {{"2:5020/10", "SysOp", "pw"}}, {27}},
        // The same for a quoted name of two words.
        {"LINK 2:5020/10 ~\"" + n29 + " nnnnn\" #pw", {{"2:5020/10", n29 + " nnnnn", "pw"}}, {}},
        {"LINK 2:5020/10 ~\"" + n29 + " nnnnnn\" #pw", {{"2:5020/10", "SysOp", "pw"}}, {27}},
        // Addresses: empty, 24 characters, foreign characters (one warning each).
        {"LINK ", {}, {24}},
        {"LINK 12345:12345/12345.123456 #pw", {}, {24}},
        {"LINK 12345:12345/12345.12345 #pw", {{"12345:12345/12345.12345", "SysOp", "pw"}}, {}},
        {"LINK 2:5020/1@fido #pw", {}, {24, 24, 24, 24, 24}},
        // A word longer than 255 characters is skipped; the line goes on
        // past the first 255 characters.
        {"LINK 2:5020/11 " + z300 + " #pw", {{"2:5020/11", "SysOp", "pw"}}, {25}},
        // All of it: no tail of the word past the first read of the line
        // (its 256th character) is taken for a password.
        {"LINK 2:5020/11 #pw " + std::string(237, 'z') + "?#EVIL" + std::string(60, 'q'),
         {{"2:5020/11", "SysOp", "pw"}}, {25}},
        // LINKMANAGER reads alike; tabs separate words; case is kept.
        {"LinkManager 2:5020/12 #Pw", {{"2:5020/12", "SysOp", "Pw"}}, {}},
        {"link\t2:5020/13 #pw", {}, {}},  // a tab after the keyword: not a statement
        {"link 2:5020/13\t#pw\t~Ivan", {{"2:5020/13", "Ivan", "pw"}}, {}},
        {Cp866("LINK 2:5020/14 ~\"Иван Петров\" #ПаРоль"),
         {{"2:5020/14", Cp866("Иван Петров"), Cp866("ПаРоль")}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        WriteConfig(c.statement + "\r\n");
        recorder.links.clear();
        os.console.clear();
        ASSERT_FALSE(Read(";;L;"));
        EXPECT_EQ(recorder.links, c.calls);
        EXPECT_EQ(Console(), Warnings(c.warnings));
    }
}

TEST_F(LinkStatementTest, WarningsAreLoggedWithTheFileName) {
    ::Run.ErrorsToLog = true;
    WriteConfig("LINK 2:5020/1 #" + std::string(73, 'p') + "\r\nLINK 2:5020/2 #pw\r\n");
    ASSERT_FALSE(Read(";;L;"));
    EXPECT_EQ(recorder.links, (std::vector<LinkCall>{{"2:5020/2", "SysOp", "pw"}}));
    EXPECT_EQ(grimtok_test::Utf8(node.Read("grimtok.log")),
              "16-12-2026 10:20:30 Слишком длинный пароль в описании линка в файле cfg\\ventrix.cfg\r\n");
}

TEST(AddressText, DigitsColonsSlashesAndDotsOnly) {
    struct Case {
        const char* word;
        bool text, full;
    } cases[] = {
        {"2:5020/1234", true, true},
        {"2:5020/1234.5", true, true},
        {"2:5020/1234.", true, false},
        {"5020/1234", true, false},
        {"2:5020", true, false},
        {"2:/1", true, false},
        {"2:5020/1.2.3", true, false},
        {"", true, false},
        {"2:5020/1234@fidonet", false, false},
        {"2:5020/1234.0@fidonet", false, false},
        {"2:5020/x", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(IsAddressText(S(c.word)), c.text);
        EXPECT_EQ(IsFullAddress(S(c.word)), c.full);
    }
}

}  // namespace
