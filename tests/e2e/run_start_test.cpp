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

TEST(RunStart, BannerVersionLineIsFortyFiveCharacters) {
    std::string banner = Banner();
    size_t start = 0;
    for (int line = 0; line < 6; ++line) start = banner.find("\r\n", start) + 2;
    size_t end = banner.find("\r\n", start);
    EXPECT_EQ(end - start, 45u);
}

}  // namespace
