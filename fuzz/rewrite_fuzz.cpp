// The copy loop of the corpse removal: the input is ventrix.cfg; corpses
// are made for some of its ECHOAREA names (due, not due, twice, and one
// for an area the file lacks).  After RemoveDueCorpses the file must hold
// every line that was not the statement of a due corpse, as the copy
// writes it, and nothing else; the removed areas' bases are gone and the
// others' are kept.
#include <map>
#include <string>
#include <vector>

#include "config/settings.h"
#include "corpses/corpse_list.h"
#include "corpses/rewrite.h"
#include "fuzz_support.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "run/run_state.h"
#include "support/corpses_records.h"

using namespace grimtok_fuzz;

namespace {

const std::string ConfigName = "cfg\\ventrix.cfg";
constexpr size_t MaxCorpses = 400;

struct Line {
    std::string text;  // without its leading blanks and control characters
    bool lineFeed;     // ended by a line feed alone
};

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// The lines as the reader takes them: a carriage return (with a line feed
// after it) or a line feed alone ends a line, the end-of-file mark ends
// the text.
std::vector<Line> SplitLines(std::string text) {
    size_t mark = text.find('\x1A');
    if (mark != std::string::npos) text.resize(mark);
    std::vector<Line> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find_first_of("\r\n", from);
        Line line;
        line.text = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
        size_t lead = 0;
        while (lead < line.text.size() && static_cast<unsigned char>(line.text[lead]) <= ' ') ++lead;
        line.text.erase(0, lead);
        line.lineFeed = end != std::string::npos && text[end] == '\n';
        lines.push_back(line);
        if (end == std::string::npos) break;
        from = end + 1;
        if (text[end] == '\r' && from < text.size() && text[from] == '\n') ++from;
    }
    return lines;
}

bool IsEchoArea(const std::string& line) {
    if (line.size() < 9 || (line[0] != 'E' && line[0] != 'e')) return false;
    std::string tail = line.substr(1, 8);
    for (char& c : tail) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return tail == "CHOAREA ";
}

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlankOrTab(line[i])) ++i;
        size_t start = i;
        while (i < line.size() && !IsBlankOrTab(line[i])) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

std::string AreaName(const std::string& line) {
    std::vector<std::string> w = Words(line);
    return w.size() > 1 ? w[1] : std::string();
}

std::string Describe(const std::vector<Line>& lines) {
    std::string out;
    for (const Line& l : lines) out += Show(l.text) + (l.lineFeed ? " <LF>\n" : " <CRLF>\n");
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartInput();
    std::string input(reinterpret_cast<const char*>(data), size);
    Memory().WriteFile(ConfigName, input);
    std::vector<Line> before = SplitLines(input);

    // The corpses, by the sum of each name's bytes: a third due, a third
    // not due, every fifth due twice.
    std::vector<corpses_test::Corpse> corpses;
    std::map<std::string, bool> seen;
    auto add = [&](const std::string& name, bool due) {
        std::string base = "bases\\b" + std::to_string(corpses.size());
        corpses.push_back({ConfigName, base, name, due ? corpses_test::LongAgo : corpses_test::FarAhead});
        for (const char* ext : {".sqd", ".sqp", ".sql", ".sqi", ".bak"}) Memory().WriteFile(base + ext, "base");
    };
    add("NO.SUCH.AREA", true);
    for (const Line& l : before) {
        if (!IsEchoArea(l.text) || corpses.size() + 2 > MaxCorpses) continue;
        std::string name = AreaName(l.text);
        if (name.empty() || name.size() > 255 || seen[name]) continue;
        seen[name] = true;
        unsigned sum = 0;
        for (unsigned char c : name) sum += c;
        if (sum % 3 == 0) continue;
        add(name, sum % 3 == 1);
        if (sum % 5 == 0) add(name, sum % 3 == 1);
    }
    std::string trp;
    for (const corpses_test::Corpse& c : corpses) trp += corpses_test::RecordBytes(c);
    Memory().WriteFile("grimtok.trp", trp);

    // What must be left: a due corpse takes the first statement of its name
    // not taken yet.
    std::map<std::string, size_t> dueLeft;
    for (const corpses_test::Corpse& c : corpses) dueLeft[c.areaName] += c.removeOn == corpses_test::LongAgo;
    std::map<std::string, size_t> removedOf;
    std::vector<Line> expected;
    size_t removed = 0;
    for (const Line& l : before) {
        if (IsEchoArea(l.text)) {
            std::string name = AreaName(l.text);
            auto it = dueLeft.find(name);
            if (it != dueLeft.end() && it->second > 0) {
                --it->second;
                ++removedOf[name];
                ++removed;
                continue;
            }
        }
        expected.push_back(l);
    }

    bool ended = Ends(RemoveDueCorpses());
    Check(!ended, "the removal finishes", [&] { return Show(Memory().console); });
    Check(Memory().OpenHandles() == 0, "every file is closed");
    Check(!Memory().HasFile("grimtok.tmp"), "grimtok.tmp is gone");

    std::vector<Line> after = SplitLines(Memory().ReadFile(ConfigName));
    auto both = [&] { return "expected:\n" + Describe(expected) + "written:\n" + Describe(after); };
    Check(after.size() == expected.size(), "the copy keeps every other line", both);
    for (size_t k = 0; k < after.size(); ++k) {
        Check(after[k].lineFeed == expected[k].lineFeed, "a line keeps its kind of line end", both);
        if (IsEchoArea(expected[k].text)) {
            Check(Words(after[k].text) == Words(expected[k].text), "an ECHOAREA statement keeps its words", both);
        } else {
            Check(after[k].text == expected[k].text, "a line is copied as it was", both);
        }
    }

    // The bases of the removed corpses are gone, all others are kept.
    for (size_t i = 0; i < corpses.size(); ++i) {
        const corpses_test::Corpse& c = corpses[i];
        bool gone = false;
        if (c.removeOn == corpses_test::LongAgo && removedOf[c.areaName] > 0) {
            --removedOf[c.areaName];
            gone = true;
        }
        for (const char* ext : {".sqd", ".sqp", ".sql", ".sqi"}) {
            Check(Memory().HasFile(c.basePath + ext) != gone, "a base goes with its statement alone",
                  [&] { return c.areaName + " " + c.basePath + ext; });
        }
        Check(Memory().HasFile(c.basePath + ".bak"), "a file beside a base stays");
    }

    const std::string log = Memory().ReadFile("grimtok.log");
    const std::string mark = T("    Удалена мертвая эха "_cp);
    size_t logged = 0;
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) ++logged;
    Check(logged == removed, "every removal is logged once");

    size_t notDue = 0;
    for (const corpses_test::Corpse& c : corpses) notDue += c.removeOn != corpses_test::LongAgo;
    Check(Memory().ReadFile("grimtok.trp").size() == notDue * CorpseRecordSize,
          "grimtok.trp keeps the corpses not due");
    return 0;
}
