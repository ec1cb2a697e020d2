// grimtok-report: what grimtok's run of a day would do in a node, and how
// the node's echo areas stand, without changing a file; what the node's
// last run did, as its log tells it; and how the node stands, for a
// monitoring system.
//
//   grimtok-report [--node DIR] [--date YYYY-MM-DD] [--areas] [--run] [--json] [--cp866]
//   grimtok-report [--node DIR] --last-run [--cp866]
//   grimtok-report [--node DIR] --check [--date YYYY-MM-DD]
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include "platform/platform_word.h"
#include "platform/posix/host_names.h"
#include "preview/area_table.h"
#include "preview/check.h"
#include "preview/last_run.h"
#include "preview/output.h"
#include "preview/overlay_os.h"
#include "shared/calendar.h"
#include "preview/run_preview.h"

namespace {

constexpr int ShownStatus = 0;
constexpr int NoNodeStatus = 1;
constexpr int UsageStatus = 2;

constexpr const char* Usage =
    "usage: grimtok-report [--node DIR] [--date YYYY-MM-DD] [--areas] [--run] [--json] [--cp866]\n"
    "       grimtok-report [--node DIR] --last-run [--cp866]\n"
    "       grimtok-report [--node DIR] --check [--date YYYY-MM-DD]\n"
    "\n"
    "Shows what grimtok's run of a day would do in a node (the directory of its\n"
    "grimtok.cfg: the current one, or DIR), and how its echo areas stand.\n"
    "No file is written, created, moved or erased.\n"
    "\n"
    "  --node DIR         the node in DIR instead of the current directory\n"
    "  --date YYYY-MM-DD  the day of the run (default: today)\n"
    "  --run              show the run only\n"
    "  --areas            show the echo areas, the corpse list and the letter queue only\n"
    "  --json             one JSON object with the same content\n"
    "  --cp866            texts as their code page 866 bytes instead of UTF-8\n"
    "  --last-run         what the last run did, as the log tells it; nothing when it did nothing\n"
    "  --check            one status line, exit status 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN\n"
    "  --version          the version\n"
    "  -h, --help         this text\n";

struct Options {
    std::optional<std::string> date;
    std::optional<std::string> node;
    bool run = false;
    bool areas = false;
    bool json = false;
    bool cp866 = false;
    bool lastRun = false;
    bool check = false;
};

int Refuse(const std::string& why) {
    std::cerr << "grimtok-report: " << why << "\n" << "try 'grimtok-report --help'\n";
    return UsageStatus;
}

// The version of the program whose run it previews: the words between the
// program's name and the platform word of its version line.
std::string Version() {
    const std::string line(reinterpret_cast<const char*>(VersionLine.ch), VersionLine.len);
    const size_t from = line.find(' ') + 1;
    return line.substr(from, line.find(' ', from) - from);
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

// The options and the faults of their combinations: "" when they go
// together.
std::string Parse(int argc, char** argv, Options& options, bool& shown) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An option with a value: "--name value" or "--name=value".
        auto value = [&](const char* name, std::optional<std::string>& into, const char* what) {
            const std::string n = name;
            if (arg == n) {
                if (i + 1 >= argc) return n + " needs " + what;
                into = argv[++i];
            } else {
                into = arg.substr(n.size() + 1);
            }
            return std::string();
        };
        if (arg == "-h" || arg == "--help") {
            std::cout << Usage;
            shown = true;
            return "";
        } else if (arg == "--version") {
            std::cout << "grimtok-report " << Version() << " (JSON schema " << preview::JsonSchema << ")\n";
            shown = true;
            return "";
        } else if (arg == "--date" || arg.rfind("--date=", 0) == 0) {
            if (std::string why = value("--date", options.date, "a day, YYYY-MM-DD"); !why.empty()) return why;
        } else if (arg == "--node" || arg.rfind("--node=", 0) == 0) {
            if (std::string why = value("--node", options.node, "a directory"); !why.empty()) return why;
            if (options.node->empty()) return "--node needs a directory";
        } else if (arg == "--run") {
            options.run = true;
        } else if (arg == "--areas") {
            options.areas = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--cp866") {
            options.cp866 = true;
        } else if (arg == "--last-run") {
            options.lastRun = true;
        } else if (arg == "--check") {
            options.check = true;
        } else {
            return "unknown option '" + arg + "'";
        }
    }
    const bool preview = options.run || options.areas || options.json;
    if (options.lastRun && (options.check || preview || options.date)) {
        return "--last-run tells the log's last run: it takes no --check, --run, --areas, --json or --date";
    }
    if (options.check && (preview || options.cp866)) {
        return "--check shows one status line: it takes no --run, --areas, --json or --cp866";
    }
    return "";
}

// The log's last run, read from the disk as the run would open the log;
// nullopt when there is no log.
std::optional<preview::LoggedRun> LastRun(const preview::RunPreview& run) {
    std::string bytes;
    if (!preview::OverlayOs::ReadReal(run.logKey, OsLinkRule::SameOwner, bytes)) return std::nullopt;
    return preview::LastRunOfLog(bytes);
}

DayNumber DayOf(const timespec& t) {
    struct tm tm;
    localtime_r(&t.tv_sec, &tm);
    return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

int Check(const timespec& start, const Options& options, const std::string& node) {
    // The run first: it needs the run-wide state as a process starts.
    const preview::RunPreview run = preview::PreviewRun(start);
    const preview::NodeState state = preview::ReadNodeState(start);
    const preview::Report report{DayOf(start), node, &run, nullptr, &state.utf8Files};
    const preview::CheckResult result = preview::CheckNode(report, LastRun(run), !options.date);
    std::cout << result.line << "\n";
    return static_cast<int>(result.status);
}

int Show(const timespec& start, const Options& options, const std::string& node) {
    const preview::Encoding encoding = options.cp866 ? preview::Encoding::Cp866 : preview::Encoding::Utf8;
    if (options.lastRun) {
        const preview::RunPreview run = preview::PreviewRun(start);
        preview::WriteLastRun(std::cout, LastRun(run), run.logShown, start.tv_sec, encoding);
        return ShownStatus;
    }
    const bool both = options.run == options.areas;
    std::optional<preview::RunPreview> run;
    if (both || options.run) run = preview::PreviewRun(start);
    // The areas are read in any case: the configuration files' warnings
    // come with them.
    const preview::NodeState state = preview::ReadNodeState(start);
    const preview::Report report{DayOf(start), node, run ? &*run : nullptr, both || options.areas ? &state : nullptr,
                                 &state.utf8Files};
    if (options.json) {
        preview::WriteJson(std::cout, report, encoding);
    } else {
        for (const std::string& file : state.utf8Files) {
            std::cerr << "grimtok-report: warning: " << preview::Utf8(file) << " " << preview::Utf8Warning << "\n";
        }
        preview::WriteText(std::cout, report, encoding);
    }
    return ShownStatus;
}

}  // namespace

int main(int argc, char** argv) {
    // A monitoring system is told of a fault of its command as of any
    // other it cannot tell past: UNKNOWN, on the status line.
    const bool checking = std::find(argv + 1, argv + argc, std::string("--check")) != argv + argc;
    auto refuse = [&](const std::string& why) {
        if (!checking) return Refuse(why);
        std::cout << preview::CannotTell(why).line << "\n";
        return static_cast<int>(preview::CheckStatus::Unknown);
    };
    Options options;
    bool shown = false;
    if (std::string why = Parse(argc, argv, options, shown); !why.empty()) return refuse(why);
    if (shown) return ShownStatus;
    timespec start{};
    if (!StartMoment(options, start)) {
        return refuse("'" + *options.date + "' is not a day from 1980-01-01 to 2107-12-31 written YYYY-MM-DD");
    }
    // Without a node there is nothing to tell: for --check, that it cannot.
    auto noNode = [&](const std::string& why) {
        if (options.check) {
            std::cout << preview::CannotTell(why).line << "\n";
            return static_cast<int>(preview::CheckStatus::Unknown);
        }
        std::cerr << "grimtok-report: " << why << "\n";
        return NoNodeStatus;
    };
    if (options.node && chdir(options.node->c_str()) != 0) {
        return noNode("cannot enter " + *options.node + ": " + std::strerror(errno));
    }
    char here[PATH_MAX];
    const std::string node = getcwd(here, sizeof here) != nullptr ? here : ".";
    if (!NodeHere()) {
        return noNode("no grimtok.cfg in " + node +
                      ": run it in the directory of a node's grimtok.cfg, or name that directory with --node");
    }
    int status = ShownStatus;
    try {
        status = options.check ? Check(start, options, node) : Show(start, options, node);
    } catch (const std::exception& e) {
        return noNode("cannot read the node in " + node + ": " + e.what());
    }
    std::cout.flush();
    return status;
}
