// A backend for unit tests of code that shows, stamps or ends the run: the
// console goes to a string, the clock stands still at a chosen moment (only
// sleeping moves it on), and the end of the process jumps back into the
// test.
#pragma once

#include <csetjmp>
#include <string>

#include "platform/os.h"

namespace grimtok_test {

class TestOs {
  public:
    TestOs();  // installs itself as Os
    ~TestOs();  // puts the native backend back
    TestOs(const TestOs&) = delete;
    TestOs& operator=(const TestOs&) = delete;

    std::string console;  // every byte written to standard output
    OsDateTime now{2026, 12, 16, 3, 10, 20, 30, 0};
    bool exited = false;
    int exitStatus = -1;
    std::jmp_buf exitJump;

    static TestOs* current;

  private:
    OsBackend backend_;
    const OsBackend* previous_;
};

// Moves a still clock on by the time slept, rounded up to hundredths.
void AdvanceClock(OsDateTime& t, uint32_t milliseconds);

// Runs body; true when it ended the program (ExitProgram) instead of
// returning.
template <typename F>
bool EndsProgram(TestOs& os, F&& body) {
    os.exited = false;
    if (setjmp(os.exitJump) == 0) {
        body();
        return false;
    }
    return true;
}

}  // namespace grimtok_test
