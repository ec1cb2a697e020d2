// The copy loop of the corpse removal: the input is ventrix.cfg; corpses
// are made for some of its ECHOAREA statements, by name and base path
// (due, not due, a second statement of the same name, and one for an area
// the file lacks).  After RemoveDueCorpses the file must hold every byte
// of every line that was not the statement of a due corpse, its line end
// included, and nothing else, with the end-of-file mark and all after it
// unchanged; the removed areas' bases are gone and the others' are kept.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "config/settings.h"
#include "corpses/corpse_list.h"
#include "corpses/rewrite.h"
#include "fuzz_support.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "shared/run_state.h"
#include "support/corpses_records.h"

using namespace grimtok_fuzz;

namespace {

const std::string ConfigName = "cfg\\ventrix.cfg";
constexpr size_t MaxCorpses = 400;

struct Line {
    std::string text;  // without its leading blanks and control characters
    std::string raw;   // as it stands in the file, its line end included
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
        size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end != std::string::npos && text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
        line.raw = text.substr(from, next - from);
        lines.push_back(line);
        from = next;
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

std::string BasePath(const std::string& line) {
    std::vector<std::string> w = Words(line);
    return w.size() > 2 ? w[2] : std::string();
}

// Whether the base path ends within the first 250 characters of the
// statement, where one read of its line always holds it (the unit tests
// take paths across the reads of long lines).
bool PathInFirstRead(const std::string& line) {
    size_t at = 0;
    for (int word = 0; word < 3; ++word) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string::npos) return false;
        at = line.find_first_of(" \t", at);
        if (at == std::string::npos) at = line.size();
    }
    return at <= 250;
}

// What follows the first end-of-file mark, the mark included.
std::string AfterMark(const std::string& text) {
    size_t mark = text.find('\x1A');
    return mark == std::string::npos ? std::string() : text.substr(mark);
}

std::string Describe(const std::string& text) {
    std::string out;
    for (const Line& l : SplitLines(text)) out += Show(l.raw) + "\n";
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartInput();
    std::string input(reinterpret_cast<const char*>(data), size);
    Memory().WriteFile(ConfigName, input);
    // The file is the configuration's ventrix.cfg.
    Run.TosserConfigPath.len = static_cast<uint8_t>(ConfigName.size());
    std::memcpy(Run.TosserConfigPath.ch, ConfigName.data(), ConfigName.size());
    std::vector<Line> before = SplitLines(input);

    // The corpses, by the sum of each name's bytes: a third due, a third
    // not due; for every fifth, one more for the next statement of the
    // same name with another base path.
    std::vector<corpses_test::Corpse> corpses;
    std::map<std::string, bool> seen, pathTaken;
    // Base files are named without regard to case, "/" standing for "\":
    // no two corpses share one.
    auto taken = [&](std::string base) -> bool& {
        for (char& c : base) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c == '/' ? '\\' : c;
        return pathTaken[base];
    };
    auto add = [&](const std::string& name, const std::string& base, bool due) {
        taken(base) = true;
        corpses.push_back({ConfigName, base, name, due ? corpses_test::LongAgo : corpses_test::FarAhead});
        for (const char* ext : {".sqd", ".sqp", ".sql", ".sqi", ".bak"}) Memory().WriteFile(base + ext, "base");
    };
    add("NO.SUCH.AREA", "bases\\none", true);
    for (size_t i = 0; i < before.size(); ++i) {
        const Line& l = before[i];
        if (!IsEchoArea(l.text) || corpses.size() + 2 > MaxCorpses) continue;
        std::string name = AreaName(l.text), base = BasePath(l.text);
        // A base path with a NUL names no file: no survey lists its area.
        if (name.empty() || name.size() > 255 || base.empty() || base.size() > 251 || !PathInFirstRead(l.text) ||
            base.find('\0') != std::string::npos || seen[name] || taken(base)) {
            continue;
        }
        seen[name] = true;
        unsigned sum = 0;
        for (unsigned char c : name) sum += c;
        if (sum % 3 == 0) continue;
        add(name, base, sum % 3 == 1);
        if (sum % 5 != 0) continue;
        for (size_t j = i + 1; j < before.size(); ++j) {
            std::string other = BasePath(before[j].text);
            if (IsEchoArea(before[j].text) && AreaName(before[j].text) == name && !other.empty() &&
                other.size() <= 251 && PathInFirstRead(before[j].text) && other.find('\0') == std::string::npos &&
                !taken(other)) {
                add(name, other, sum % 3 == 1);
                break;
            }
        }
    }
    std::string trp;
    for (const corpses_test::Corpse& c : corpses) trp += corpses_test::RecordBytes(c);
    Memory().WriteFile("grimtok.trp", trp);

    // What must be left: a due corpse takes the first statement of its name
    // and base path not taken yet.
    using Key = std::pair<std::string, std::string>;
    std::map<Key, size_t> dueLeft;
    for (const corpses_test::Corpse& c : corpses) dueLeft[{c.areaName, c.basePath}] += c.removeOn == corpses_test::LongAgo;
    std::map<Key, size_t> removedOf;
    std::string expected;
    size_t removed = 0;
    for (const Line& l : before) {
        if (IsEchoArea(l.text)) {
            Key key{AreaName(l.text), BasePath(l.text)};
            auto it = dueLeft.find(key);
            if (it != dueLeft.end() && it->second > 0) {
                --it->second;
                ++removedOf[key];
                ++removed;
                continue;
            }
        }
        expected += l.raw;
    }
    expected += AfterMark(input);
    bool ended = Ends(RemoveDueCorpses());
    Check(!ended, "the removal finishes", [&] { return Show(Memory().console); });
    Check(Memory().OpenHandles() == 0, "every file is closed");
    Check(!Memory().HasFile("grimtok.tmp"), "grimtok.tmp is gone");

    const std::string written = Memory().ReadFile(ConfigName);
    Check(written == expected, "every other line is kept byte for byte, and the end-of-file mark and all after it",
          [&] { return "expected:\n" + Describe(expected) + "written:\n" + Describe(written); });

    // The bases of the removed corpses are gone, all others are kept.
    for (size_t i = 0; i < corpses.size(); ++i) {
        const corpses_test::Corpse& c = corpses[i];
        bool gone = false;
        if (c.removeOn == corpses_test::LongAgo && removedOf[{c.areaName, c.basePath}] > 0) {
            --removedOf[{c.areaName, c.basePath}];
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
