// The start of a run: the banner and the test for grimtok.cfg.
#include <gtest/gtest.h>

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

}  // namespace
