// grimtok-report --check: how the node stands, as one status line and the
// exit status of a monitoring plugin: OK when the run of the day would
// report nothing, WARNING when it would warn (or a configuration file
// looks like UTF-8), CRITICAL when it would end on an error or the last run
// in the log did, UNKNOWN when there is no node to tell of.
#pragma once

#include <optional>
#include <string>

#include "preview/last_run.h"
#include "preview/output.h"

namespace preview {

enum class CheckStatus : int { Ok = 0, Warning = 1, Critical = 2, Unknown = 3 };

struct CheckResult {
    CheckStatus status;
    std::string line;  // UTF-8, without its line end
};

// The status of the previewed run (report.run, report.utf8Files) and of the
// last run of the log (nullopt: there is no log).
CheckResult CheckNode(const Report& report, const std::optional<LoggedRun>& last, bool today);
// The line of a node that cannot be told of, and why.
CheckResult CannotTell(const std::string& why);

}  // namespace preview
