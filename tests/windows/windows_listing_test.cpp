// The Windows backend's listing of a directory on our host layer of the
// kernel32 services: a search of every entry, continued call after call
// until the system has no more, as every backend lists.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/os.h"
#include "support/listing_check.h"

namespace {

TEST(WindowsListing, HandsOverEveryEntryOfTheDirectory) {
    char pattern[] = "/tmp/grimtok-win-list-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    grimtok_test::CheckDirectoryListing(NativeOs, pattern);
    std::filesystem::remove_all(pattern);
}

}  // namespace
