// The grimtok.cfg compiler: the store made afresh from the input as
// grimtok.cfg, with the parts after "=====" lines as the list files
// kill.lst and ever.lst.  When the compilation finishes, the settings and
// the records it left must be usable.
#include "config/settings.h"
#include "config/store.h"
#include "config/store_check.h"
#include "fuzz_support.h"
#include "platform/files.h"
#include "shared/run_state.h"

using namespace grimtok_fuzz;

namespace {

// Only the Latin letters a to z count as lower case here; bytes above 0x7F pass unchecked. The
// message is built by the callable, so a good name costs no string work.
void CheckAreaName(const Str255& name, const char* file) {
    for (unsigned i = 0; i < name.len; ++i) {
        uint8_t c = name.ch[i];
        auto where = [&] { return std::string(file) + ": " + Show(T(name)); };
        Check(!(c >= 'a' && c <= 'z'), "area names are upper-cased", where);
        Check(c != ' ', "an area name holds no blank", where);
    }
}

// A log or flag file named like a store file or grimtok.cfg writes into it
// or erases it: the store is then not what the compilation made.
bool NamesOwnFile(const Str255& name) {
    // The names below are compared in the key form of the in-memory file system, not byte for byte
    // as the configuration spells them.
    std::string key = grimtok_test::MemoryOs::Key(name.ch, name.len);
    for (const char* own : {"DAYS.CRE", "EVER.CRE", "KILL.CRE", "INCLUDE.CRE", "KOLLDAY.CRE", "GRIMTOK.CFG"}) {
        if (key == own) return true;
    }
    return false;
}

// Reads through the store's file variables, so it must run while they are still open, before
// CloseStoreFiles. Settings are compared with their records first, then the counts and the area
// names.
void CheckCompiledStore() {
    Check(!IsWordTooLong(Settings.Path) && Settings.Path.len <= 244, "PATH is set and fits",
          [&] { return Show(T(Settings.Path)); });
    Check(!IsWordTooLong(Settings.WherePut) && Settings.WherePut.len <= 243, "WHEREPUT is set and fits",
          [&] { return Show(T(Settings.WherePut)); });
    Check(Settings.AllDay != 0, "ALLDAY is not 0");
    Check(SameString(ReadStringRecord(EverStore, EverPath), Settings.Path), "ever.cre holds PATH");
    Check(SameString(ReadStringRecord(EverStore, EverWherePut), Settings.WherePut), "ever.cre holds WHEREPUT");
    Check(SameString(ReadStringRecord(EverStore, EverLogFile), Settings.LogFile), "ever.cre holds the log");
    Check(ReadIntRecord(KolldayStore, KollAllDay) == Settings.AllDay, "kollday.cre holds ALLDAY");
    Check(ReadIntRecord(KolldayStore, KollHowMany) == Settings.HowMany, "kollday.cre holds HOWMANY");
    // From here on the checks need the store files as the compilation left them, so such an input
    // skips the rest, the final I/O check included.
    if (NamesOwnFile(Settings.LogFile) || NamesOwnFile(Settings.SetFlag)) return;
    uint32_t ever = RecordCount(EverStore), kill = RecordCount(KillStore), days = RecordCount(DaysStore);
    // The run's counts are signed and RecordCount is not, hence the casts.
    Check(static_cast<int32_t>(ever) == ::Run.EverCount && static_cast<int32_t>(kill) == ::Run.KillCount &&
              static_cast<int32_t>(days) == ::Run.DayRuleCount,
          "the counts are the store's");
    // The records before EverFirstArea are left out, as ever.cre also holds settings such as PATH,
    // which may have lower-case letters and blanks.
    for (uint32_t n = EverFirstArea; n < ever; ++n) CheckAreaName(ReadStringRecord(EverStore, n), "ever.cre");
    for (uint32_t n = KillFirstArea; n < kill; ++n) CheckAreaName(ReadStringRecord(KillStore, n), "kill.cre");
    for (uint32_t n = 0; n < days; ++n) {
        NameDaysRecord r = ReadNameDaysRecord(DaysStore, n);
        Check(r.name.len != 0, "a DAY rule names an area");
        for (unsigned i = 0; i < r.name.len; ++i) {
            Check(!(r.name.ch[i] >= 'a' && r.name.ch[i] <= 'z'), "DAY areas are upper-cased",
                  [&] { return Show(T(r.name)); });
        }
    }
    // One look at the I/O result at the end stands for all the reads above.
    Check(TakeIoResult() == 0, "the store reads back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartInput();
    // There is at least one part, even for empty input, so parts[0] exists. A list file without
    // its part is not created, and parts after the third are ignored.
    std::vector<std::string> parts = SplitInput(data, size);
    Memory().WriteFile("grimtok.cfg", parts[0]);
    if (parts.size() > 1) Memory().WriteFile("kill.lst", parts[1]);
    if (parts.size() > 2) Memory().WriteFile("ever.lst", parts[2]);

    bool ended = Ends(LoadCompiledStore(true));
    // An input that ends the run early is a valid outcome with nothing to check. Files it left
    // open are forgotten by the next StartInput.
    if (!ended) {
        CheckCompiledStore();
        CloseStoreFiles();
        // With the store closed, a handle still open can only belong to another file, such as
        // grimtok.cfg or a list.
        Check(Memory().OpenHandles() == 0, "every file is closed after the compilation");
    }
    return 0;
}
