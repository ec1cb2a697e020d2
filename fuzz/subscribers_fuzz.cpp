// Subscriber lists: a full read of the input as ventrix.cfg (the parts
// after "=====" lines are include files inc1.cfg, inc2.cfg, ...), where the
// survey of every echo area finds its subscriber list and scans it.  Each
// record must hold 1 to 10 full addresses, each followed by one blank.
#include <string>

#include "config/settings.h"
#include "config/store.h"
#include "fuzz_support.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "shared/run_state.h"
#include "tosser/reader.h"
#include "tosser/statements.h"
#include "tosser/subscribers.h"

using namespace grimtok_fuzz;

namespace {

// Counters shared by the handler and the sink, which are given null contexts. The areas count
// starts afresh with each input, the other two with each area.
size_t areas = 0;
size_t records = 0;
size_t sinkRoom = 0;

bool IsDigits(const std::string& s) {
    if (s.empty() || s.size() > 5) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// zone:net/node or zone:net/node.point, each part 1 to 5 digits.
bool IsListAddress(const std::string& a) {
    // A second colon, slash or dot stays inside one of the parts and fails IsDigits there. For
    // "2:5020/1042.7" the marks stand at 1, 6 and 11, which gives the parts "2", "5020", "1042"
    // and "7".
    size_t colon = a.find(':'), slash = a.find('/'), dot = a.find('.');
    if (colon == std::string::npos || slash == std::string::npos || slash < colon) return false;
    if (!IsDigits(a.substr(0, colon)) || !IsDigits(a.substr(colon + 1, slash - colon - 1))) return false;
    if (dot == std::string::npos) return IsDigits(a.substr(slash + 1));
    return dot > slash && IsDigits(a.substr(slash + 1, dot - slash - 1)) && IsDigits(a.substr(dot + 1));
}

bool Sink(void*, const Str255& record) {
    std::string r = T(record);
    // The loop below rests on this: with a blank at the end, a search that starts inside the
    // record finds one. Two blanks in a row give an empty address, which IsListAddress refuses.
    Check(!r.empty() && r.back() == ' ', "a record ends with a blank", [&] { return Show(r); });
    size_t count = 0;
    for (size_t from = 0; from < r.size();) {
        size_t blank = r.find(' ', from);
        std::string address = r.substr(from, blank - from);
        Check(IsListAddress(address), "a record holds full addresses", [&] { return Show(r); });
        ++count;
        from = blank + 1;
    }
    Check(count >= 1 && count <= AddressesPerRecord, "a record holds 1 to 10 addresses", [&] { return Show(r); });
    // A refused record has still been checked above but is not counted, so records holds what the
    // sink accepted.
    if (records == sinkRoom) return false;
    ++records;
    return true;
}

Outcome ScanArea(void*, const Str255& name, const Str255& path, const StatementSource& source, const Str255& rest) {
    Check(name.len != 0 && !IsWordTooLong(name), "an area has a name");
    Check(path.len != 0 && path.len <= BasePathLimit && !IsWordTooLong(path), "an area has a path that fits");
    ++areas;
    // Cleared before the scan, as the check after it compares the count with this area alone.
    records = 0;
    // Every fourth area's sink refuses its second record.
    sinkRoom = areas % 4 == 0 ? 1 : SIZE_MAX;
    Str255 list = FindSubscriberList(rest, source);
    SubscriberScan scan{};
    Outcome o = ScanSubscribers(list, source, name, SubscriberRecordSink{nullptr, &Sink}, scan);
    // A scan cut short by a bad list or a refusing sink may have met addresses without a record to
    // show for them, so the count is compared only after a scan that had neither.
    if (!scan.listError && !scan.sinkFailed) {
        Check(scan.anyAddress == (records != 0), "an area with addresses gives records, one without none");
    }
    Check(!(scan.sinkFailed && scan.listError), "a scan stops for one reason");
    return o;
}

Outcome NoLink(void*, const Str255&, const Str255&, const Str255&) {
    Fail("a full read hands on no link", std::string());
}

constexpr StatementHandlers Areas = {nullptr, &ScanArea, &NoLink};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartInput();
    std::vector<std::string> parts = SplitInput(data, size);
    // Which areas get a refusing sink depends on this count, so without the reset an input could
    // behave differently when run again alone.
    areas = 0;
    Memory().WriteFile("cfg\\ventrix.cfg", parts[0]);
    for (size_t k = 1; k < parts.size(); ++k) Memory().WriteFile("inc" + std::to_string(k) + ".cfg", parts[k]);
    // Must name the directory in which ventrix.cfg was written above.
    Settings.Path = S("cfg");
    Settings.AllDay = 30;
    CreateEmptyStore();

    static_cast<void>(ReadTosserConfig(TosserPass::FullRead, Areas));
    return 0;
}
