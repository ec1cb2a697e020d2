// Due corpses removed at the end of a run: the echo processor's files lose
// the corpses' ECHOAREA statements, the bases go, each removal is logged
// once and grimtok.trp is gone when nothing is left in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/corpses_records.h"
#include "support/harness.h"

using namespace grimtok_test;
using namespace corpses_test;

namespace {

// The areas the log names as removed, in order.
std::vector<std::string> Removals(const std::string& log) {
    std::vector<std::string> names;
    // The log is written in code page 866, so the mark is converted before the search; as UTF-8 it
    // would match nothing.
    const std::string mark = Cp866("    Удалена мертвая эха ");
    // Hits are kept in log order, repeats included, so an area logged twice gives two names and
    // fails the comparison with the expected list.
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
        size_t from = at + mark.size();
        // Without a closing CR LF, find returns npos; npos - from is still at least the length
        // that remains, so substr takes the rest of the log.
        names.push_back(log.substr(from, log.find("\r\n", from) - from));
    }
    return names;
}

// Opens the ventrix.cfg of the cases with CR LF lines; the line feed case spells out its own
// ADDRESS statement.
const std::string Address = "ADDRESS 2:5020/1234\r\n";

TEST(CorpseRemoval, DueCorpsesLeaveTheEchoProcessorsFiles) {
    using Files = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        Files before;
        std::vector<Corpse> corpses;
        Files after;
        std::vector<std::string> removed;
        std::vector<std::string> basesGone, basesKept;
    } cases[] = {
        {"a due corpse's statement goes with its line",
         {{"fido/ventrix.cfg", Address + "ECHOAREA DEAD b\\dead -$ 2:5020/2\r\nECHOAREA LIVE b\\live\r\n"}},
         {{"fido\\ventrix.cfg", "b\\dead", "DEAD"}},
         {{"fido/ventrix.cfg", Address + "ECHOAREA LIVE b\\live\r\n"}},
         {"DEAD"},
         {"b/dead"},
         {"b/live"}},
        {"a living area's line is kept as it is written",
         {{"fido/ventrix.cfg", Address + "   EchoArea   \t LIVE.AREA  b\\live -$\r\nECHOAREA DEAD b\\dead\r\n"}},
         {{"fido\\ventrix.cfg", "b\\live", "LIVE.AREA", FarAhead}, {"fido\\ventrix.cfg", "b\\dead", "DEAD"}},
         {{"fido/ventrix.cfg", Address + "   EchoArea   \t LIVE.AREA  b\\live -$\r\n"}},
         {"DEAD"},
         {"b/dead"},
         {"b/live"}},
        {"ECHOAREA followed by a tab is no echo area statement",
         {{"fido/ventrix.cfg", Address + "ECHOAREA\tDEAD b\\dead\r\nECHOAREA OTHER b\\other\r\n"}},
         {{"fido\\ventrix.cfg", "b\\dead", "DEAD"}, {"fido\\ventrix.cfg", "b\\other", "OTHER"}},
         {{"fido/ventrix.cfg", Address + "ECHOAREA\tDEAD b\\dead\r\n"}},
         {"OTHER"},
         {"b/other"},
         {"b/dead"}},
        {"two corpses of one file, each logged once",
         {{"fido/ventrix.cfg", Address + "ECHOAREA ONE b\\one\r\n; areas\r\nECHOAREA KEEP b\\keep\r\nECHOAREA TWO b\\two\r\n"}},
         {{"fido\\ventrix.cfg", "b\\one", "ONE"}, {"fido\\ventrix.cfg", "b\\two", "TWO"}},
         {{"fido/ventrix.cfg", Address + "; areas\r\nECHOAREA KEEP b\\keep\r\n"}},
         {"ONE", "TWO"},
         {"b/one", "b/two"},
         {"b/keep"}},
        {"a corpse of an include file is looked for only there",
         {{"fido/ventrix.cfg", Address + "INCLUDE fido\\areas.cfg\r\nECHOAREA SAME b\\main\r\nECHOAREA MAIN b\\mdead\r\n"},
          {"fido/areas.cfg", "ECHOAREA SAME b\\same\r\nECHOAREA INC b\\inc\r\n"}},
         {{"fido\\areas.cfg", "b\\same", "SAME"}, {"fido\\ventrix.cfg", "b\\mdead", "MAIN"}},
         {{"fido/ventrix.cfg", Address + "INCLUDE fido\\areas.cfg\r\nECHOAREA SAME b\\main\r\n"},
          {"fido/areas.cfg", "ECHOAREA INC b\\inc\r\n"}},
         {"SAME", "MAIN"},
         {"b/same", "b/mdead"},
         {"b/main", "b/inc"}},
        {"line feeds alone: a statement takes only its own line, the others keep their line feed",
         {{"fido/ventrix.cfg", "ADDRESS 2:5020/1234\n\nECHOAREA A b\\a\nECHOAREA DEAD b\\dead\n   ECHOAREA C  b\\c\n"}},
         {{"fido\\ventrix.cfg", "b\\dead", "DEAD"}},
         {{"fido/ventrix.cfg", "ADDRESS 2:5020/1234\n\nECHOAREA A b\\a\n   ECHOAREA C  b\\c\n"}},
         {"DEAD"},
         {"b/dead"},
         {"b/a", "b/c"}},
        {"a blank line stays as it is",
         {{"fido/ventrix.cfg", Address + "\r\nECHOAREA DEAD b\\dead\r\n"}},
         {{"fido\\ventrix.cfg", "b\\dead", "DEAD"}},
         {{"fido/ventrix.cfg", Address + "\r\n"}},
         {"DEAD"},
         {"b/dead"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node node;
        node.WriteRaw("grimtok.cfg", "PATH fido\r\nWHEREPUT fido\\netmail\r\n");
        node.WriteRaw("fido/netmail/.keep", "");
        for (const auto& [name, bytes] : c.before) node.WriteRaw(name, bytes);
        std::string list;
        for (const Corpse& k : c.corpses) list += RecordBytes(k);
        node.WriteRaw("grimtok.trp", list);
        // Every base has just been written to: no area of the table dies.
        for (const auto& bases : {c.basesGone, c.basesKept}) {
            for (const std::string& b : bases) {
                for (const char* ext : {".sqd", ".sqp", ".sql", ".sqi"}) node.WriteRaw(b + ext, "base");
            }
        }

        RunResult r = node.Run();
        EXPECT_EQ(r.exitStatus, 0);
        // Nothing but the banner's ten lines.
        EXPECT_EQ(std::count(r.console.begin(), r.console.end(), '\n'), 10) << Utf8(r.console);
        for (const auto& [name, bytes] : c.after) EXPECT_EQ(node.Read(name), bytes) << name;
        EXPECT_EQ(Removals(node.Read("grimtok.log")), c.removed);
        for (const std::string& b : c.basesGone) {
            for (const char* ext : {".sqd", ".sqp", ".sql", ".sqi"}) EXPECT_FALSE(node.Exists(b + ext)) << b << ext;
        }
        for (const std::string& b : c.basesKept) {
            for (const char* ext : {".sqd", ".sqp", ".sql", ".sqi"}) EXPECT_TRUE(node.Exists(b + ext)) << b << ext;
        }
        std::string left;
        for (const Corpse& k : c.corpses) {
            if (k.removeOn == FarAhead) left += RecordBytes(k);
        }
        EXPECT_EQ(node.Exists("grimtok.trp") ? node.Read("grimtok.trp") : "", left);
        EXPECT_FALSE(node.Exists("grimtok.tmp"));
    }
}

}  // namespace
