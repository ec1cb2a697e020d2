/*
 * Turns a Report into output on a stream, either as sentences and tables for a reader or as a
 * single JSON object. Names and messages are held as code page 866 bytes and converted just as
 * they are written, by Shower in the text form and by Json in the other, so table widths can be
 * counted in bytes. WriteText and WriteJson are the way in: each hands the run and the node's
 * state, where the report has them, to a writer for that section. Those section writers
 * dereference the pointers untested, so the null checks belong to the two callers. Dates, rules
 * and statuses go through the same helpers in both forms.
 */
#include "preview/output.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace preview {

namespace {

// The upper half of code page 866.
constexpr char16_t Cp866High[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C,
    0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429,
    0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436,
    0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407,
    0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// Handles code points below 0x10000, which covers the char16_t table above; there is no four-byte
// form. 0x0410 takes the two-byte branch and gives D0 90; 0x2116 takes the three-byte branch and
// gives E2 84 96.
void PutUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Applied at the moment of writing and not before: a string that has been through it may have more
// bytes than characters and can no longer be measured for a column.
class Shower {
  public:
    explicit Shower(Encoding e) : encoding_(e) {}
    std::string operator()(const std::string& text) const { return encoding_ == Encoding::Utf8 ? Utf8(text) : text; }

  private:
    Encoding encoding_;
};

// ---- text --------------------------------------------------------------------

// A column of a table: its cells in code page 866, each character one
// column wide on the terminal, whatever the bytes shown.
struct Column {
    const char* title;
    // Unconverted text. Each column of a table needs the same number of cells, since WriteTable
    // takes the row count from the first one.
    std::vector<std::string> cells;
    // Puts the padding before the cell instead of after it, for numbers.
    bool right = false;
};

// Needs at least one column, as columns[0] is read for the number of rows. Two passes are made:
// the first finds each column's width, the second writes the titles and the rows with those
// widths.
void WriteTable(std::ostream& out, const std::vector<Column>& columns, const Shower& show) {
    std::vector<size_t> width;
    for (const Column& c : columns) {
        // The title counts towards the width too, so a column with no cells or short ones still
        // fits its heading.
        size_t w = std::string(c.title).size();
        for (const std::string& cell : c.cells) w = std::max(w, cell.size());
        width.push_back(w);
    }
    // Takes a function from column number to cell, so that the title line and the data rows share
    // one layout.
    auto row = [&](auto cellOf) {
        std::string line = " ";
        for (size_t i = 0; i < columns.size(); ++i) {
            std::string cell = cellOf(i);
            // Measured before conversion: three Cyrillic letters in a column five wide get two
            // spaces, though they become six bytes in UTF-8. The width is the largest size in the
            // column, so the unsigned subtraction cannot wrap.
            std::string pad(width[i] - cell.size(), ' ');
            // The last column is not padded when it is left-aligned, which keeps trailing blanks
            // off the line.
            line += "  " + (columns[i].right ? pad + show(cell) : show(cell) + (i + 1 < columns.size() ? pad : ""));
        }
        out << line << "\n";
    };
    row([&](size_t i) { return std::string(columns[i].title); });
    for (size_t r = 0; r < columns[0].cells.size(); ++r) row([&](size_t i) { return columns[i].cells[r]; });
}

// AllDay leaves the switch for the final return, which also answers for a value outside the
// enumeration. Without a default label a compiler can warn when a new rule is not handled here.
const char* RuleName(DayRule rule) {
    switch (rule) {
        case DayRule::Day: return "DAY";
        case DayRule::Forever: return "FOREVER";
        case DayRule::KillNow: return "KILLNOW";
        case DayRule::AllDay: break;
    }
    return "ALLDAY";
}

// These words are values of the JSON "status" field, so changing one changes what readers of the
// JSON see. The text table uses them too, except that it writes "no base" with a space.
const char* StatusName(AreaState::Status s) {
    switch (s) {
        case AreaState::Alive: return "alive";
        case AreaState::Dead: return "dead";
        case AreaState::Corpse: return "corpse";
        case AreaState::NoBase: return "no_base";
        case AreaState::Never: break;
    }
    return "never";
}

// Whether an area's state comes with a day: the day it dies, died or is
// removed on.
bool HasDay(const AreaState& a) { return a.status != AreaState::Never && a.status != AreaState::NoBase; }

// The words of the JSON "kind" field of a letter; the text form words its sentences from the kind
// itself.
const char* KindName(LetterKind k) {
    switch (k) {
        case LetterKind::Request: return "request";
        case LetterKind::Notice: return "notice";
        case LetterKind::Subscribe: return "subscribe";
    }
    return "request";
}

// Follows run.steps, which holds the order across all kinds of action; a step's index points into
// the list that belongs to its kind. Needs r.run to be set.
void WriteRunText(std::ostream& out, const Report& r, const Shower& show) {
    const RunPreview& run = *r.run;
    out << "The run of " << DateText(r.day) << " in " << r.node << "\n";
    out << "(what it would do, in the order it would do it; nothing is changed)\n\n";
    for (const RunStep& step : run.steps) {
        switch (step.kind) {
            case RunStep::Dead:
                // run.deadListed runs parallel to run.dead, so the same index serves both.
                out << "  dead     " << show(run.dead[step.index])
                    << (run.deadListed[step.index] ? " (a corpse already)" : "") << "\n";
                break;
            case RunStep::Letter: {
                const LetterPreview& l = run.letters[step.index];
                out << "  letter   " << show(l.file) << ": ";
                if (l.kind == LetterKind::Notice) {
                    out << "notice to " << show(l.to) << " at " << show(l.address) << " about " << show(l.area);
                } else {
                    // Request and Subscribe letters share this sentence and differ in the sign
                    // before the area: "+" to subscribe, "-" otherwise.
                    out << "AreaFix request to " << show(l.to) << " at " << show(l.address) << ", subject \""
                        << show(l.subject) << "\": " << (l.kind == LetterKind::Subscribe ? "+" : "-")
                        << show(l.area);
                }
                out << "\n";
                break;
            }
            case RunStep::Removed: {
                const Removal& m = run.removed[step.index];
                // A removal may carry no area name; the file and the statement then have to
                // identify it.
                out << "  removed  " << (m.area.empty() ? std::string("a line") : show(m.area)) << " from "
                    << show(m.file) << ": " << show(m.statement) << "\n";
                break;
            }
            case RunStep::Erased:
                out << "  erased   " << show(run.erased[step.index]) << "\n";
                break;
            case RunStep::Flag:
                out << "  flag     " << (run.flagFile.empty() ? std::string("created") : show(run.flagFile) + " created")
                    << "\n";
                break;
            case RunStep::Message:
                out << "  message  " << show(run.console[step.index]) << "\n";
                break;
        }
    }
    size_t messages = run.console.size() > 10 ? run.console.size() - 10 : 0;
    // Decided by the steps alone; the line of totals follows in either case.
    if (run.steps.empty()) out << "  nothing to do\n";
    out << "\n  " << Plural(run.dead.size(), "area found dead", "areas found dead") << ", "
        << Plural(run.letters.size(), "letter", "letters") << ", "
        << Plural(run.removed.size(), "statement removed", "statements removed") << ", "
        << Plural(run.erased.size(), "base file erased", "base files erased") << ", "
        << (run.flag ? "flag created" : "no flag") << ", " << Plural(messages, "message line", "message lines")
        << "\n";
}

// Writes three parts in turn: the areas, the corpse list and the letter queue. The last two always
// get their heading, with "empty" when they hold nothing. Needs r.state to be set.
void WriteAreasText(std::ostream& out, const Report& r, const Shower& show) {
    const NodeState& s = *r.state;
    // Indexed by the status value itself, so a further status in AreaState needs a larger array
    // here.
    size_t counts[5] = {};
    for (const AreaState& a : s.areas) ++counts[a.status];
    out << "Echo areas on " << DateText(s.day) << ": " << s.areas.size() << " (" << counts[AreaState::Dead]
        << " dead, " << Plural(counts[AreaState::Corpse], "corpse", "corpses") << ", " << counts[AreaState::Alive]
        << " alive, " << counts[AreaState::Never] << " never die";
    // Mentioned only when there are such areas, while the other four counts are shown even at
    // zero.
    if (counts[AreaState::NoBase] != 0) out << ", " << counts[AreaState::NoBase] << " without a base";
    out << ")\n\n";
    if (!s.areas.empty()) {
        // The cells are filled below by position, c[0] to c[7], so a column added or moved here
        // must be matched there.
        std::vector<Column> c = {{"AREA", {}}, {"STATUS", {}}, {"LAST WRITE", {}}, {"AGE", {}, true},
                                 {"LIMIT", {}, true}, {"RULE", {}}, {"FILE", {}}, {"BASE", {}}};
        for (const AreaState& a : s.areas) {
            // One date, diesOn, is worded by status: the day a living area will die, the day a
            // dead one died, or the day a corpse is due for removal. The remaining two statuses
            // have no date to show.
            std::string status = a.status == AreaState::NoBase ? "no base" : StatusName(a.status);
            if (a.status == AreaState::Alive) status += ", dies " + DateText(a.diesOn);
            if (a.status == AreaState::Dead) status += " since " + DateText(a.diesOn);
            if (a.status == AreaState::Corpse) status += ", due " + DateText(a.diesOn);
            c[0].cells.push_back(a.name);
            c[1].cells.push_back(status);
            // Without a base there is no last write to count from, so the age stays blank; an
            // empty cell is still added to keep the columns equally long.
            c[2].cells.push_back(a.hasBase ? DateText(a.lastWrite) : "no base");
            c[3].cells.push_back(a.hasBase ? std::to_string(a.ageDays) : "");
            // NeverDies is a marker and not a number of days, so it must not be printed as one.
            c[4].cells.push_back(a.limitDays == NeverDies ? "-" : std::to_string(a.limitDays));
            c[5].cells.push_back(RuleName(a.rule));
            c[6].cells.push_back(a.file);
            c[7].cells.push_back(a.base);
        }
        WriteTable(out, c, show);
    }
    for (const std::string& note : s.notes) out << "  (reading the node showed: " << show(note) << ")\n";

    out << "\nCorpse list (grimtok.trp): " << (s.corpses.empty() ? "empty" : Plural(s.corpses.size(), "corpse", "corpses"))
        << "\n";
    if (!s.corpses.empty()) {
        std::vector<Column> c = {{"AREA", {}}, {"DUE", {}}, {"FILE", {}}, {"BASE", {}}};
        for (const CorpseEntry& e : s.corpses) {
            c[0].cells.push_back(e.area);
            c[1].cells.push_back(DateText(e.removeOn));
            // A corpse entry with no file name is shown as "(removed)"; the JSON form passes the
            // empty name on as it is.
            c[2].cells.push_back(e.file.empty() ? "(removed)" : e.file);
            c[3].cells.push_back(e.base);
        }
        out << "\n";
        WriteTable(out, c, show);
    }

    // Summed over the groups: two areas with two and three addresses read "2 areas, 5 addresses".
    // An address queued in both groups counts twice.
    size_t addresses = 0;
    for (const QueueGroup& g : s.queue) addresses += g.addresses.size();
    out << "\nLetter queue (grimtok.let): "
        << (s.queue.empty() ? "empty"
                            : Plural(s.queue.size(), "area", "areas") + ", " + Plural(addresses, "address", "addresses"))
        << "\n";
    for (const QueueGroup& g : s.queue) {
        out << "  " << show(g.area) << (g.kind == GroupKind::Subscribe ? " (to subscribe again)" : "") << ":";
        for (const std::string& a : g.addresses) out << " " << show(a);
        out << "\n";
    }
}

// ---- JSON --------------------------------------------------------------------

class Json {
  public:
    // Starts with no separator due, so the first bracket opened is the first thing written.
    Json(std::ostream& out, Encoding e) : out_(out), encoding_(e) {}

    // Writes the quoted text without a separator; Value() is the call that puts the comma before
    // it.
    void String(const std::string& cp866) {
        if (encoding_ == Encoding::Utf8) {
            Quote(Utf8(cp866), true);
        } else {
            Quote(cp866, false);
        }
    }
    // Must be followed by exactly one value, whether through Value, HostValue, Raw or Open. That
    // value's own call to Separate() uses up pendingValue_ and so writes no comma after the colon.
    void Key(const char* key) {
        Separate();
        out_ << '"' << key << "\": ";
        first_ = true;  // the value comes without a separator
        pendingValue_ = true;
    }
    // The bracket is itself a value, so it is separated from what precedes it; then first_ is set
    // so that its first member gets no comma.
    void Open(char bracket) {
        Separate();
        out_ << bracket;
        first_ = true;
    }
    // Clears first_ even after an empty array, because the closed value now stands before whatever
    // comes next at the outer level.
    void Close(char bracket) {
        out_ << bracket;
        first_ = false;
    }
    void Value(const std::string& cp866) {
        Separate();
        String(cp866);
    }
    // A text of the host (a directory's name), UTF-8 as it is; a byte that
    // is not is the character of the same number.
    void HostValue(const std::string& bytes) {
        // The encoding option plays no part here, as the text does not come from code page 866.
        Separate();
        Quote(bytes, LooksLikeUtf8(bytes) || std::all_of(bytes.begin(), bytes.end(), [](char c) {
                         return static_cast<unsigned char>(c) < 0x80;
                     }));
    }
    // The literal is neither quoted nor escaped, so the caller must pass valid JSON: a number,
    // true, false, null or a string from Quoted().
    void Raw(const std::string& literal) {
        Separate();
        out_ << literal;
    }
    // A key with an array of values, each written by `each`; `object` puts
    // each value in braces.
    template <class Items, class Each>
    void ArrayField(const char* key, const Items& items, bool object, Each each) {
        // With `object` true the callback must write keyed fields; with false, exactly one bare
        // value. No items gives "[]".
        Key(key);
        Open('[');
        for (const auto& item : items) {
            if (object) Open('{');
            each(item);
            if (object) Close('}');
        }
        Close(']');
    }

    // A key with a text value, and a key with a value written as it is.
    void TextField(const char* key, const std::string& cp866) {
        Key(key);
        Value(cp866);
    }
    void LiteralField(const char* key, const std::string& literal) {
        Key(key);
        Raw(literal);
    }

  private:
    // A string of bytes; those above 127 as they are (UTF-8), or each the
    // character of the same number, so that raw bytes stay bytes.
    void Quote(const std::string& bytes, bool utf8) {
        out_ << '"';
        for (unsigned char c : bytes) {
            if (c == '"' || c == '\\') {
                out_ << '\\' << c;
            } else if (c < 0x20 || (!utf8 && c >= 0x80)) {
                // The escape is six characters and a terminator, as c is at most 0xFF, so eight
                // bytes hold it.
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out_ << escaped;
            } else {
                out_ << c;
            }
        }
        out_ << '"';
    }

    // Called before each key, value and opening bracket. For two fields in one object, the first
    // key finds first_ set and writes nothing, its value finds pendingValue_ set and writes
    // nothing, and the second key finds neither and writes the comma.
    void Separate() {
        if (pendingValue_) {
            pendingValue_ = false;
            first_ = false;
            return;
        }
        if (!first_) out_ << ", ";
        first_ = false;
    }

    std::ostream& out_;
    Encoding encoding_;
    bool first_ = true;
    bool pendingValue_ = false;
};

std::string Number(int64_t n) { return std::to_string(n); }
// Does no escaping, which suffices for the dates it is given; other text belongs in TextField().
std::string Quoted(const std::string& text) {
    std::string q(1, '"');
    q += text;
    q += '"';
    return q;
}

// The day is ignored when `present` is false, so callers may pass a field that has no meaning
// then.
std::string DateOrNull(bool present, DayNumber d) { return present ? Quoted(DateText(d)) : "null"; }

// Adds its keys to an object the caller has already opened. Each kind of action gets an array of
// its own; run.steps is not written, so the order between different kinds is not in the JSON.
void WriteRunJson(Json& j, const RunPreview& run) {
    auto text = [&](const std::string& t) { j.Value(t); };
    j.ArrayField("console", run.console, false, text);
    // Messages repeat console lines, grouped: the lines of one message are joined by line feeds
    // into a single text.
    j.ArrayField("messages", run.messages, true, [&](const MessagePreview& m) {
        j.LiteralField("number", Number(m.number));
        j.TextField("severity", SeverityName(m));
        j.TextField("text", MessageText(run, m, "\n"));
    });
    j.ArrayField("dead", run.dead, false, text);
    j.ArrayField("letters", run.letters, true, [&](const LetterPreview& l) {
        j.TextField("address", l.address);
        j.TextField("to", l.to);
        j.TextField("subject", l.subject);
        j.TextField("area", l.area);
        j.TextField("kind", KindName(l.kind));
        j.TextField("file", l.file);
    });
    j.ArrayField("removed", run.removed, true, [&](const Removal& m) {
        j.TextField("area", m.area);
        j.TextField("file", m.file);
        j.TextField("statement", m.statement);
    });
    j.ArrayField("erased", run.erased, false, text);
    j.LiteralField("flag", run.flag ? "true" : "false");
}

// Like WriteRunJson, adds keys to the open object. Facts an area lacks are written as null, so
// each area has the same set of keys.
void WriteStateJson(Json& j, const NodeState& s) {
    j.ArrayField("areas", s.areas, true, [&](const AreaState& a) {
        j.TextField("name", a.name);
        j.TextField("file", a.file);
        j.TextField("base", a.base);
        j.LiteralField("last_write", DateOrNull(a.hasBase, a.lastWrite));
        j.LiteralField("age_days", a.hasBase ? Number(a.ageDays) : "null");
        j.LiteralField("limit_days", a.limitDays == NeverDies ? "null" : Number(a.limitDays));
        j.TextField("rule", RuleName(a.rule));
        j.TextField("status", StatusName(a.status));
        // HasDay() governs this field and days_left alike, so the two are null together.
        j.LiteralField("dies_on", DateOrNull(HasDay(a), a.diesOn));
        j.LiteralField("days_left", HasDay(a) ? Number(DaysBetween(s.day, a.diesOn)) : "null");
    });
    j.ArrayField("corpses", s.corpses, true, [&](const CorpseEntry& c) {
        j.TextField("area", c.area);
        j.TextField("base", c.base);
        j.TextField("file", c.file);
        // Corpse entries have no state without a day, hence the constant true.
        j.LiteralField("remove_on", DateOrNull(true, c.removeOn));
        j.LiteralField("days_left", Number(DaysBetween(s.day, c.removeOn)));
    });
    j.ArrayField("queue", s.queue, true, [&](const QueueGroup& g) {
        j.TextField("area", g.area);
        j.TextField("kind", g.kind == GroupKind::Subscribe ? "subscribe" : "unsubscribe");
        j.ArrayField("addresses", g.addresses, false, [&](const std::string& a) { j.Value(a); });
    });
}

}  // namespace

// The loop variable must be unsigned: with a signed char, bytes from 0x80 up would be negative,
// pass the ASCII test and miss the table.
std::string Utf8(const std::string& cp866) {
    std::string out;
    // Two bytes a character suits Cyrillic; line-drawing characters need three, and the string
    // then grows by itself.
    out.reserve(cp866.size() * 2);
    for (unsigned char c : cp866) PutUtf8(out, c < 0x80 ? c : Cp866High[c - 0x80]);
    return out;
}

// Zero takes the plural: "0 letters", "1 letter", "2 letters".
std::string Plural(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A DayNumber is the decimal number YYYYMMDD: 20240305 splits into 2024, 3 and 5 and gives
// "2024-03-05".
std::string DateText(DayNumber day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(day / 10000), static_cast<int>(day / 100 % 100),
                  static_cast<int>(day % 100));
    return text;
}

// Leaves out the section whose pointer is null, and the blank line between sections unless both
// are there. report.utf8Files is not shown here; a caller of the text form has to report it
// separately.
void WriteText(std::ostream& out, const Report& report, Encoding encoding) {
    Shower show(encoding);
    if (report.run != nullptr) WriteRunText(out, report, show);
    if (report.run != nullptr && report.state != nullptr) out << "\n";
    if (report.state != nullptr) WriteAreasText(out, report, show);
}

// A section the report lacks has its keys missing, not null, whereas "warnings" is always present,
// as an empty array when there is no list.
void WriteJson(std::ostream& out, const Report& report, Encoding encoding) {
    Json j(out, encoding);
    j.Open('{');
    j.LiteralField("schema", Number(JsonSchema));
    j.Key("node");
    j.HostValue(report.node);
    j.LiteralField("date", Quoted(DateText(report.day)));
    if (report.run != nullptr) WriteRunJson(j, *report.run);
    if (report.state != nullptr) WriteStateJson(j, *report.state);
    j.ArrayField("warnings", report.utf8Files != nullptr ? *report.utf8Files : std::vector<std::string>{}, true,
                 [&](const std::string& file) {
                     j.TextField("file", file);
                     j.TextField("text", Utf8Warning);
                 });
    j.Close('}');
    out << "\n";
}

// A message numbered 0 counts as a warning even when its warning flag is not set.
std::string SeverityName(const MessagePreview& m) { return m.warning || m.number == 0 ? "warning" : "error"; }

// Joins m.lines console lines from m.firstLine on, all of which must exist in run.console. The
// separator goes between lines only, and the result is still unconverted code page 866.
std::string MessageText(const RunPreview& run, const MessagePreview& m, const char* between) {
    std::string text;
    for (size_t i = 0; i < m.lines; ++i) {
        if (i != 0) text += between;
        text += run.console[m.firstLine + i];
    }
    return text;
}

}  // namespace preview
