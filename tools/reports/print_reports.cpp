// Prints the program's table of numbered reports, one report a line:
//
//   number <TAB> error|warning <TAB> text|line|statement|statement-bare <TAB> retries|ends <TAB> message
//
// the message in UTF-8, as the table has it (its blanks at the end kept).
// With --notices, the notice of a rerun and the line of a failed notice
// instead, one a line.  The manual page's check and the recorder's tally
// read the table this way, so that the program's own table is the one they
// hold up to.
#include <cstdio>
#include <string>

#include "preview/output.h"
#include "report/reports.h"

namespace {

const char* ArgumentName(ReportArgument a) {
    switch (a) {
        case ReportArgument::Text: return "text";
        case ReportArgument::OwnConfigLine: return "line";
        case ReportArgument::Statement: return "statement";
        case ReportArgument::StatementBare: return "statement-bare";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--notices") {
        for (const NoticeText& t : {RerunNotice, RerunNoticeFailed}) {
            std::printf("%s\n", preview::Utf8(std::string(reinterpret_cast<const char*>(t.text), t.length)).c_str());
        }
        return 0;
    }
    for (unsigned n = 1; n <= LastReportNumber; ++n) {
        const ReportKind* k = KindOfReport(static_cast<uint8_t>(n));
        if (k == nullptr) continue;
        std::string message(reinterpret_cast<const char*>(k->message), k->messageLength);
        std::printf("%u\t%s\t%s\t%s\t%s\n", n, k->warning ? "warning" : "error", ArgumentName(k->argument),
                    k->retries ? "retries" : "ends", preview::Utf8(message).c_str());
    }
    return 0;
}
