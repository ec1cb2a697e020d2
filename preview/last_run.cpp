/*
 * Reads the text of a log back into the entries of its last run and prints them for a person.
 * LastRunOfLog goes through the lines once and throws away the entries gathered so far whenever a
 * line begins a new run, so that what is left at the end is the last one. Lines are recognised by
 * the reporter's own texts and formats, which keeps the reading in step with the writing. HostTime
 * serves to measure the gaps between moments, MomentText to show them.
 */
#include "preview/last_run.h"

#include <cstdio>

#include "preview/run_preview.h"
#include "report/log.h"
#include "report/report.h"
#include "report/reports.h"

namespace preview {

namespace {

template <unsigned N>
std::string Bytes(const ShortStr<N>& s) {
    return std::string(reinterpret_cast<const char*>(s.ch), s.len);
}

std::string Bytes(const uint8_t* text, size_t length) { return std::string(reinterpret_cast<const char*>(text), length); }

// A prefix longer than the string compares unequal, so short lines need no test of their own.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The number of decimal digits at `at`, at least `least` and at most `most`.
bool Digits(const std::string& s, size_t& at, size_t least, size_t most, int32_t& value) {
    size_t n = 0;
    value = 0;
    while (at + n < s.size() && n < most && s[at + n] >= '0' && s[at + n] <= '9') {
        value = value * 10 + (s[at + n] - '0');
        ++n;
    }
    // The position moves on even when too few digits were found; callers give up on false and do
    // not use it again.
    at += n;
    return n >= least;
}

bool Char(const std::string& s, size_t& at, char c) {
    if (at >= s.size() || s[at] != c) return false;
    ++at;
    return true;
}

// A date as the log writes it, 05-03-2001, at `at`.
bool DateAt(const std::string& s, size_t& at, CalendarDate& d) {
    // The parts are read left to right and share one position, so the first that fails stops the
    // rest and may leave the date half filled.
    return Digits(s, at, 1, 11, d.day) && Char(s, at, '-') && Digits(s, at, 1, 11, d.month) && Char(s, at, '-') &&
           Digits(s, at, 1, 11, d.year);
}

// The stamp that begins an entry; its length, 0 for a line without one.
// What is read must be what the reporter writes for it.
size_t StampOf(const std::string& line, LogMoment& m) {
    size_t at = 0;
    if (!DateAt(line, at, m.date) || !Char(line, at, ' ') || !Digits(line, at, 1, 11, m.hour) ||
        !Char(line, at, ':') || !Digits(line, at, 1, 11, m.minute) || !Char(line, at, ':') ||
        !Digits(line, at, 1, 11, m.second) || !Char(line, at, ' ')) {
        return 0;
    }
    m.timed = true;
    // The numbers are written out again and must give the same characters, so a line that merely
    // resembles a stamp is refused. The length takes in the blank after the time: 20 for
    // "05-03-2001 14:07:09 ".
    return line.compare(0, at, Bytes(LogStamp(m.date, m.hour, m.minute, m.second))) == 0 ? at : 0;
}

// The run separator's line: its date.
bool SeparatorOf(const std::string& line, LogMoment& m) {
    const std::string opening = Bytes(SeparatorOpening), closing = Bytes(SeparatorClosing);
    // The length is tested first, so that the opening and closing cannot share characters and the
    // subtraction below cannot wrap.
    if (line.size() < opening.size() + closing.size() || !StartsWith(line, opening) ||
        line.compare(line.size() - closing.size(), closing.size(), closing) != 0) {
        return false;
    }
    const std::string date = line.substr(opening.size(), line.size() - opening.size() - closing.size());
    size_t at = 0;
    // The date must fill all that lies between the opening and the closing.
    if (!DateAt(date, at, m.date) || at != date.size()) return false;
    m.timed = false;
    return date == Bytes(TwoDigits(m.date.day)) + "-" + Bytes(TwoDigits(m.date.month)) + "-" +
                       Bytes(IntToDecimal(m.date.year));
}

// The report whose message begins the text after a stamp: the longest
// message that does, as one message may begin another.
const ReportKind* ReportOf(const std::string& text) {
    const ReportKind* found = nullptr;
    for (unsigned n = 1; n <= LastReportNumber; ++n) {
        const ReportKind* k = KindOfReport(static_cast<uint8_t>(n));
        // Numbers without a report are passed over, as are messages no longer than the one found.
        // If both "A" and "A B" begin the text, "A B" wins whichever number comes first.
        if (k == nullptr || (found != nullptr && k->messageLength <= found->messageLength)) continue;
        if (StartsWith(text, Bytes(k->message, k->messageLength))) found = k;
    }
    return found;
}

LoggedEntry Entry(LoggedEntry::Kind kind, const std::string& text) {
    LoggedEntry e;
    e.kind = kind;
    e.text = text;
    return e;
}

// The entry of the text after a stamp.
LoggedEntry EntryOf(const std::string& text) {
    const std::string needed = Bytes(LettersNeededText), middle = Bytes(LettersNeededMiddle);
    // Stays as it is, with the whole text, when nothing below matches. The report messages are
    // tried last, after the fixed texts.
    LoggedEntry e = Entry(LoggedEntry::Other, text);
    if (StartsWith(text, needed) && text.find(middle, needed.size()) != std::string::npos) {
        // The address runs from the end of the opening to the first middle text after it, and the
        // area is all that follows. With an opening of 10 characters and the middle at 25, the
        // address is the 15 characters from 10 on.
        const size_t at = text.find(middle, needed.size());
        e.kind = LoggedEntry::Letters;
        e.address = text.substr(needed.size(), at - needed.size());
        e.area = text.substr(at + middle.size());
    } else if (text == Bytes(FlagCreatedText)) {
        e.kind = LoggedEntry::Flag;
    } else if (StartsWith(text, Bytes(DeadAreaFoundText))) {
        e.kind = LoggedEntry::Dead;
        e.area = text.substr(DeadAreaFoundText.len);
    } else if (StartsWith(text, Bytes(DeadAreaRemovedText))) {
        e.kind = LoggedEntry::Removed;
        e.area = text.substr(DeadAreaRemovedText.len);
    } else if (const ReportKind* k = ReportOf(text)) {
        e.kind = LoggedEntry::Message;
        e.number = k->number;
        e.warning = k->warning;
    }
    return e;
}

}  // namespace

// The first message that is no warning, or null. The pointer leads into entries and holds only
// while the run is left unchanged.
const LoggedEntry* LoggedRun::Error() const {
    for (const LoggedEntry& e : entries) {
        if (e.kind == LoggedEntry::Message && !e.warning) return &e;
    }
    return nullptr;
}

LoggedRun LastRunOfLog(const std::string& log) {
    const std::string notice = Bytes(RerunNotice.text, RerunNotice.length);
    const std::string settings = Bytes(SettingsHeaderText), indent = Bytes(SettingIndent);
    const std::string made = Bytes(LettersCreatedText);
    // Two lines of one run are never hours apart; two runs are, but for
    // runs started by hand.
    constexpr time_t RunsApart = 2 * 60 * 60;
    LoggedRun run;
    bool afterNotice = false;   // the last line was the notice of a redone run
    bool settingsDue = false;   // the run began at its separator and has not written its settings
    bool endedOnError = false;  // the last entry was an error, which ends its run
    std::optional<LogMoment> stamped;  // the line stamped last
    // Leaves run.last, afterNotice and stamped alone; the callers set what they need after it.
    auto begin = [&](const LogMoment& m) {
        run.found = true;
        run.began = m;
        run.entries.clear();
        settingsDue = false;
        endedOnError = false;
    };
    for (std::string line : CrLfLines(log)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        LogMoment m;
        if (SeparatorOf(line, m)) {
            // The notice's run goes on with its separator on the same day.
            const bool sameDay = stamped && stamped->date.year == m.date.year && stamped->date.month == m.date.month &&
                                 stamped->date.day == m.date.day;
            if (!(afterNotice && sameDay)) begin(m);
            // Must follow begin, which clears it. It lets the settings that come next join this
            // run instead of beginning another.
            settingsDue = true;
            afterNotice = false;
            run.last = m;
            continue;
        }
        if (line == notice) {
            if (!run.found) begin(m);
            run.entries.push_back(Entry(LoggedEntry::Notice, line.substr(line.find_first_not_of(' '))));
            afterNotice = true;
            // Cleared so that the settings after the notice do not begin a new run, even when the
            // entry before it was an error.
            endedOnError = false;
            continue;
        }
        if (StartsWith(line, indent) && run.found) continue;  // the settings go on
        const size_t stamp = StampOf(line, m);
        if (stamp == 0) {
            if (!run.found) begin(m);
            run.entries.push_back(Entry(LoggedEntry::Other, line));
            afterNotice = false;
            continue;
        }
        // Measured before stamped moves on to this line. After a line at 10:00:00, one at 12:00:00
        // is not apart and one at 12:00:01 is. A clock set back gives a negative gap, which is not
        // apart either.
        const bool apart = stamped && HostTime(m) - HostTime(*stamped) > RunsApart;
        stamped = m;
        const std::string text = line.substr(stamp);
        if (StartsWith(text, settings)) {
            // Settings belong to the run at hand only right after its notice or when its separator
            // still awaits them. A second block of settings on the same day finds settingsDue
            // cleared and so begins a new run.
            if (!run.found || endedOnError || apart || !(afterNotice || settingsDue)) begin(m);
            settingsDue = false;
            afterNotice = false;
            run.last = m;
            continue;
        }
        if (StartsWith(text, made)) {
            // The letters needed for the address last are made.
            const std::string address = text.substr(made.size());
            // Searched from the end, so only the newest entry for the address is marked. If none
            // matches, the line still moves run.last.
            for (auto it = run.entries.rbegin(); it != run.entries.rend(); ++it) {
                if (it->kind == LoggedEntry::Letters && it->address == address) {
                    it->made = true;
                    break;
                }
            }
            run.last = m;
            continue;
        }
        LoggedEntry e = EntryOf(text);
        // A message hours after the line before it is that of a run that
        // stopped before its settings.
        if (!run.found || endedOnError || (apart && e.kind == LoggedEntry::Message)) begin(m);
        // A separator gives only a date, so the first stamped entry of its run supplies the time
        // of day.
        if (!run.began.timed) run.began = m;
        run.last = m;
        afterNotice = false;
        // Set after begin, which clears it, and before the entry is moved away.
        endedOnError = e.kind == LoggedEntry::Message && !e.warning;
        run.entries.push_back(std::move(e));
    }
    return run;
}

time_t HostTime(const LogMoment& m) {
    struct tm tm {};
    // The C library counts years from 1900 and months from 0, so 05-03-2001 becomes 101, 2 and 5.
    // The -1 below leaves it to mktime to find out whether summer time holds.
    tm.tm_year = m.date.year - 1900;
    tm.tm_mon = m.date.month - 1;
    tm.tm_mday = m.date.day;
    tm.tm_hour = m.hour;
    tm.tm_min = m.minute;
    tm.tm_sec = m.second;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

std::string MomentText(const LogMoment& m) {
    char text[64];
    if (m.timed) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", m.date.year, m.date.month, m.date.day,
                      m.hour, m.minute, m.second);
    } else {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", m.date.year, m.date.month, m.date.day);
    }
    return text;
}

void WriteLastRun(std::ostream& out, const std::optional<LoggedRun>& run, const std::string& logShown, time_t now,
                  Encoding encoding) {
    // Entry texts are code page 866 and are converted only for UTF-8 output; otherwise the bytes
    // go out unchanged.
    auto show = [&](const std::string& cp866) { return encoding == Encoding::Utf8 ? Utf8(cp866) : cp866; };
    constexpr time_t Hour = 60 * 60;
    if (!run || !run->found) {
        out << "No run of grimtok has written to " << show(logShown) << (run ? ": it holds no run" : ": it is not there")
            << "\n";
        return;
    }
    // This only adds a line: an old run is still listed below. A last entry exactly an hour old
    // does not bring it out.
    if (HostTime(run->last) < now - Hour) {
        out << "No run of grimtok has written to " << show(logShown) << " in the last hour: its last entry is of "
            << MomentText(run->last) << "\n";
    }
    if (run->entries.empty()) return;
    out << "The run of " << MomentText(run->began) << ", as " << show(logShown) << " tells it:\n";
    for (const LoggedEntry& e : run->entries) {
        switch (e.kind) {
            case LoggedEntry::Dead:
                out << "  dead     " << show(e.area) << "\n";
                break;
            case LoggedEntry::Letters:
                out << "  letters  " << show(e.address) << " about " << show(e.area) << (e.made ? "" : " (not made)")
                    << "\n";
                break;
            case LoggedEntry::Removed:
                out << "  removed  " << show(e.area) << "\n";
                break;
            case LoggedEntry::Flag:
                out << "  flag     created\n";
                break;
            case LoggedEntry::Message:
                // The cast makes the number print as digits even where its type is a
                // character-sized one.
                out << (e.warning ? "  warning  " : "  error    ") << static_cast<int>(e.number) << ": " << show(e.text)
                    << "\n";
                break;
            case LoggedEntry::Notice:
                out << "  notice   " << show(e.text) << "\n";
                break;
            case LoggedEntry::Other:
                out << "  line     " << show(e.text) << "\n";
                break;
        }
    }
}

}  // namespace preview
