// A backend for the letter tests, laid over the test backend (console in a
// string): a clock that stands at a chosen moment
// and moves on only by a millisecond per reading and by what is slept, and
// letter files that fail to be created, written or closed.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "platform/os.h"
#include "support/layered_os.h"
#include "support/test_os.h"

namespace letters_test {

class LettersOs {
  public:
    LettersOs();   // installs itself as Os
    ~LettersOs();  // puts the previous backend back
    LettersOs(const LettersOs&) = delete;
    LettersOs& operator=(const LettersOs&) = delete;

    // Local time; the clock stands there apart from its small moves.
    void SetClock(int year, int month, int day, int hour, int minute, int second, int hundredths);

    grimtok_test::TestOs base;  // the console
    std::string& console = base.console;
    int clockReadings = 0;
    uint64_t sleptMilliseconds = 0;

    // A file whose program name ends with the text fails at this step;
    // with failOnly, only the failOnly-th file so created does.
    std::string failCreate, failWrite, failClose;
    int failOnly = 0;
    // A rename to a name that ends with the text fails.
    std::string failRename;
    // Another program makes a file of the name that a rename is about to
    // give (the first that ends with the text), just before it.
    std::string takeBeforeRename;

    static LettersOs* current;

    // Internal state, public for the backend's plain functions.
    int64_t clockMs = 0;  // milliseconds since 1970 in local time
    std::set<OsHandle> failingWrites, failingCloses;
    int matchingCreates = 0;
    grimtok_test::LayeredOs layer;
};

}  // namespace letters_test
