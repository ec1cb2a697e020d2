/*
 * Turns a previewed run and the last logged run into one status line for a monitor. CheckNode
 * counts the messages in one pass and builds the figures, then tries the causes from the gravest
 * down and returns at the first that holds. An error ahead thus hides an error in the log, which
 * hides a warning, which hides a UTF-8 file. Line gives each result its common form.
 */
#include "preview/check.h"

#include <algorithm>

namespace preview {

namespace {

// The text of a status line: one line, and no bar, which begins the
// performance data.
std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '|', '/');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

CheckResult Line(CheckStatus status, const std::string& text, const std::string& data = "") {
    // Indexed by the status value, so the order must stay that of CheckStatus, 0 to 3.
    static const char* const names[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};
    std::string line = std::string("GRIMTOK ") + names[static_cast<int>(status)] + " - " + OneLine(text);
    // The bar is added after OneLine has cleaned the text, so it is the one bar that parts text
    // from figures.
    if (!data.empty()) line += " | " + data;
    return {status, line};
}

}  // namespace

CheckResult CheckNode(const Report& report, const std::optional<LoggedRun>& last, bool today) {
    const RunPreview& run = *report.run;
    const std::string day = today ? "today's run" : "the run of " + DateText(report.day);
    // These point at the first message of each sort in run.messages; the counts take in the rest.
    const MessagePreview* error = nullptr;
    const MessagePreview* warning = nullptr;
    size_t warnings = 0, errors = 0;
    for (const MessagePreview& m : run.messages) {
        if (SeverityName(m) == "error") {
            ++errors;
            if (error == nullptr) error = &m;
        } else {
            ++warnings;
            if (warning == nullptr) warning = &m;
        }
    }
    // Built before the first return, so that the figures go out with each status below.
    const std::string data = "dead=" + std::to_string(run.dead.size()) + " letters=" + std::to_string(run.letters.size()) +
                             " removed=" + std::to_string(run.removed.size()) + " erased=" +
                             std::to_string(run.erased.size()) + " warnings=" + std::to_string(warnings) +
                             " errors=" + std::to_string(errors);
    auto message = [&](const MessagePreview& m) {
        return (m.number != 0 ? std::to_string(m.number) + ": " : "") + Utf8(MessageText(run, m, " "));
    };
    if (error != nullptr) return Line(CheckStatus::Critical, day + " would end on error " + message(*error), data);
    // Null both when there is no log and when its last run holds no error.
    const LoggedEntry* lastError = last ? last->Error() : nullptr;
    if (lastError != nullptr) {
        return Line(CheckStatus::Critical,
                    "the last run (" + MomentText(last->began) + ") ended on error " +
                        std::to_string(lastError->number) + ": " + Utf8(lastError->text),
                    data);
    }
    if (warning != nullptr) {
        // Three warnings read "would warn 3 times: " and then the first of them; a single one gets
        // no count.
        return Line(CheckStatus::Warning,
                    day + " would warn" + (warnings > 1 ? " " + std::to_string(warnings) + " times" : "") + ": " +
                        message(*warning),
                    data);
    }
    // The list may be absent as well as empty. Only its first file is named.
    if (report.utf8Files != nullptr && !report.utf8Files->empty()) {
        return Line(CheckStatus::Warning, Utf8(report.utf8Files->front()) + " " + Utf8Warning, data);
    }
    return Line(CheckStatus::Ok,
                day + " would show no message: " + Plural(run.dead.size(), "area found dead", "areas found dead") +
                    ", " + Plural(run.letters.size(), "letter", "letters") + ", " +
                    Plural(run.removed.size(), "statement removed", "statements removed"),
                data);
}

CheckResult CannotTell(const std::string& why) { return Line(CheckStatus::Unknown, why); }

}  // namespace preview
