// The start of a run: the banner, the test for grimtok.cfg, and the
// arguments a person may type.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/harness.h"

using namespace grimtok_test;

namespace {

// The sixth banner line keeps 45 characters and its right edge whatever
// the platform word.
std::string VersionLine() {
    std::string word = "(" + PlatformWord() + " ВЕРСИЯ 1.01) ";
    std::string line = std::string(30 - PlatformWord().size(), ' ') + word;
    return line;
}

std::string Banner() {
    return Cp866(
        "\r\n"
        "           Grimtok - утилита системного оператора узла FidoNet.\r\n"
        "        Авторы: the Grimtok authors, 2026.  Предназначена для\r\n"
        "создания писем об отписки от мертвых эхо-конференций, удаления трупов\r\n"
        "мертвых эх, а также уведомления об этом тех, кто был подписан на них.\r\n"
        "         Работает только при наличии эхо-процессора Ventrix.\r\n" +
        VersionLine() + "\r\n"
        "         все пожелания  по поводу работы программы по адресу\r\n"
        "             координатору проекта Grimtok, FidoNet 2:9999/9999\r\n"
        "\r\n");
}

TEST(RunStart, WithoutOwnConfigShowsBannerAndErrorTwoOnly) {
    Node node;
    RunResult r = node.Run();
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(Utf8(r.console), Utf8(Banner() + Cp866("Не найден файл grimtok.cfg!\r\n")));
    EXPECT_FALSE(node.Exists("grimtok.log"));
    EXPECT_TRUE(std::filesystem::is_empty(node.Dir()));
}

// The version line as the program shows it (the seventh line on the
// console): 45 characters in every build, blanks, then the platform word
// and the version in brackets, and one blank at the end.
TEST(RunStart, BannerVersionLineIsFortyFiveCharacters) {
    Node node;
    std::string console = node.Run().console;
    size_t start = 0;
    for (int line = 0; line < 6; ++line) start = console.find("\r\n", start) + 2;
    std::string line = console.substr(start, console.find("\r\n", start) - start);
    EXPECT_EQ(line.size(), 45u) << Utf8(line);
    std::string tail = Cp866("(" + PlatformWord() + " ВЕРСИЯ 1.01) ");
    ASSERT_GE(line.size(), tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << Utf8(line);
    EXPECT_EQ(line.find_first_not_of(' '), line.size() - tail.size()) << Utf8(line);
}

// Every entry of a node with its bytes and all of its stat but the access
// time, which reading alone may move.
std::map<std::string, std::string> Tree(const Node& node) {
    std::map<std::string, std::string> entries;
    for (const auto& e : std::filesystem::recursive_directory_iterator(node.Dir())) {
        struct stat st {};
        lstat(e.path().c_str(), &st);
        std::string what = std::to_string(st.st_ino) + " " + std::to_string(st.st_mode) + " " +
                           std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                           std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_ctim.tv_nsec);
        if (e.is_regular_file()) what += " " + ReadFileBytes(e.path());
        entries[std::filesystem::relative(e.path(), node.Dir()).string()] = what;
    }
    return entries;
}

// grimtok takes no arguments for a run, but a person types --help first:
// help and the version are shown with status 0, any other word is refused
// with status 2, and either way the node's whole tree stays as it was (a
// node that a run would act on: a dead area, its letters due).
TEST(RunStart, ArgumentsShowHelpOrTheVersionOrAreRefusedAndChangeNothing) {
    Node node;
    node.WriteRaw("grimtok.cfg", "PATH fido\r\nWHEREPUT net\r\nHOWMANY 0\r\n");
    node.WriteRaw("fido/ventrix.cfg", "ADDRESS 2:5020/1\r\nLINK 2:5020/2 #pw\r\nECHOAREA DEAD b\\dead 2\r\n");
    node.WriteRaw("b/dead.sqp", "base");
    node.SetAge("b/dead.sqp", 400);
    std::filesystem::create_directories(node / "net");
    const std::string usage = "Usage: grimtok [--help | --version]\r\n";
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string firstLine;
    } cases[] = {
        {{"--help"}, 0, usage},
        {{"-h"}, 0, usage},
        {{"-?"}, 0, usage},
        {{"--version"}, 0, "grimtok 1.01 (" + PlatformWord() + ")\r\n"},
        {{"--run"}, 2, "grimtok: takes no arguments, not \"--run\" (grimtok --help tells more)\r\n"},
        {{"--help", "--version"}, 2, "grimtok: takes no arguments, not \"--help\" (grimtok --help tells more)\r\n"},
    };
    const auto before = Tree(node);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + (c.arguments.size() > 1 ? " ..." : ""));
        RunResult r = node.RunWith(c.arguments);
        EXPECT_EQ(r.exitStatus, c.status);
        EXPECT_EQ(r.console.substr(0, r.console.find('\n') + 1), c.firstLine);
        if (c.status == 2) EXPECT_EQ(r.console, c.firstLine);
        EXPECT_EQ(Tree(node), before);
    }
    // Without arguments the run does its work.
    RunResult r = node.Run();
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_NE(Tree(node), before);
}

}  // namespace
