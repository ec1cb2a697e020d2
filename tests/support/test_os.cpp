#include "support/test_os.h"

namespace grimtok_test {

TestOs* TestOs::current = nullptr;

namespace {

void CaptureConsole(const void* buffer, uint32_t count) {
    TestOs::current->console.append(static_cast<const char*>(buffer), count);
}

void FixedTime(OsDateTime* now) { *now = TestOs::current->now; }

void JumpBack(int32_t status) {
    TestOs::current->exited = true;
    TestOs::current->exitStatus = status;
    std::longjmp(TestOs::current->exitJump, 1);
}

// Sleeping moves the still clock on, so code that waits for the next tenth
// of a second sees it come.
void SleepOnClock(uint32_t milliseconds) { AdvanceClock(TestOs::current->now, milliseconds); }

}  // namespace

void AdvanceClock(OsDateTime& t, uint32_t milliseconds) {
    int64_t h = t.hundredths + milliseconds / 10 + (milliseconds % 10 != 0 ? 1 : 0);
    t.hundredths = static_cast<int32_t>(h % 100);
    int64_t s = t.second + h / 100;
    t.second = static_cast<int32_t>(s % 60);
    int64_t m = t.minute + s / 60;
    t.minute = static_cast<int32_t>(m % 60);
    t.hour = static_cast<int32_t>((t.hour + m / 60) % 24);
}

TestOs::TestOs() : backend_(NativeOs), previous_(Os) {
    backend_.ConsoleWrite = CaptureConsole;
    backend_.LocalTime = FixedTime;
    backend_.Exit = JumpBack;
    backend_.Sleep = SleepOnClock;
    current = this;
    Os = &backend_;
}

TestOs::~TestOs() {
    Os = previous_;
    current = nullptr;
}

}  // namespace grimtok_test
