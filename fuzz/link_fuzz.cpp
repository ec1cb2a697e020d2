// LINK and LINKMANAGER statements: the link pass over the input as
// ventrix.cfg, and over the same text as an include file.  What reaches
// the letters must be a link address, a name and a password within their
// limits.
#include "config/settings.h"
#include "config/store.h"
#include "fuzz_support.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "run/run_state.h"
#include "tosser/reader.h"
#include "tosser/statements.h"

using namespace grimtok_fuzz;

namespace {

size_t linkCalls = 0;

void CheckLink(const Str255& address, const Str255& name, const Str255& password) {
    ++linkCalls;
    auto all = [&] { return Show(T(address)) + " | " + Show(T(name)) + " | " + Show(T(password)); };
    Check(address.len >= 1 && address.len <= LinkAddressLimit, "a link address has 1 to 23 characters", all);
    Check(IsAddressText(address), "a link address holds digits, ':', '/' and '.' alone", all);
    Check(name.len <= LinkNameLimit, "a link name has at most 36 characters", all);
    Check(password.len >= 1 && password.len <= LinkPasswordLimit, "a password has 1 to 72 characters", all);
}

size_t CountLines(const std::string& text) {
    size_t lines = 1;
    for (char c : text) lines += c == '\r' || c == '\n';
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartInput();
    std::string input(reinterpret_cast<const char*>(data), size);
    LinkLetters = &CheckLink;
    linkCalls = 0;
    Memory().WriteFile("cfg\\ventrix.cfg", input);
    Memory().WriteFile("cfg\\links.cfg", input);
    Settings.Path = S("cfg");
    Settings.AllDay = 30;
    ::Run.NodeAddress = S("2:5020/1234");
    CreateEmptyStore();
    // The include file as a full read records it, after no DAY rules.
    WriteNameDaysRecord(DaysStore, 0, "cfg\\links.cfg"_cp, 1);

    EndsRun([] { ReadTosserConfig(";;L;"_cp); });
    Check(linkCalls <= CountLines(input), "at most one link a line");

    linkCalls = 0;
    PendingIoResult = 0;
    EndsRun([] {
        Str255 name;
        AssignString(name, "cfg\\links.cfg"_cp);
        StatementSelector links;
        AssignString(links, "L;"_cp);
        ReadTosserInclude(name, links, 1);
    });
    Check(linkCalls <= CountLines(input), "at most one link a line");
    return 0;
}
