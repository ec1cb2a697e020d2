// grimtok-report: what grimtok's run of a day would do in the node of the
// working directory, and how the node's echo areas stand, without changing
// a file.
//
//   grimtok-report [--date YYYY-MM-DD] [--areas] [--run] [--json] [--cp866]
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "platform/posix/host_names.h"
#include "preview/area_table.h"
#include "preview/output.h"
#include "shared/calendar.h"
#include "preview/run_preview.h"

namespace {

constexpr int ShownStatus = 0;
constexpr int NoNodeStatus = 1;
constexpr int UsageStatus = 2;

constexpr const char* Usage =
    "usage: grimtok-report [--date YYYY-MM-DD] [--areas] [--run] [--json] [--cp866]\n"
    "\n"
    "Shows what grimtok's run of a day would do in the node of the current\n"
    "directory (the directory of its grimtok.cfg), and how its echo areas stand.\n"
    "No file is written, created, moved or erased.\n"
    "\n"
    "  --date YYYY-MM-DD  the day of the run (default: today)\n"
    "  --run              show the run only\n"
    "  --areas            show the echo areas, the corpse list and the letter queue only\n"
    "  --json             one JSON object with the same content\n"
    "  --cp866            texts as their code page 866 bytes instead of UTF-8\n"
    "  -h, --help         this text\n";

struct Options {
    std::optional<std::string> date;
    bool run = false;
    bool areas = false;
    bool json = false;
    bool cp866 = false;
};

int Refuse(const std::string& why) {
    std::cerr << "grimtok-report: " << why << "\n" << "try 'grimtok-report --help'\n";
    return UsageStatus;
}


// A calendar day the host's clock can show and the program's file times
// can hold.
bool ParseDay(const std::string& text, int& year, int& month, int& day) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    year = std::stoi(text.substr(0, 4));
    month = std::stoi(text.substr(5, 2));
    day = std::stoi(text.substr(8, 2));
    if (year < 1980 || year > 2107 || month < 1 || month > 12 || day < 1 || day > 31) return false;
    // A day of the program's calendar (one past its month's end would be
    // carried into the next month) that the host's clock shows too: the
    // clock knows no 29 February 2100, which the program's calendar has.
    const bool programDay = AddDaysToDate({year, month, day}, 0) == year * 10000 + month * 100 + day;
    const bool clockDay = !(month == 2 && day == 29 && year % 100 == 0 && year % 400 != 0);
    return programDay && clockDay;
}

// The moment the run is previewed at: now, or the same time of day on the
// day asked for.
bool StartMoment(const Options& options, timespec& start) {
    clock_gettime(CLOCK_REALTIME, &start);
    if (!options.date) return true;
    int year = 0, month = 0, day = 0;
    if (!ParseDay(*options.date, year, month, day)) return false;
    struct tm tm;
    localtime_r(&start.tv_sec, &tm);
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    if (t == static_cast<time_t>(-1)) return false;
    start.tv_sec = t;
    return true;
}

// The run starts by opening grimtok.cfg of the working directory; without
// one there is no node to preview.
bool NodeHere() {
    char path[HostPathRoom];
    ResolveHostName("grimtok.cfg", path);
    return access(path, R_OK) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::cout << Usage;
            return ShownStatus;
        } else if (arg == "--date" || arg.rfind("--date=", 0) == 0) {
            if (arg == "--date") {
                if (i + 1 >= argc) return Refuse("--date needs a day, YYYY-MM-DD");
                options.date = argv[++i];
            } else {
                options.date = arg.substr(7);
            }
        } else if (arg == "--run") {
            options.run = true;
        } else if (arg == "--areas") {
            options.areas = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--cp866") {
            options.cp866 = true;
        } else {
            return Refuse("unknown option '" + arg + "'");
        }
    }
    timespec start{};
    if (!StartMoment(options, start)) {
        return Refuse("'" + *options.date + "' is not a day from 1980-01-01 to 2107-12-31 written YYYY-MM-DD");
    }
    char here[PATH_MAX];
    std::string node = getcwd(here, sizeof here) != nullptr ? here : ".";
    if (!NodeHere()) {
        std::cerr << "grimtok-report: no grimtok.cfg in " << node
                  << ": run it in the directory of a node's grimtok.cfg\n";
        return NoNodeStatus;
    }
    bool both = options.run == options.areas;

    // The run first: it needs the run-wide state as a process starts.
    std::optional<preview::RunPreview> run;
    if (both || options.run) run = preview::PreviewRun(start);
    std::optional<preview::NodeState> state;
    if (both || options.areas) state = preview::ReadNodeState(start);

    struct tm tm;
    localtime_r(&start.tv_sec, &tm);
    preview::Report report{(tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday, node,
                           run ? &*run : nullptr, state ? &*state : nullptr};
    preview::Encoding encoding = options.cp866 ? preview::Encoding::Cp866 : preview::Encoding::Utf8;
    if (options.json) {
        preview::WriteJson(std::cout, report, encoding);
    } else {
        preview::WriteText(std::cout, report, encoding);
    }
    std::cout.flush();
    return ShownStatus;
}
