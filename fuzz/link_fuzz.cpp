// LINK and LINKMANAGER statements: the link pass over the input as
// ventrix.cfg, and over the same text as an include file.  What reaches
// the letters must be a link address, a name and a password within their
// limits.
#include "shared/scan.h"
#include "config/settings.h"
#include "config/store.h"
#include "fuzz_support.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "shared/run_state.h"
#include "tosser/reader.h"
#include "tosser/statements.h"

using namespace grimtok_fuzz;

namespace {

size_t linkCalls = 0;

Outcome CheckLink(void*, const Str255& address, const Str255& name, const Str255& password) {
    ++linkCalls;
    auto all = [&] { return Show(T(address)) + " | " + Show(T(name)) + " | " + Show(T(password)); };
    Check(address.len >= 1 && address.len <= LinkAddressLimit, "a link address has 1 to 23 characters", all);
    Check(IsAddressText(address), "a link address holds digits, ':', '/' and '.' alone", all);
    Check(name.len <= LinkNameLimit, "a link name has at most 35 characters", all);
    Check(password.len >= 1 && password.len <= LinkPasswordLimit, "a password has 1 to 71 characters", all);
    return Outcome::GoOn;
}

Outcome NoArea(void*, const Str255&, const Str255&, const StatementSource&, const Str255&) {
    Fail("the link pass hands on no echo area", std::string());
}

constexpr StatementHandlers Links = {nullptr, &NoArea, &CheckLink};

size_t CountLines(const std::string& text) {
    size_t lines = 1;
    for (char c : text) lines += c == '\r' || c == '\n';
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartInput();
    std::string input(reinterpret_cast<const char*>(data), size);
    linkCalls = 0;
    Memory().WriteFile("cfg\\ventrix.cfg", input);
    Memory().WriteFile("cfg\\links.cfg", input);
    Settings.Path = S("cfg");
    Settings.AllDay = 30;
    ::Run.NodeAddress = S("2:5020/1234");
    CreateEmptyStore();
    // The include file as a full read records it, after no DAY rules.
    WriteNameDaysRecord(DaysStore, 0, "cfg\\links.cfg"_cp, 1);

    static_cast<void>(ReadTosserConfig(TosserPass::LinkPass, Links));
    Check(linkCalls <= CountLines(input), "at most one link a line");

    linkCalls = 0;
    PendingIoResult = {IoOk, 0};
    Str255 name;
    AssignString(name, "cfg\\links.cfg"_cp);
    static_cast<void>(ReadTosserInclude(name, TosserPass::LinkPass, 1, Links));
    Check(linkCalls <= CountLines(input), "at most one link a line");
    return 0;
}
