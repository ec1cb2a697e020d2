// Every numbered report of the program: its number, its message and how a
// report of it is made.  This table is the one place that says so: the
// reporter reads it, and so do the manual page's check and the recorder
// (through tools/reports, which prints it).
#pragma once

#include <stdint.h>

enum class Report : uint8_t {
    UnknownStatement = 1,        // a grimtok.cfg statement that is none of its keywords
    OwnConfigMissing = 2,        // grimtok.cfg cannot be opened
    WrongValue = 3,              // a grimtok.cfg value of the wrong kind
    TosserConfigMissing = 4,     // ventrix.cfg cannot be opened
    IncludeMissing = 5,          // an INCLUDE file of ventrix.cfg cannot be opened
    EchoAreaUnreadable = 6,      // an ECHOAREA statement cannot be taken apart
    SubscriberListFault = 8,     // a character outside the subscriber syntax
    AreaNameTooLong = 9,
    AreaPathTooLong = 10,
    PathTooLong = 11,            // PATH
    AllDayTooLarge = 12,
    HowManyTooLarge = 13,
    DayTooLarge = 14,
    DayAreaNameTooLong = 15,
    ListNameTooLong = 16,        // KILLNOW, FOREVER
    LogNameTooLong = 17,
    WherePutNotGiven = 18,
    FlagNameTooLong = 19,
    AddressWrong = 20,
    AddressNotSet = 21,
    IncludeNameTooLong = 22,
    IncludeWithoutName = 23,
    LinkAddressWrong = 24,
    LinkLineTooLong = 25,
    LinkPasswordTooLong = 26,
    LinkNameTooLong = 27,
    EchoAreaFault = 28,          // an ECHOAREA statement without a name or a path
    FlagNotMade = 29,            // the flag's test at the compilation
    DiskError = 30,
    ConfigFileNotFound = 31,     // a due corpse's configuration file cannot be opened
    FlagNotCreated = 32,         // the flag at the end of the run
    LogNotCreated = 33,
    TooManyLetters = 34,
    WherePutMissing = 35,        // the letter directory takes no file
    WherePutTooLong = 36,
    PathNotSet = 37,
    ListFileMissing = 38,
    LinkInPlaceOfOwnFile = 39,
    RecordOutsideConfiguration = 40,
    BaseFileNotErased = 41,
};

// What a report shows after its message besides its text.
enum class ReportArgument : uint8_t {
    Text,           // its text alone
    OwnConfigLine,  // the number of the grimtok.cfg line at fault
    Statement,      // the configuration file that holds the faulty statement, on a line of its own,
                    // after ", описанной в файле "
    StatementBare,  // the same file named alone
};

struct ReportKind {
    uint8_t number;
    bool warning;              // the run goes on after it
    bool retries;              // after it, a run from the store is redone once from a recompiled store
    ReportArgument argument;
    const uint8_t* message;    // code page 866
    uint8_t messageLength;
};

// The kind of a report; nullptr for a number that is none.
const ReportKind* KindOfReport(uint8_t number);
inline const ReportKind& KindOf(Report r) { return *KindOfReport(static_cast<uint8_t>(r)); }
// The highest number a report has.
inline constexpr uint8_t LastReportNumber = 41;

// The notice of a run redone from a recompiled store, and the line that
// ends the run when that notice cannot be written (code page 866).
struct NoticeText {
    const uint8_t* text;
    uint8_t length;
};
extern const NoticeText RerunNotice;
extern const NoticeText RerunNoticeFailed;
