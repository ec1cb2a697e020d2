// Helpers shared by the platform service tests: strings between std::string
// and ShortStr, and a temporary directory whose files are named for the
// platform layer by their full paths.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "support/harness.h"
#include "support/short_strings.h"

namespace platform_test {

using grimtok_test::S;
using grimtok_test::T;

// A failure that an earlier operation left pending.
inline constexpr IoResult EarlierFailure = {IoSystemFailure, 9};

// Runs each operation and expects it to leave a result, which it takes.
using NamedOperations = std::vector<std::pair<const char*, std::function<void()>>>;
inline void ExpectEachLeavesAResult(const NamedOperations& operations) {
    for (const auto& [name, operation] : operations) {
        operation();
        EXPECT_NE(TakeIoResult(), 0) << name;
    }
}

// A fresh directory, removed afterwards; every test starts with no result
// pending and leaves none behind for the next.
class PlatformTest : public ::testing::Test {
  protected:
    void SetUp() override { TakeIoResult(); }
    void TearDown() override { TakeIoResult(); }

    // The full name of a file in the directory, as the program would give it.
    Str255 Name(const std::string& file) const { return S((dir.Dir() / file).string()); }
    void Write(const std::string& file, const std::string& bytes) { dir.WriteRaw(file, bytes); }
    std::string Read(const std::string& file) const { return dir.Read(file); }
    bool Exists(const std::string& file) const { return dir.Exists(file); }

    grimtok_test::Node dir;
};

}  // namespace platform_test
