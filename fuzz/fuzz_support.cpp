/*
 * Gives each fuzz input a fresh start in one long-lived process, and turns a broken invariant into
 * an abort. One in-memory file system serves all inputs and is emptied, not rebuilt, so the global
 * file variables and records must be set back along with it. StartInput does this and has to run
 * before CreateEmptyStore, which creates its files under the names bound there.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/settings.h"
#include "config/store.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "run/run.h"
#include "shared/run_state.h"

namespace grimtok_fuzz {

grimtok_test::MemoryOs& Memory() {
    static grimtok_test::MemoryOs os;
    return os;
}

namespace {

// Sets the fields by hand instead of closing, as the handle no longer exists; zeroing fill and pos
// drops the bytes buffered from the previous input.
void Forget(TextFile& t) {
    t.mode = TextMode::Closed;
    t.fill = 0;
    t.pos = 0;
}

void Forget(RecordFile& f) { f.open = false; }

}  // namespace

void StartInput() {
    Memory().Reset();
    PendingIoResult = {IoOk, 0};
    Console.fill = 0;
    // Files a run that ended early left open: their handles are gone with
    // the old file system.
    for (TextFile* t : {&OwnConfigText, &TosserConfigText, &WorkText}) Forget(*t);
    for (RecordFile* f : {&CorpseListFile, &LetterQueueFile, &DaysStore, &EverStore, &IncludeStore, &KillStore,
                          &KolldayStore}) {
        Forget(*f);
    }
    ResetRunState();
    ResetSettings();
    // These two assignments must follow the resets above, which would otherwise undo them.
    AssignString(::Run.NodeAddress, WordTooLong);
    AssignString(Settings.WherePut, WordTooLong);
    AssignFile(CorpseListFile, "grimtok.trp"_cp);
    AssignFile(LetterQueueFile, "grimtok.let"_cp);
    AssignText(OwnConfigText, "grimtok.cfg"_cp);
    AssignFile(DaysStore, "days.cre"_cp);
    AssignFile(EverStore, "ever.cre"_cp);
    AssignFile(KillStore, "kill.cre"_cp);
    AssignFile(IncludeStore, "include.cre"_cp);
    AssignFile(KolldayStore, "kollday.cre"_cp);
    ComputeToday();
}

void CreateEmptyStore() {
    CreateRecords(DaysStore, NameDaysRecordSize);
    CreateRecords(EverStore, StringRecordSize);
    CreateRecords(KillStore, StringRecordSize);
    CreateRecords(IncludeStore, NameDaysRecordSize);
    CreateRecords(KolldayStore, IntRecordSize);
    Check(TakeIoResult() == 0, "the empty store is created");
}

// Example: "a\r\n=====\r\nb" gives "a" and "b". The result has at least one part, which may be
// empty.
std::vector<std::string> SplitInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        size_t at = text.find("\n=====", from);
        if (at == std::string::npos) break;
        size_t end = at + 6;
        if (end < text.size() && text[end] == '\r') ++end;
        // Five signs not followed by a line end, as in "======", are ordinary text; the search
        // resumes past this line feed so as not to find it again.
        if (end >= text.size() || text[end] != '\n') {
            from = at + 1;
            continue;
        }
        // The line end before the marker belongs to it: CR LF or LF.
        size_t cut = at > 0 && text[at - 1] == '\r' ? at - 1 : at;
        parts.push_back(text.substr(0, cut));
        text.erase(0, end + 1);
        from = 0;
    }
    parts.push_back(text);
    return parts;
}

// The backslash is escaped too, as \x5C, so a literal "\x0A" in the input cannot be mistaken for
// an escaped line feed.
std::string Show(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

void Fail(const char* what, const std::string& detail) {
    fprintf(stderr, "\ninvariant broken: %s\n%s\n", what, detail.c_str());
    abort();
}

}  // namespace grimtok_fuzz
