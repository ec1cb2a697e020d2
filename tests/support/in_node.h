// Unit tests that work in a fresh node directory: the current directory is
// the node's for the test, the run-wide records start from zero, and the
// test backend captures the console and stands the clock still.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/settings.h"
#include "platform/short_str.h"
#include "shared/run_state.h"
#include "support/harness.h"
#include "support/short_strings.h"
#include "support/test_os.h"

namespace grimtok_test {

class InNodeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(node_.Dir());
        ResetRunState();
    }
    void TearDown() override { std::filesystem::current_path(old_); }

    Node node_;
    TestOs os_;

  private:
    std::filesystem::path old_;
};

}  // namespace grimtok_test
