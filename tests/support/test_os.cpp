/*
 * Lays four entries, for console, clock, exit and sleep, over NativeOs. They are plain functions
 * that reach the console string and the clock through TestOs::current, so they need a living
 * TestOs, one at a time.
 */
#include "support/test_os.h"

#include <cstdio>
#include <cstdlib>

namespace grimtok_test {

TestOs* TestOs::current = nullptr;

namespace {

void CaptureConsole(const void* buffer, uint32_t count) {
    TestOs::current->console.append(static_cast<const char*>(buffer), count);
}

void FixedTime(OsDateTime* now) { *now = TestOs::current->now; }

void NoExit(int32_t status) {
    std::fprintf(stderr, "the code under test ended the process with status %d\n", status);
    std::abort();
}

// Sleeping moves the still clock on, so code that waits for the next tenth
// of a second sees it come.
void SleepOnClock(uint32_t milliseconds) { AdvanceClock(TestOs::current->now, milliseconds); }

}  // namespace

// 15 ms count as 2 hundredths. The carry runs up to the hour, which wraps at 24 while the date
// stays: 23:59:59.99 plus 10 ms gives 0:00:00.00 of the same day.
void AdvanceClock(OsDateTime& t, uint32_t milliseconds) {
    int64_t h = t.hundredths + milliseconds / 10 + (milliseconds % 10 != 0 ? 1 : 0);
    t.hundredths = static_cast<int32_t>(h % 100);
    int64_t s = t.second + h / 100;
    t.second = static_cast<int32_t>(s % 60);
    int64_t m = t.minute + s / 60;
    t.minute = static_cast<int32_t>(m % 60);
    t.hour = static_cast<int32_t>((t.hour + m / 60) % 24);
}

TestOs::TestOs() : layer_(&NativeOs) {
    layer_.table.ConsoleWrite = CaptureConsole;
    layer_.table.LocalTime = FixedTime;
    layer_.table.Exit = NoExit;
    layer_.table.Sleep = SleepOnClock;
    current = this;
}

TestOs::~TestOs() { current = nullptr; }

}  // namespace grimtok_test
