// What grimtok-report shows: readable text, or one JSON object with the
// same content.  Texts of the node and of the program are code page 866;
// they are shown in UTF-8 unless the raw bytes are asked for.
#pragma once

#include <ostream>
#include <string>

#include "preview/area_table.h"
#include "preview/run_preview.h"

namespace preview {

struct Report {
    DayNumber day;
    std::string node;  // the working directory
    const RunPreview* run;    // nullptr: not asked for
    const NodeState* state;   // nullptr: not asked for
};

enum class Encoding : uint8_t { Utf8, Cp866 };

void WriteText(std::ostream& out, const Report& report, Encoding encoding);
void WriteJson(std::ostream& out, const Report& report, Encoding encoding);

// Code page 866 text as UTF-8.
std::string Utf8(const std::string& cp866);
// YYYY-MM-DD.
std::string DateText(DayNumber day);

}  // namespace preview
