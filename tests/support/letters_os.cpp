/*
 * Puts a settable clock and chosen file failures between the code under test and the test backend.
 * Open decides by name which files fail and remembers their handles, because WriteAt and Close are
 * given only a handle. The functions in the table are plain ones and find their state through
 * LettersOs::current, so one instance at a time can be in use. Everything not replaced goes
 * straight to the backend below.
 */
#include "support/letters_os.h"

#include <ctime>

namespace letters_test {

LettersOs* LettersOs::current = nullptr;

namespace {

bool EndsWith(const Str255& name, const std::string& tail) {
    // An empty text matches nothing, which is what turns off each failure a test has not set.
    if (tail.empty() || tail.size() > name.len) return false;
    return std::string(reinterpret_cast<const char*>(name.ch) + name.len - tail.size(), tail.size()) == tail;
}

// Whether the file being created is one to fail: its name ends with the
// text and, with failOnly, it is the failOnly-th such file.
bool Chosen(LettersOs& os, const Str255& name, const std::string& tail) {
    if (!EndsWith(name, tail)) return false;
    // Open raises the count before asking, so the first matching file is number 1.
    return os.failOnly == 0 || os.matchingCreates == os.failOnly;
}

OsResult Open(const Str255& name, OsOpenMode mode, OsLinkRule links, OsHandle* handle) {
    LettersOs& os = *LettersOs::current;
    bool creating = CreatesFile(mode);
    // One condition for all three texts, so a file that matches several is counted once.
    if (creating && (EndsWith(name, os.failCreate) || EndsWith(name, os.failWrite) || EndsWith(name, os.failClose))) {
        ++os.matchingCreates;
    }
    if (creating && Chosen(os, name, os.failCreate)) return OsFailure(28);  // no room
    OsResult r = os.layer.below->Open(name, mode, links, handle);
    if (!Failed(r) && Chosen(os, name, os.failWrite)) os.failingWrites.insert(*handle);
    if (!Failed(r) && Chosen(os, name, os.failClose)) os.failingCloses.insert(*handle);
    return r;
}

OsResult Rename(const Str255& from, const Str255& to) {
    LettersOs& os = *LettersOs::current;
    // Fails before the backend below is reached, so the file keeps its old name.
    if (EndsWith(to, os.failRename)) return OsFailure(5);
    if (EndsWith(to, os.takeBeforeRename)) {
        os.takeBeforeRename.clear();  // once
        OsHandle h = 0;
        // Goes to the layer below directly, so this file is neither counted nor made to fail.
        if (!Failed(os.layer.below->Open(to, OsOpenMode::CreateTruncate, OsLinkRule::Follow, &h))) {
            os.layer.below->WriteAt(h, 0, "theirs", 6);
            os.layer.below->Close(h);
        }
    }
    return os.layer.below->Rename(from, to);
}

OsResult WriteAt(OsHandle h, uint32_t offset, const void* buffer, uint32_t count) {
    LettersOs& os = *LettersOs::current;
    if (os.failingWrites.count(h) != 0) {
        // Half of it reaches the disk before the failure.
        os.layer.below->WriteAt(h, offset, buffer, count / 2);
        return OsFailure(28);
    }
    return os.layer.below->WriteAt(h, offset, buffer, count);
}

OsResult Close(OsHandle h) {
    LettersOs& os = *LettersOs::current;
    // The marks go with the handle, or a later file given the same number would fail too. The real
    // close happens even when a failure is reported, so no handle leaks.
    os.failingWrites.erase(h);
    OsResult r = os.layer.below->Close(h);
    if (os.failingCloses.erase(h) != 0) return OsFailure(5);
    return r;
}

void LocalTime(OsDateTime* now) {
    LettersOs& os = *LettersOs::current;
    ++os.clockReadings;
    time_t seconds = static_cast<time_t>(os.clockMs / 1000);
    struct tm tm;
    // clockMs already counts local time, so the UTC conversion is right and the host's time zone
    // has no effect. A remainder of 234 ms is given as 23 hundredths.
    gmtime_r(&seconds, &tm);
    *now = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday, tm.tm_hour, tm.tm_min, tm.tm_sec,
            static_cast<int32_t>(os.clockMs % 1000 / 10)};
    os.clockMs += 1;  // reading the clock takes a moment
}

void Sleep(uint32_t ms) {
    LettersOs& os = *LettersOs::current;
    os.sleptMilliseconds += ms;
    // Only the clock moves; the test does not really wait.
    os.clockMs += ms;
}

}  // namespace

// base and layer are constructed before this body, so the table already holds the entries of the
// backend below and just these six are replaced.
LettersOs::LettersOs() {
    layer.table.Open = letters_test::Open;
    layer.table.WriteAt = letters_test::WriteAt;
    layer.table.Close = letters_test::Close;
    layer.table.Rename = letters_test::Rename;
    layer.table.LocalTime = letters_test::LocalTime;
    layer.table.Sleep = letters_test::Sleep;
    current = this;
    SetClock(2026, 12, 16, 10, 20, 30, 0);
}

LettersOs::~LettersOs() { current = nullptr; }

void LettersOs::SetClock(int year, int month, int day, int hour, int minute, int second, int hundredths) {
    struct tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm is the inverse of the gmtime_r in LocalTime. 25 hundredths add 250 ms.
    clockMs = static_cast<int64_t>(timegm(&tm)) * 1000 + hundredths * 10;
}

}  // namespace letters_test
