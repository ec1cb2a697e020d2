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

    // A file whose program name ends with the text fails at this step.
    std::string failCreate, failWrite, failClose;

    static LettersOs* current;

    // Internal state, public for the backend's plain functions.
    int64_t clockMs = 0;  // milliseconds since 1970 in local time
    std::set<OsHandle> failingWrites, failingCloses;
    grimtok_test::LayeredOs layer;
};

}  // namespace letters_test
