// A backend for unit tests of code that shows or stamps: the console goes
// to a string and the clock stands still at a chosen moment (only sleeping
// moves it on).  Code under test reports how a run ends through its
// result; it never ends the process, and a test that reaches the exit
// fails.
#pragma once

#include <string>

#include "platform/os.h"
#include "support/layered_os.h"

namespace grimtok_test {

class TestOs {
  public:
    TestOs();  // installs itself as Os, over the native backend
    ~TestOs();
    TestOs(const TestOs&) = delete;
    TestOs& operator=(const TestOs&) = delete;

    std::string console;  // every byte written to standard output
    OsDateTime now{2026, 12, 16, 3, 10, 20, 30, 0};

    static TestOs* current;

  private:
    LayeredOs layer_;
};

// Moves a still clock on by the time slept, rounded up to hundredths.
void AdvanceClock(OsDateTime& t, uint32_t milliseconds);

}  // namespace grimtok_test
