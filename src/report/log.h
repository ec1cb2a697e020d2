// The run log: a text file that is only ever appended to, opened and
// closed once per event.  Every entry but the run separator begins with
// the stamp "05-03-2001 09:07:02 ".
#pragma once

#include <stdint.h>

#include "platform/cp866.h"
#include "platform/short_str.h"
#include "report/events.h"
#include "report/report.h"

// The log's events, the first kinds of the run's events.
enum LogEventKind : uint8_t {
    RunSeparator = static_cast<uint8_t>(RunEventKind::RunSeparator),
    SettingsHeader = static_cast<uint8_t>(RunEventKind::SettingsHeader),
    LettersNeeded = static_cast<uint8_t>(RunEventKind::LettersNeeded),    // s1 the address, s2 the dead area
    LettersCreated = static_cast<uint8_t>(RunEventKind::LettersCreated),  // s1 the address
    FlagCreated = static_cast<uint8_t>(RunEventKind::FlagCreated),        // s1 the flag file
    DeadAreaFound = static_cast<uint8_t>(RunEventKind::DeadAreaFound),    // s1 the area
    DeadAreaRemoved = static_cast<uint8_t>(RunEventKind::DeadAreaRemoved),  // s1 the area
    SubscribeRequested = static_cast<uint8_t>(RunEventKind::SubscribeRequested),  // s1 the address, s2 the area
};

// The texts of the log's entries, for whoever reads a log back.
//
// The run separator: an empty line, then the opening, the date as
// 05-03-2001 and the closing, without a stamp.
inline constexpr const auto& SeparatorOpening = "****************************** "_cp;
inline constexpr const auto& SeparatorClosing = " ********************************"_cp;
// The settings block: after the stamp its first line, then lines that
// begin with the indent, the width of the stamp and "[ ", so that the
// values stand in one column.
inline constexpr const auto& SettingsHeaderText = "[ LogFile="_cp;
inline constexpr const auto& SettingIndent = "                      "_cp;
static_assert(SettingIndent.len == 22);
// The event lines, after the stamp.  Letters needed: the text, the
// address, the middle, the dead area; the H of the first word and the a
// ending the third are Latin letters: every log of this program has them
// so.  Letters created, dead area found, dead area removed: the text, then
// the address or the area.
inline constexpr const auto& LettersNeededText = "    Hеобходимо создать письмa: "_cp;
inline constexpr const auto& LettersNeededMiddle = " в связи со смертью "_cp;
inline constexpr const auto& LettersCreatedText = "    Созданы письма для "_cp;
inline constexpr const auto& FlagCreatedText = "    Создан флаг."_cp;
inline constexpr const auto& DeadAreaFoundText = "    Обнаружена мертвая эха "_cp;
inline constexpr const auto& DeadAreaRemovedText = "    Удалена мертвая эха "_cp;

// Tells the run's listener of the event (report/events.h), then appends its
// entry to the log named by Settings.LogFile, creating the log when it is
// missing, and sets Run.LogStarted.  When the log can neither be appended
// to nor created, error 33 ends the run.
Outcome LogEventText(LogEventKind kind, const Str255& s1, const Str255& s2);

template <unsigned N = 1, unsigned M = 1>
[[nodiscard]] inline Outcome LogEvent(LogEventKind kind, const ShortStr<N>& s1 = ShortStr<1>{}, const ShortStr<M>& s2 = ShortStr<1>{}) {
    Str255 a, b;
    AssignString(a, s1);
    AssignString(b, s2);
    return LogEventText(kind, a, b);
}
