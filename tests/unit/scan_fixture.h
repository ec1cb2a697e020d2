// Test support for the statement scanner: text files written into a
// temporary directory and bound to the run's text file variables.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/scan.h"
#include "platform_helpers.h"
#include "platform/files.h"
#include "shared/run_state.h"
#include "support/harness.h"

namespace scan_test {

using platform_test::S;
using platform_test::T;

// Files in a fresh directory, opened for reading through the run's text
// file variables; closed again at the end of the test.
class TextFiles {
  public:
    TextFiles() {
        ClearCarry(::Run.ConfigCarry);
        ClearCarry(::Run.WorkCarry);
        TakeIoResult();
    }
    ~TextFiles() {
        for (TextFile* t : opened_) {
            if (t->mode != TextMode::Closed) CloseText(*t);
        }
        TakeIoResult();
    }
    TextFiles(const TextFiles&) = delete;
    TextFiles& operator=(const TextFiles&) = delete;

    // Writes bytes to the file name and opens it through t.
    void Open(TextFile& t, const std::string& name, const std::string& bytes) {
        node_.WriteRaw(name, bytes);
        AssignText(t, S((node_ / name).string()));
        OpenTextRead(t);
        ASSERT_EQ(TakeIoResult(), 0) << name;
        opened_.push_back(&t);
    }

  private:
    grimtok_test::Node node_;
    std::vector<TextFile*> opened_;
};

}  // namespace scan_test
