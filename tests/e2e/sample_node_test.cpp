// The sample node in examples/node, laid out as the demo lays it out (its
// prepare.sh ages the message bases): the first run reads it without a
// warning, finds the areas its settings make dead, lists them as corpses
// and writes their letters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/harness.h"
#include "support/letters_fixture.h"
#include "support/store_files.h"

using namespace grimtok_test;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> LoggedDeadAreas(const std::string& log) {
    std::vector<std::string> names;
    std::regex found(Cp866("    Обнаружена мертвая эха ") + "(\\S+)");
    for (std::sregex_iterator m(log.begin(), log.end(), found), end; m != end; ++m) names.push_back((*m)[1]);
    return names;
}

TEST(SampleNode, FirstRunFindsTheDeadAreasAndWritesTheirLetters) {
    Node node;
    const fs::path sample = fs::path(GRIMTOK_FIXTURES).parent_path().parent_path() / "examples" / "node";
    fs::copy(sample, node.Dir(), fs::copy_options::recursive);
    ASSERT_EQ(std::system(("cd '" + node.Dir().string() + "' && bash prepare.sh").c_str()), 0);

    RunResult r = node.Run();
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(Utf8(AfterBanner(r.console)), "");

    // KILLNOW, the DAY rules (longer and shorter than ALLDAY), ALLDAY 60 and
    // FOREVER decide; the areas come in the order of the files.
    EXPECT_EQ(LoggedDeadAreas(node.Read("grimtok.log")),
              (std::vector<std::string>{"SU.ASTROLOGY", "LOCAL.TEST", "ru.fidonet.history", "RU.SPAM.TEST",
                                        "RU.PAGER", "N5020.JOB", "R50.INFO", "R50.OLD.BBS"}));
    EXPECT_EQ(node.Read("grimtok.trp").size(), 8u * 772);
    EXPECT_FALSE(node.Exists("grimtok.let"));
    EXPECT_TRUE(node.Exists("fido/grimtok.flg"));

    // Two letters for each active subscriber of each dead area: the request
    // to AreaFix with the link's password, the notice to its sysop.
    std::vector<letters_test::Letter> letters = letters_test::StoredLetters(node / "fido" / "netmail");
    ASSERT_EQ(letters.size(), 26u);
    std::map<std::string, std::pair<std::string, std::string>> requests;  // area: first address, password
    std::map<std::string, int> perAddress;
    for (size_t i = 0; i < letters.size(); i += 2) {
        SCOPED_TRACE(letters[i].file);
        EXPECT_EQ(letters[i].to, "AreaFix");
        EXPECT_EQ(letters[i + 1].subject, "Echoarea killed.");
        EXPECT_EQ(letters[i + 1].dest, letters[i].dest);
        ASSERT_EQ(letters[i].line.substr(0, 1), "-");
        requests.emplace(letters[i].line.substr(1), std::make_pair(letters[i].dest, letters[i].subject));
        ++perAddress[letters[i].dest];
    }
    EXPECT_EQ(requests["SU.ASTROLOGY"], std::make_pair(std::string("2:5020/1"), std::string("MyUpLink")));
    EXPECT_EQ(requests["R50.INFO"], std::make_pair(std::string("2:5020/2"), std::string("Sekret2")));
    EXPECT_EQ(requests.count("LOCAL.TEST") + requests.count("R50.OLD.BBS"), 0u);
    EXPECT_EQ(perAddress, (std::map<std::string, int>{{"2:5020/1", 4},
                                                      {"2:5020/2", 3},
                                                      {"2:5020/3", 1},
                                                      {"2:5030/15", 1},
                                                      {"2:5020/1.1", 1},
                                                      {"2:463/10", 1},
                                                      {"2:5020/7", 1},
                                                      {"2:5020/8", 1}}));
    EXPECT_EQ(letters[1].to, Cp866("Иван Петров"));
}

}  // namespace
