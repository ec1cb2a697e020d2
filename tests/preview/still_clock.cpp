// A still clock for a program under test, loaded before it (LD_PRELOAD):
// the real-time clock stands at the moment STILL_CLOCK names, "YYYY-MM-DD
// HH:MM:SS.hh" in local time, and moves on only by what the program sleeps,
// at once.  grimtok-report's preview keeps its clock the same way, so a run
// of grimtok under this clock and the preview of that run read the same
// times: the same letter dates and packet serials.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/time.h>
#include <time.h>

namespace {

bool ready = false;
timespec now{};

// The moment, read once; false when STILL_CLOCK names none.
bool Still() {
    if (ready) return true;
    const char* text = getenv("STILL_CLOCK");
    struct tm tm {};
    int hundredths = 0;
    if (text == nullptr || sscanf(text, "%d-%d-%d %d:%d:%d.%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                                  &tm.tm_min, &tm.tm_sec, &hundredths) < 6) {
        return false;
    }
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_isdst = -1;
    now.tv_sec = mktime(&tm);
    now.tv_nsec = hundredths * 10000000L;
    ready = true;
    return true;
}

void Advance(const timespec& by) {
    now.tv_sec += by.tv_sec;
    now.tv_nsec += by.tv_nsec;
    if (now.tv_nsec >= 1000000000L) {
        now.tv_sec += 1;
        now.tv_nsec -= 1000000000L;
    }
}

template <class F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int clock_gettime(clockid_t id, struct timespec* t) {
    if (id == CLOCK_REALTIME && Still()) {
        *t = now;
        return 0;
    }
    static auto real = Next<int (*)(clockid_t, struct timespec*)>("clock_gettime");
    return real(id, t);
}

int gettimeofday(struct timeval* tv, void* tz) {
    if (Still() && tv != nullptr) {
        tv->tv_sec = now.tv_sec;
        tv->tv_usec = now.tv_nsec / 1000;
        return 0;
    }
    static auto real = Next<int (*)(struct timeval*, void*)>("gettimeofday");
    return real(tv, tz);
}

time_t time(time_t* out) {
    if (Still()) {
        if (out != nullptr) *out = now.tv_sec;
        return now.tv_sec;
    }
    static auto real = Next<time_t (*)(time_t*)>("time");
    return real(out);
}

int nanosleep(const struct timespec* request, struct timespec* remaining) {
    if (Still()) {
        Advance(*request);
        if (remaining != nullptr) *remaining = timespec{};
        return 0;
    }
    static auto real = Next<int (*)(const struct timespec*, struct timespec*)>("nanosleep");
    return real(request, remaining);
}

}  // extern "C"
