// The Windows backend's view of symbolic links, on our host layer of the
// kernel32 services (a host link is a reparse point of the link kind
// there): a link is told from a file without reading it, and the file it
// leads to is named as the system names it, its \\?\ prefix gone.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os.h"
#include "support/short_strings.h"

namespace fs = std::filesystem;
using grimtok_test::S;
using grimtok_test::T;

namespace {

TEST(WindowsLinks, ALinkLeadsToTheFileTheSystemNames) {
    char pattern[] = "/tmp/grimtok-win-link-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    fs::create_directories(dir / "shared");
    std::ofstream(dir / "shared" / "areas.cfg") << "ECHOAREA A a\r\n";
    std::ofstream(dir / "plain.cfg") << "";
    fs::create_symlink(dir / "shared" / "areas.cfg", dir / "areas.cfg");

    std::string windowsDir = dir.string();
    for (char& c : windowsDir) c = c == '/' ? '\\' : c;
    Str255 target{};
    EXPECT_EQ(NativeOs.ReadLink(S(windowsDir + "\\plain.cfg"), &target).status, OsStatus::NotFound);
    EXPECT_EQ(NativeOs.ReadLink(S(windowsDir + "\\missing.cfg"), &target).status, OsStatus::NotFound);
    EXPECT_EQ(NativeOs.ReadLink(S(windowsDir + "\\areas.cfg"), nullptr), OsOk);
    ASSERT_EQ(NativeOs.ReadLink(S(windowsDir + "\\areas.cfg"), &target), OsOk);
    EXPECT_EQ(T(target), windowsDir + "\\shared\\areas.cfg");
    fs::remove_all(dir);
}

}  // namespace
