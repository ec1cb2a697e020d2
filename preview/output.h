// What grimtok-report shows: readable text, or one JSON object with the
// same content.  Texts of the node and of the program are code page 866;
// they are shown in UTF-8 unless the raw bytes are asked for.
#pragma once

#include <ostream>
#include <string>

#include "preview/area_table.h"
#include "preview/run_preview.h"

namespace preview {

// The version of the JSON object's keys: a key that goes or changes its
// meaning raises it; keys may be added without.
inline constexpr int JsonSchema = 1;

struct Report {
    DayNumber day;
    std::string node;  // the node's directory, as the host names it
    const RunPreview* run;    // nullptr: not asked for
    const NodeState* state;   // nullptr: not asked for
    const std::vector<std::string>* utf8Files = nullptr;  // configuration files in UTF-8
};

// What the report says of a configuration file whose text looks like UTF-8.
inline constexpr const char* Utf8Warning =
    "looks like UTF-8, but grimtok reads code page 866: its Russian letters (a link's name in a notice) would "
    "arrive garbled; convert it with iconv -f utf-8 -t cp866";

enum class Encoding : uint8_t { Utf8, Cp866 };

void WriteText(std::ostream& out, const Report& report, Encoding encoding);
void WriteJson(std::ostream& out, const Report& report, Encoding encoding);

// A message's severity, "warning" or "error": a line of no number (another
// run holds the node) is a warning.
std::string SeverityName(const MessagePreview& m);
// The message's console lines, `between` between them.
std::string MessageText(const RunPreview& run, const MessagePreview& m, const char* between);

// Code page 866 text as UTF-8.
std::string Utf8(const std::string& cp866);
// n and the word for one or for many.
std::string Plural(size_t n, const char* one, const char* many);
// YYYY-MM-DD.
std::string DateText(DayNumber day);

}  // namespace preview
