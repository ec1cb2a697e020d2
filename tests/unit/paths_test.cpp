// Names built from a directory setting.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp866.h"
#include "platform/paths.h"
#include "unit/platform_helpers.h"

using namespace platform_test;

namespace {

TEST(PathInDirectory, OneSeparatorWhateverTheDirectoryEndsWith) {
    struct Case {
        const char* directory;
        const char* path;
    } cases[] = {
        {"c:\\fido\\netmail", "c:\\fido\\netmail\\grimtok.tmp"},
        {"c:\\fido\\netmail\\", "c:\\fido\\netmail\\grimtok.tmp"},
        {"", "\\grimtok.tmp"},
        {"\\", "\\grimtok.tmp"},
        // Only the first doubled backslash is mended.
        {"c:\\\\fido\\", "c:\\fido\\\\grimtok.tmp"},
        // A network name keeps the two backslashes it opens with.
        {"\\\\server\\share", "\\\\server\\share\\grimtok.tmp"},
        {"\\\\server\\share\\", "\\\\server\\share\\grimtok.tmp"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(T(PathInDirectory(S(c.directory), "grimtok.tmp"_cp)), c.path) << c.directory;
    }
}

TEST(PathInDirectory, CutAtTwoHundredFiftyFiveCharacters) {
    std::string directory(250, 'd');
    EXPECT_EQ(T(PathInDirectory(S(directory), "grimtok.tmp"_cp)), directory + "\\grim");
}

}  // namespace
