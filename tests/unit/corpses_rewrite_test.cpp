// Removing due corpses: the copy of each configuration file without their
// ECHOAREA statements, the copy put in place in one step (from beside the
// file when it lies on another volume), the base files erased, the corpses
// marked and logged, and nothing changed by a run that fails before the
// copy is in place.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corpses/corpse_list.h"
#include "corpses/rewrite.h"
#include "report/events.h"
#include "support/fault_os.h"
#include "unit/corpses_fixture.h"

using namespace corpses_test;
using grimtok_test::Cp866;
using grimtok_test::Utf8;

namespace {

using Files = std::map<std::string, std::string>;

// Replaces every CR LF of text with a line feed alone.
std::string LineFeedsOnly(std::string text) {
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
    return text;
}

// "Volumes" are directories here: a file cannot be put in the place of a
// file in another directory in one step.  Laid over the backend in place.
class CrossVolumeOs {
  public:
    CrossVolumeOs() {
        layer_.table.Replace = Replace;
        current = this;
    }
    ~CrossVolumeOs() { current = nullptr; }
    CrossVolumeOs(const CrossVolumeOs&) = delete;
    CrossVolumeOs& operator=(const CrossVolumeOs&) = delete;

    std::vector<std::string> replaced;  // "from > to" of each replace that was done

  private:
    static std::string Directory(const Str255& name) {
        std::string n = T(name);
        size_t slash = n.find_last_of("\\/");
        return slash == std::string::npos ? "" : n.substr(0, slash + 1);
    }
    static OsResult Replace(const Str255& from, const Str255& to) {
        if (Directory(from) != Directory(to)) return OsFailure(EXDEV);
        current->replaced.push_back(T(from) + " > " + T(to));
        return current->layer_.below->Replace(from, to);
    }

    static CrossVolumeOs* current;
    grimtok_test::LayeredOs layer_;
};
CrossVolumeOs* CrossVolumeOs::current = nullptr;

// The echo processor (or the sysop) appends a statement to a file while a
// removal copies it: as each of the first `times` copies is begun.
class AppendingOs {
  public:
    AppendingOs(std::string file, int times) : file_(std::move(file)), left_(times) {
        layer_.table.Open = Open;
        current = this;
    }
    ~AppendingOs() { current = nullptr; }
    AppendingOs(const AppendingOs&) = delete;
    AppendingOs& operator=(const AppendingOs&) = delete;

    std::vector<std::string> appended;

  private:
    static OsResult Open(const Str255& name, OsOpenMode mode, OsLinkRule links, OsHandle* h) {
        AppendingOs& a = *current;
        if (T(name) == "grimtok.tmp" && CreatesFile(mode) && a.left_ > 0) {
            --a.left_;
            std::string line = "ECHOAREA NEW" + std::to_string(a.appended.size()) + " b\\new\r\n";
            std::ofstream(a.file_, std::ios::binary | std::ios::app) << line;
            a.appended.push_back(line);
        }
        return a.layer_.below->Open(name, mode, links, h);
    }

    static AppendingOs* current;
    std::string file_;
    int left_;
    grimtok_test::LayeredOs layer_;
};
AppendingOs* AppendingOs::current = nullptr;

class RemoveCorpses : public CorpsesTest {
  protected:
    void WriteFiles(const Files& files) {
        for (const auto& [name, bytes] : files) {
            fs::create_directories((node.Dir() / name).parent_path());
            node.WriteRaw(name, bytes);
        }
    }
    bool Remove() {
        OpenConfiguredFiles();
        return EndsRun(RemoveDueCorpses());
    }
    bool Finish() {
        OpenConfiguredFiles();
        return EndsRun(FinishInterruptedRemoval());
    }
};

TEST_F(RemoveCorpses, EachFileIsCopiedWithoutItsDueCorpses) {
    const std::string longComment = ";" + std::string(600, 'x');
    const std::string longArea = "ECHOAREA LONG.AREA b\\long -$" + std::string(300, ' ') + "2:5020/9";
    const std::string longDead = "ECHOAREA DEAD b\\dead" + std::string(300, ' ') + "2:5020/9 2:5020/10";
    const std::string longName(300, 'N');
    struct Case {
        const char* name;
        Files before;
        std::vector<Corpse> corpses;
        Files after;
        std::vector<std::string> removed;  // in the log, in this order
        std::vector<std::string> basesGone, basesKept;
    } cases[] = {
        {"a due corpse's statement goes with its line",
         {{"ventrix.cfg", "ADDRESS 2:5020/1\r\nECHOAREA DEAD b\\dead -$ 2:5020/2\r\nECHOAREA LIVE b\\live\r\n"}},
         {{"ventrix.cfg", "b\\dead", "DEAD"}},
         {{"ventrix.cfg", "ADDRESS 2:5020/1\r\nECHOAREA LIVE b\\live\r\n"}},
         {"DEAD"},
         {"b/dead"},
         {"b/live"}},
        {"a living area's line is kept as it is written",
         {{"ventrix.cfg", "   EchoArea   \t LIVE.AREA  b\\live -$\r\nECHOAREA DEAD b\\dead\r\n"}},
         {{"ventrix.cfg", "b\\live", "LIVE.AREA", Tomorrow}, {"ventrix.cfg", "b\\dead", "DEAD"}},
         {{"ventrix.cfg", "   EchoArea   \t LIVE.AREA  b\\live -$\r\n"}},
         {"DEAD"},
         {"b/dead"},
         {"b/live"}},
        {"ECHOAREA followed by a tab is no echo area statement",
         {{"ventrix.cfg", "ECHOAREA\tDEAD b\\dead\r\nECHOAREA OTHER b\\other\r\n"}},
         {{"ventrix.cfg", "b\\dead", "DEAD"}, {"ventrix.cfg", "b\\other", "OTHER"}},
         {{"ventrix.cfg", "ECHOAREA\tDEAD b\\dead\r\n"}},
         {"OTHER"},
         {"b/other"},
         {"b/dead"}},
        {"two corpses of one file, each logged once",
         {{"ventrix.cfg", "ECHOAREA ONE b\\one\r\n; areas\r\nECHOAREA KEEP b\\keep\r\necHoarea TWO b\\two -$\r\n"}},
         {{"ventrix.cfg", "b\\one", "ONE"}, {"ventrix.cfg", "b\\two", "TWO", Today}},
         {{"ventrix.cfg", "; areas\r\nECHOAREA KEEP b\\keep\r\n"}},
         {"ONE", "TWO"},
         {"b/one", "b/two"},
         {"b/keep"}},
        {"a corpse of an include file is looked for only there",
         {{"ventrix.cfg", "INCLUDE fido\\areas.cfg\r\nECHOAREA SAME b\\main\r\nECHOAREA MAIN b\\mdead\r\n"},
          {"fido/areas.cfg", "ECHOAREA SAME b\\same\r\n"}},
         {{"fido\\areas.cfg", "b\\same", "SAME"}, {"ventrix.cfg", "b\\mdead", "MAIN"}},
         {{"ventrix.cfg", "INCLUDE fido\\areas.cfg\r\nECHOAREA SAME b\\main\r\n"}, {"fido/areas.cfg", ""}},
         {"SAME", "MAIN"},
         {"b/same", "b/mdead"},
         {"b/main"}},
        {"line feeds alone: a statement takes only its own line, the others keep their line feed",
         {{"ventrix.cfg", "; top\n\nECHOAREA A b\\a\nECHOAREA DEAD b\\dead\n   ECHOAREA C  b\\c\n"}},
         {{"ventrix.cfg", "b\\dead", "DEAD"}},
         {{"ventrix.cfg", "; top\n\nECHOAREA A b\\a\n   ECHOAREA C  b\\c\n"}},
         {"DEAD"},
         {"b/dead"},
         {}},
        {"blank lines stay as they are",
         {{"ventrix.cfg", "; top\r\n\r\n  \t \r\nECHOAREA DEAD b\\dead\r\n"}},
         {{"ventrix.cfg", "b\\dead", "DEAD"}},
         {{"ventrix.cfg", "; top\r\n\r\n  \t \r\n"}},
         {"DEAD"},
         {"b/dead"},
         {}},
        {"lines longer than 255 characters are copied and dropped whole",
         {{"ventrix.cfg", longComment + "\r\n" + longArea + "\r\n" + longDead + "\r\nLAST\r\n"}},
         {{"ventrix.cfg", "b\\dead", "DEAD"}},
         {{"ventrix.cfg", longComment + "\r\n" + longArea + "\r\nLAST\r\n"}},
         {"DEAD"},
         {"b/dead"},
         {}},
        {"a name too long for an area is copied whole",
         {{"ventrix.cfg", "ECHOAREA  " + longName + " b\\long -$\r\nECHOAREA DEAD b\\dead\r\n"}},
         {{"ventrix.cfg", "b\\dead", "DEAD"}},
         {{"ventrix.cfg", "ECHOAREA  " + longName + " b\\long -$\r\n"}},
         {"DEAD"},
         {"b/dead"},
         {}},
        {"the end-of-file mark and all after it are kept as they are, and a last line without its end",
         {{"ventrix.cfg", "ECHOAREA DEAD b\\dead\r\nLAST\x1A" "ECHOAREA X b\\x\r\n\x1A\r\n"},
          {"last.cfg", "ECHOAREA Y b\\y\r\nLAST"},
          {"mark.cfg", "ECHOAREA W b\\w\r\n\x1A"}},
         {{"ventrix.cfg", "b\\dead", "DEAD"}, {"last.cfg", "b\\y", "Y"}, {"mark.cfg", "b\\w", "W"},
          {"ventrix.cfg", "b\\x", "X"}},
         {{"ventrix.cfg", "LAST\x1A" "ECHOAREA X b\\x\r\n\x1A\r\n"}, {"last.cfg", "LAST"}, {"mark.cfg", "\x1A"}},
         {"DEAD", "Y", "W"},
         {"b/dead", "b/y", "b/w"},
         {"b/x"}},
        {"line feeds alone: a last line without a line end stays so",
         {{"ventrix.cfg", "ECHOAREA DEAD b\\dead\nLAST"}, {"two.cfg", "; top\nECHOAREA TWO b\\two\nLAST"}},
         {{"ventrix.cfg", "b\\dead", "DEAD"}, {"two.cfg", "b\\two", "TWO"}},
         {{"ventrix.cfg", "LAST"}, {"two.cfg", "; top\nLAST"}},
         {"DEAD", "TWO"},
         {"b/dead", "b/two"},
         {}},
        {"a line feed inside a CR LF line ends a statement: each goes with its own part of the line",
         {{"ventrix.cfg", "ECHOAREA KEEP b\\keep\nECHOAREA DEAD b\\dead\r\nECHOAREA TWO b\\two\n  ; note\r\n"}},
         {{"ventrix.cfg", "b\\dead", "DEAD"}, {"ventrix.cfg", "b\\two", "TWO"}},
         {{"ventrix.cfg", "ECHOAREA KEEP b\\keep\n  ; note\r\n"}},
         {"DEAD", "TWO"},
         {"b/dead", "b/two"},
         {"b/keep"}},
        {"two statements of one area name: the corpse's is the one with its base path",
         {{"ventrix.cfg", "ECHOAREA FOO fido\\bases\\alive -$\r\nECHOAREA FOO  fido\\bases\\dead\r\n"
                          "ECHOAREA FOO\r\nECHOAREA" + std::string(243, ' ') + "FOO fido\\bases\\alive2\r\n"}},
         {{"ventrix.cfg", "fido\\bases\\dead", "FOO"}},
         {{"ventrix.cfg", "ECHOAREA FOO fido\\bases\\alive -$\r\nECHOAREA FOO\r\n"
                          "ECHOAREA" + std::string(243, ' ') + "FOO fido\\bases\\alive2\r\n"}},
         {"FOO"},
         {"fido/bases/dead"},
         {"fido/bases/alive", "fido/bases/alive2"}},
        {"a corpse's base path across the first read of its line",
         {{"ventrix.cfg", "ECHOAREA" + std::string(240, ' ') + "FOO fido\\bases\\alive\r\nECHOAREA" +
                              std::string(240, ' ') + "FOO fido\\bases\\dead 2:5020/1\r\n"}},
         {{"ventrix.cfg", "fido\\bases\\dead", "FOO"}},
         {{"ventrix.cfg", "ECHOAREA" + std::string(240, ' ') + "FOO fido\\bases\\alive\r\n"}},
         {"FOO"},
         {"fido/bases/dead"},
         {"fido/bases/alive"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(node.Dir() / "b");
        fs::remove("grimtok.log");
        WriteFiles(c.before);
        WriteCorpses(c.corpses);
        for (const auto& b : c.basesGone) MakeBase(b);
        for (const auto& b : c.basesKept) MakeBase(b);

        EXPECT_FALSE(Remove());
        EXPECT_EQ(os.console, "");
        for (const auto& [name, bytes] : c.after) EXPECT_EQ(node.Read(name), bytes) << name;
        EXPECT_EQ(Removals(), c.removed);
        for (const auto& b : c.basesGone) {
            EXPECT_EQ(BaseLeft(b), "") << b;
            EXPECT_TRUE(node.Exists(b + ".bak")) << b;
        }
        for (const auto& b : c.basesKept) EXPECT_EQ(BaseLeft(b), ".sqd.sqp.sql.sqi") << b;
        // Only corpses still to come stay listed.
        std::vector<Corpse> left;
        for (const Corpse& k : c.corpses) {
            if (k.removeOn > Today) left.push_back(k);
        }
        EXPECT_EQ(node.Exists("grimtok.trp") ? ReadCorpses() : std::vector<Corpse>{}, left);
        EXPECT_FALSE(node.Exists("grimtok.tmp"));
    }
}

TEST_F(RemoveCorpses, TheLogLineOfARemovedArea) {
    WriteFiles({{"ventrix.cfg", Cp866("ECHOAREA RU.ДОХЛАЯ b\\dead\r\n")}});
    WriteCorpses({{"ventrix.cfg", "b\\dead", Cp866("RU.ДОХЛАЯ")}});
    EXPECT_FALSE(Remove());
    EXPECT_EQ(Utf8(node.Read("grimtok.log")), "16-12-2026 10:20:30     Удалена мертвая эха RU.ДОХЛАЯ\r\n");
}

// A file whose lines end in a line feed alone loses and keeps the same
// lines as the same file with CR LF, each kept line with its line feed;
// also where lines cross the 255-character pieces of a read.
TEST_F(RemoveCorpses, LineFeedFilesLoseTheSameLinesAsCrLfFiles) {
    std::vector<std::string> lines = {"", "; nodes areas", "   ", "\t ECHOAREA DEAD0 b\\d0 -$"};
    std::vector<Corpse> corpses = {{"ventrix.cfg", "b\\d0", "DEAD0"}};
    for (int i = 1; i <= 60; ++i) {
        std::string pad(static_cast<size_t>(i * 7 % 40), ' ');
        std::string n = std::to_string(i);
        if (i % 5 == 0) {
            lines.push_back("ECHOAREA DEAD" + n + pad + " b\\d" + n + " -$ 2:5020/" + n);
            corpses.push_back({"ventrix.cfg", "b\\d" + n, "DEAD" + n});
        } else if (i % 7 == 0) {
            lines.push_back("ECHOAREA\tTAB" + n + " b\\t" + n);
        } else if (i % 11 == 0) {
            lines.push_back(";" + std::string(260 + static_cast<size_t>(i), '-'));
        } else if (i % 13 == 0) {
            lines.push_back("");
        } else {
            lines.push_back(pad + "ECHOAREA   LIVE" + n + "  b\\l" + n + "\t-$" + pad + "2:5020/" + n);
        }
    }
    // A corpse whose name stands across the first 255 characters of its line.
    lines.push_back("ECHOAREA" + std::string(245, ' ') + "DEADLONG b\\dl");
    corpses.push_back({"ventrix.cfg", "b\\dl", "DEADLONG"});
    lines.push_back("ECHOAREA DEADLAST b\\dlast");
    corpses.push_back({"ventrix.cfg", "b\\dlast", "DEADLAST"});

    std::string crlf, lf;
    for (const std::string& l : lines) {
        crlf += l + "\r\n";
        lf += l + "\n";
    }
    std::string out[2];
    std::vector<std::string> removed[2];
    for (int k = 0; k < 2; ++k) {
        WriteFiles({{"ventrix.cfg", k == 0 ? crlf : lf}});
        WriteCorpses(corpses);
        fs::remove("grimtok.log");
        EXPECT_FALSE(Remove());
        out[k] = node.Read("ventrix.cfg");
        removed[k] = Removals();
    }
    EXPECT_EQ(removed[0].size(), corpses.size());
    EXPECT_EQ(removed[1], removed[0]);
    size_t crlfLines = 0;
    for (size_t at = out[0].find("\r\n"); at != std::string::npos; at = out[0].find("\r\n", at + 1)) ++crlfLines;
    EXPECT_EQ(crlfLines, lines.size() - corpses.size());
    EXPECT_EQ(out[1], LineFeedsOnly(out[0]));
}

// Counts the replacements of files and the writes of the copy.  Laid over
// the backend in place.
class CountingOs {
  public:
    CountingOs() {
        layer_.table.Open = Open;
        layer_.table.WriteAt = WriteAt;
        layer_.table.Close = Close;
        layer_.table.Replace = Replace;
        current = this;
    }
    ~CountingOs() { current = nullptr; }
    CountingOs(const CountingOs&) = delete;
    CountingOs& operator=(const CountingOs&) = delete;

    int replacements = 0;
    int copyWrites = 0;  // writes of grimtok.tmp

  private:
    static OsResult Open(const Str255& name, OsOpenMode mode, OsLinkRule links, OsHandle* h) {
        OsResult r = current->layer_.below->Open(name, mode, links, h);
        if (!Failed(r) && T(name) == "grimtok.tmp") current->copy_ = *h;
        return r;
    }
    static OsResult WriteAt(OsHandle h, uint32_t offset, const void* buffer, uint32_t count) {
        if (h == current->copy_) ++current->copyWrites;
        return current->layer_.below->WriteAt(h, offset, buffer, count);
    }
    static OsResult Close(OsHandle h) {
        if (h == current->copy_) current->copy_ = -1;
        return current->layer_.below->Close(h);
    }
    static OsResult Replace(const Str255& from, const Str255& to) {
        ++current->replacements;
        return current->layer_.below->Replace(from, to);
    }

    static CountingOs* current;
    OsHandle copy_ = -1;
    grimtok_test::LayeredOs layer_;
};
CountingOs* CountingOs::current = nullptr;

// However many corpses a file holds, it is copied once, and the copy goes
// to the disk in blocks of the text buffer's size.
TEST_F(RemoveCorpses, EveryDueCorpseOfAFileGoesInOneCopy) {
    std::string cfg, expected;
    std::vector<Corpse> corpses;
    for (int i = 0; i < 3000; ++i) {
        std::string n = "AREA" + std::to_string(i);
        std::string line = "ECHOAREA " + n + " b\\" + n + "\r\n";
        cfg += line;
        // Every third area lives on; the others die, listed backwards.
        if (i % 3 == 0) {
            expected += line;
        } else {
            corpses.insert(corpses.begin(), {"ventrix.cfg", "b\\" + n, n});
        }
    }
    std::vector<std::string> names;
    for (const Corpse& c : corpses) names.push_back(c.areaName);
    WriteFiles({{"ventrix.cfg", cfg}});
    WriteCorpses(corpses);
    CountingOs counting;
    EXPECT_FALSE(Remove());
    EXPECT_EQ(node.Read("ventrix.cfg"), expected);
    EXPECT_EQ(Removals(), names);
    EXPECT_FALSE(node.Exists("grimtok.trp"));
    EXPECT_EQ(counting.replacements, 1);
    EXPECT_EQ(counting.copyWrites, static_cast<int>((expected.size() + TextBufferSize - 1) / TextBufferSize));
}

// A corpse whose statement is gone is dropped with its base kept; the file
// is copied once for all its due corpses, not again for the one not found.
TEST_F(RemoveCorpses, ACorpseWhoseStatementIsGoneIsDroppedAndItsBaseKept) {
    WriteFiles({{"ventrix.cfg", "ECHOAREA DEAD b\\dead\r\nECHOAREA LIVE b\\live\r\n"}});
    WriteCorpses({{"ventrix.cfg", "b\\dead", "DEAD"},
                  {"ventrix.cfg", "b\\gone", "GONE"},
                  {"ventrix.cfg", "b\\later", "LATER", Tomorrow}});
    MakeBase("b/gone");
    CountingOs counting;
    EXPECT_FALSE(Remove());
    EXPECT_EQ(node.Read("ventrix.cfg"), "ECHOAREA LIVE b\\live\r\n");
    EXPECT_EQ(BaseLeft("b/gone"), ".sqd.sqp.sql.sqi");
    EXPECT_EQ(Removals(), std::vector<std::string>{"DEAD"});
    EXPECT_EQ(ReadCorpses(), (std::vector<Corpse>{{"ventrix.cfg", "b\\later", "LATER", Tomorrow}}));
    EXPECT_EQ(counting.replacements, 1);
}

// A configuration file that cannot be opened is reported once, as a
// warning that names it, and the other due corpses are removed.  The
// corpses of a file that is gone are dropped with their bases kept; those
// of a file that is there but cannot be read wait for the next run.
TEST_F(RemoveCorpses, AConfigurationFileThatCannotBeOpenedIsPassedOverWithAWarning) {
    ::Run.ErrorsToLog = true;
    WriteFiles({{"ventrix.cfg", "ECHOAREA ONE b\\one\r\n"}, {"fido/three.cfg", "ECHOAREA THREE b\\three\r\n"}});
    fs::create_directories(node.Dir() / "fido" / "locked.cfg");  // there, but no file to read
    const std::vector<Corpse> corpses = {{"fido\\gone.cfg", "b\\two", "TWO"},
                                         {"ventrix.cfg", "b\\one", "ONE"},
                                         {"fido\\gone.cfg", "b\\four", "FOUR"},
                                         {"fido\\locked.cfg", "b\\five", "FIVE"},
                                         {"fido\\three.cfg", "b\\three", "THREE"}};
    WriteCorpses(corpses);
    for (const char* b : {"b/one", "b/two", "b/three", "b/four", "b/five"}) MakeBase(b);
    EXPECT_FALSE(Remove());
    EXPECT_EQ(Utf8(os.console),
              "Не найден подключаемый файл fido\\gone.cfg\r\nНе найден подключаемый файл fido\\locked.cfg\r\n");
    EXPECT_EQ(node.Read("ventrix.cfg"), "");
    EXPECT_EQ(node.Read("fido/three.cfg"), "");
    EXPECT_EQ(Removals(), (std::vector<std::string>{"ONE", "THREE"}));
    for (const char* b : {"b/one", "b/three"}) EXPECT_EQ(BaseLeft(b), "") << b;
    for (const char* b : {"b/two", "b/four", "b/five"}) EXPECT_EQ(BaseLeft(b), ".sqd.sqp.sql.sqi") << b;
    // The list keeps the corpses due but not removed when a file that is
    // there could not be read.
    EXPECT_EQ(ReadCorpses(), (std::vector<Corpse>{corpses[0], corpses[2], corpses[3]}));
    const std::string log = Utf8(node.Read("grimtok.log"));
    EXPECT_NE(log.find("16-12-2026 10:20:30 Не найден подключаемый файл fido\\gone.cfg\r\n"), std::string::npos) << log;

    // Once the file can be read, the next run removes its corpse.
    fs::remove(node.Dir() / "fido" / "locked.cfg");
    WriteFiles({{"fido/locked.cfg", "ECHOAREA FIVE b\\five\r\n"}});
    os.console.clear();
    EXPECT_FALSE(Remove());
    EXPECT_EQ(BaseLeft("b/five"), "");
    EXPECT_FALSE(node.Exists("grimtok.trp"));
}

// A statement appended to the file while it is copied is never lost: the
// file is copied again; one that keeps changing is left as it is for the
// next run, its corpses listed and their bases kept.
TEST_F(RemoveCorpses, AFileChangedWhileItIsCopiedIsCopiedAgain) {
    const std::string text = "ECHOAREA DEAD b\\dead\r\nECHOAREA LIVE b\\live\r\n";
    const std::vector<Corpse> corpses = {{"fido\\ventrix.cfg", "b\\dead", "DEAD"}};
    for (int times : {1, 2, 3}) {
        SCOPED_TRACE(std::to_string(times) + " appended");
        WriteFiles({{"fido/ventrix.cfg", text}});
        WriteCorpses(corpses);
        MakeBase("b/dead");
        fs::remove("grimtok.log");
        std::string appended;
        {
            AppendingOs writer("fido/ventrix.cfg", times);
            EXPECT_FALSE(Remove());
            for (const std::string& l : writer.appended) appended += l;
        }
        EXPECT_EQ(os.console, "");
        if (times < 3) {
            EXPECT_EQ(node.Read("fido/ventrix.cfg"), "ECHOAREA LIVE b\\live\r\n" + appended);
            EXPECT_EQ(BaseLeft("b/dead"), "");
            EXPECT_EQ(Removals(), std::vector<std::string>{"DEAD"});
            EXPECT_FALSE(node.Exists("grimtok.trp"));
        } else {
            EXPECT_EQ(node.Read("fido/ventrix.cfg"), text + appended);
            EXPECT_EQ(BaseLeft("b/dead"), ".sqd.sqp.sql.sqi");
            EXPECT_EQ(Removals(), std::vector<std::string>{});
            EXPECT_EQ(ReadCorpses(), corpses);
            // The next run, with the file left alone, removes the area.
            EXPECT_FALSE(Remove());
            EXPECT_EQ(node.Read("fido/ventrix.cfg"), "ECHOAREA LIVE b\\live\r\n" + appended);
            EXPECT_EQ(BaseLeft("b/dead"), "");
        }
        EXPECT_FALSE(node.Exists("grimtok.tmp"));
        EXPECT_FALSE(node.Exists("grimtok.jrn"));
    }
}

// What a removal that stopped between putting its copy in place and
// marking its corpses left in the journal is finished by the next run, when
// the file in place begins with the copy the journal recorded (the echo
// processor may have appended since): the corpses have their bases erased,
// their removals logged and their records marked.  Any other text in place
// (the old one, one edited since, none) tells nothing: no base is erased,
// the corpses stay listed and are removed when due, as far as their
// statements are still there.  A missing file whose old text waits beside
// it gets that text back first.
TEST_F(RemoveCorpses, TheNextRunFinishesWhatTheJournalHolds) {
    const std::string cfg = "fido\\ventrix.cfg";
    const Corpse a{cfg, "b\\a", "A"}, b{cfg, "b\\b", "B"}, later{cfg, "b\\later", "LATER", Tomorrow};
    const std::string both = "ECHOAREA A b\\a\r\nECHOAREA B b\\b\r\nECHOAREA LATER b\\later\r\n";
    const std::string withoutA = "ECHOAREA B b\\b\r\nECHOAREA LATER b\\later\r\n";
    const std::string neither = "ECHOAREA LATER b\\later\r\n";
    const std::string appended = "ECHOAREA NEW b\\new\r\n";
    struct Case {
        const char* what;
        std::string text;  // fido/ventrix.cfg; "" for none
        std::string kept;  // fido/grimtok.old; "" for none
        std::vector<std::string> finished;
    } cases[] = {
        {"stopped after the copy took the file's place", neither, "", {"A", "B"}},
        {"stopped after it, and a line appended since", neither + appended, "", {"A", "B"}},
        {"stopped before it did", both, "", {}},
        {"the file edited since", withoutA, "", {}},
        {"the file gone: nothing can be told", "", "", {}},
        {"the file missing, its old text kept beside it", "", both, {}},
        {"a kept old text beside a file that stands goes", neither, both, {"A", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(node.Dir() / "fido");
        fs::remove("grimtok.log");
        if (!c.text.empty()) WriteFiles({{"fido/ventrix.cfg", c.text}});
        if (!c.kept.empty()) WriteFiles({{"fido/grimtok.old", c.kept}});
        WriteCorpses({a, later, b});
        node.WriteRaw("grimtok.jrn", JournalBytes(cfg, neither, {a, b}));
        MakeBase("b/a");
        MakeBase("b/b");

        EXPECT_FALSE(EndsRun(PutBackKeptOldText()));
        EXPECT_FALSE(Finish());
        EXPECT_EQ(os.console, "");
        EXPECT_FALSE(node.Exists("grimtok.jrn"));
        if (!c.finished.empty()) EXPECT_FALSE(node.Exists("fido/grimtok.old"));
        if (!c.kept.empty() && c.text.empty()) EXPECT_EQ(node.Read("fido/ventrix.cfg"), c.kept);
        EXPECT_EQ(Removals(), c.finished);
        std::vector<Corpse> listed = {a, later, b};
        for (Corpse& k : listed) {
            bool finished = std::count(c.finished.begin(), c.finished.end(), k.areaName) != 0;
            EXPECT_EQ(BaseLeft(k.basePath == "b\\a" ? "b/a" : k.basePath == "b\\b" ? "b/b" : "b/later"),
                      finished || k.areaName == "LATER" ? "" : ".sqd.sqp.sql.sqi")
                << k.areaName;
            if (finished) k.configFile = "";
        }
        EXPECT_EQ(ReadCorpses(), listed);

        // The end of the run removes what is still due and compacts the list.
        if (!node.Exists("fido/ventrix.cfg")) continue;
        fs::remove("fido/grimtok.old");
        const std::string inPlace = node.Read("fido/ventrix.cfg");
        const bool aGoneUnerased = inPlace == withoutA;
        EXPECT_FALSE(Remove());
        EXPECT_EQ(node.Read("fido/ventrix.cfg"), inPlace == both || aGoneUnerased ? neither : inPlace);
        EXPECT_EQ(BaseLeft("b/a"), aGoneUnerased ? ".sqd.sqp.sql.sqi" : "");
        EXPECT_EQ(BaseLeft("b/b"), "");
        EXPECT_EQ(ReadCorpses(), std::vector<Corpse>{later});
    }
}

// A corpse, or a journal, naming a file that is not one of the echo
// processor's configuration files is acted on in no way: the file keeps
// its bytes and its inode, no base is erased, and the record is dropped
// with a warning that names the file.
TEST_F(RemoveCorpses, NothingIsDoneForAFileOutsideTheConfiguration) {
    ::Run.ErrorsToLog = true;
    const std::string precious = "   indented line\r\nECHOAREA DEAD b\\dead\r\n";
    WriteFiles({{"ventrix.cfg", "ECHOAREA ONE b\\one\r\n"}, {"elsewhere/precious.cfg", precious}});
    ConfigureFiles({"ventrix.cfg"});
    MakeBase("b/one");
    MakeBase("b/dead");
    struct stat before;
    ASSERT_EQ(stat("elsewhere/precious.cfg", &before), 0);
    const std::string warning = "Запись отброшена: файл не входит в конфигурацию Ventrix elsewhere\\precious.cfg\r\n";

    WriteCorpses({{"elsewhere\\precious.cfg", "b\\dead", "DEAD"},
                  {"ventrix.cfg", "b\\one", "ONE"},
                  {"elsewhere\\precious.cfg", "b\\other", "OTHER"}});
    EXPECT_FALSE(Remove());
    EXPECT_EQ(Utf8(os.console), warning);
    EXPECT_EQ(Removals(), std::vector<std::string>{"ONE"});
    EXPECT_FALSE(node.Exists("grimtok.trp"));

    os.console.clear();
    fs::remove("grimtok.log");
    node.WriteRaw("grimtok.jrn", JournalBytes("elsewhere\\precious.cfg", "   indented line\r\n",
                                              {{"elsewhere\\precious.cfg", "b\\dead", "DEAD"}}));
    EXPECT_FALSE(Finish());
    EXPECT_EQ(Utf8(os.console), warning);
    EXPECT_FALSE(node.Exists("grimtok.jrn"));
    EXPECT_EQ(Removals(), std::vector<std::string>{});

    struct stat after;
    ASSERT_EQ(stat("elsewhere/precious.cfg", &after), 0);
    EXPECT_EQ(node.Read("elsewhere/precious.cfg"), precious);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(BaseLeft("b/dead"), ".sqd.sqp.sql.sqi");
    const std::string log = Utf8(node.Read("grimtok.log"));
    EXPECT_NE(log.find("16-12-2026 10:20:30 " + warning), std::string::npos) << log;
}

// A file that would lose no statement is never replaced: its inode and
// bytes stay, and the corpse whose statement is not there is dropped.
TEST_F(RemoveCorpses, AFileThatLosesNoStatementStaysAsItIs) {
    const std::string text = "  ECHOAREA LIVE b\\live\r\n\r\n";
    WriteFiles({{"ventrix.cfg", text}});
    WriteCorpses({{"ventrix.cfg", "b\\gone", "GONE"}});
    struct stat before;
    ASSERT_EQ(stat("ventrix.cfg", &before), 0);
    CountingOs counting;
    EXPECT_FALSE(Remove());
    struct stat after;
    ASSERT_EQ(stat("ventrix.cfg", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(node.Read("ventrix.cfg"), text);
    EXPECT_EQ(counting.replacements, 0);
    EXPECT_FALSE(node.Exists("grimtok.trp"));
    EXPECT_FALSE(node.Exists("grimtok.tmp"));
    EXPECT_FALSE(node.Exists("grimtok.jrn"));
}

// Base files that cannot be erased (held open by the echo processor, a
// disk error): each is named in a warning, shown and logged, and the area
// waits in the journal; every later run tries again, until they are gone.
class UnerasableOs {
  public:
    explicit UnerasableOs(std::string name) : name_(std::move(name)) {
        layer_.table.Delete = Delete;
        current = this;
    }
    ~UnerasableOs() { current = nullptr; }
    UnerasableOs(const UnerasableOs&) = delete;
    UnerasableOs& operator=(const UnerasableOs&) = delete;

  private:
    static OsResult Delete(const Str255& name) {
        if (T(name) == current->name_) return OsFailure(EACCES);
        return current->layer_.below->Delete(name);
    }

    static UnerasableOs* current;
    std::string name_;
    grimtok_test::LayeredOs layer_;
};
UnerasableOs* UnerasableOs::current = nullptr;

TEST_F(RemoveCorpses, ABaseFileThatCannotBeErasedIsTriedAgainUntilItGoes) {
    ::Run.ErrorsToLog = true;
    WriteFiles({{"ventrix.cfg", "ECHOAREA DEAD b\\dead\r\nECHOAREA LIVE b\\live\r\n"},
                {"two.cfg", "ECHOAREA TWO b\\two\r\n"}});
    WriteCorpses({{"ventrix.cfg", "b\\dead", "DEAD"}, {"two.cfg", "b\\two", "TWO"}});
    MakeBase("b/dead");
    MakeBase("b/two");
    const std::string warning = "Не удается стереть файл базы сообщений b\\dead.sqd\r\n";
    {
        UnerasableOs held("b\\dead.sqd");
        EXPECT_FALSE(Remove());
        EXPECT_EQ(Utf8(os.console), warning);
        EXPECT_EQ(node.Read("ventrix.cfg"), "ECHOAREA LIVE b\\live\r\n");
        EXPECT_EQ(Removals(), (std::vector<std::string>{"DEAD", "TWO"}));
        EXPECT_EQ(BaseLeft("b/dead"), ".sqd");
        EXPECT_EQ(BaseLeft("b/two"), "");
        EXPECT_FALSE(node.Exists("grimtok.trp"));
        ASSERT_TRUE(node.Exists("grimtok.jrn"));
        // Still held at the next run: warned again, still waiting.
        os.console.clear();
        EXPECT_FALSE(Finish());
        EXPECT_EQ(Utf8(os.console), warning);
        EXPECT_TRUE(node.Exists("grimtok.jrn"));
    }
    const std::string log = Utf8(node.Read("grimtok.log"));
    EXPECT_NE(log.find("16-12-2026 10:20:30 " + warning), std::string::npos) << log;
    // Once the echo processor lets go of it, the next run erases it; the
    // removal is not logged again.
    os.console.clear();
    fs::remove("grimtok.log");
    EXPECT_FALSE(Finish());
    EXPECT_EQ(os.console, "");
    EXPECT_EQ(BaseLeft("b/dead"), "");
    EXPECT_FALSE(node.Exists("grimtok.jrn"));
    EXPECT_EQ(Removals(), std::vector<std::string>{});
}

TEST_F(RemoveCorpses, OnAnotherVolumeTheCopyGoesBesideTheFileFirst) {
    CrossVolumeOs volumes;
    WriteFiles({{"fido/ventrix.cfg", "ECHOAREA DEAD b\\dead\r\nECHOAREA LIVE b\\live\r\n"}});
    WriteCorpses({{"fido\\ventrix.cfg", "b\\dead", "DEAD"}});
    MakeBase("b/dead");
    EXPECT_FALSE(Remove());
    EXPECT_EQ(os.console, "");
    EXPECT_EQ(node.Read("fido/ventrix.cfg"), "ECHOAREA LIVE b\\live\r\n");
    EXPECT_EQ(volumes.replaced, std::vector<std::string>{"fido\\grimtok.new > fido\\ventrix.cfg"});
    EXPECT_FALSE(node.Exists("grimtok.tmp"));
    EXPECT_FALSE(node.Exists("fido/grimtok.new"));
    EXPECT_EQ(BaseLeft("b/dead"), "");
    EXPECT_EQ(Removals(), std::vector<std::string>{"DEAD"});
}

// Every file operation of a removal fails in turn, on one volume and
// across two.  The configuration is then the old text or the new one,
// never anything else; with the old text nothing is erased, marked or
// logged, and the next run removes the corpses.
TEST_F(RemoveCorpses, AFailureAnywhereLeavesTheOldTextOrTheNew) {
    std::string oldText, newText;
    for (int i = 0; i < 40; ++i) {
        std::string line = "ECHOAREA AREA" + std::to_string(i) + " b\\a" + std::to_string(i) + " -$ 2:5020/" +
                           std::to_string(i) + "\r\n";
        oldText += line;
        if (i != 3 && i != 30) newText += line;
    }
    const std::vector<Corpse> corpses = {{"fido\\ventrix.cfg", "b\\a3", "AREA3"},
                                         {"fido\\ventrix.cfg", "b\\a30", "AREA30"},
                                         {"fido\\ventrix.cfg", "b\\later", "LATER", Tomorrow}};
    auto prepare = [&] {
        fs::remove_all(node.Dir() / "b");
        fs::remove("grimtok.log");
        fs::remove("grimtok.tmp");
        fs::remove("fido/grimtok.new");
        WriteFiles({{"fido/ventrix.cfg", oldText}});
        WriteCorpses(corpses);
        MakeBase("b/a3");
        MakeBase("b/a30");
    };
    for (bool acrossVolumes : {false, true}) {
        SCOPED_TRACE(acrossVolumes ? "across volumes" : "one volume");
        std::unique_ptr<CrossVolumeOs> volumes;
        if (acrossVolumes) volumes = std::make_unique<CrossVolumeOs>();
        prepare();
        const std::string listBefore = node.Read("grimtok.trp");
        uint32_t operations = 0;
        {
            grimtok_test::FaultOsGuard counting;
            ASSERT_FALSE(Remove());
            operations = counting.Count();
        }
        ASSERT_EQ(node.Read("fido/ventrix.cfg"), newText);
        for (uint32_t n = 1; n <= operations; ++n) {
            prepare();
            std::string failed;
            {
                grimtok_test::FaultOsGuard fault(n);
                Remove();
                failed = grimtok_test::FaultOsFailedOperation();
            }
            SCOPED_TRACE("operation " + std::to_string(n) + ", " + failed);
            const std::string text = node.Read("fido/ventrix.cfg");
            ASSERT_TRUE(text == oldText || text == newText);
            if (text == oldText) {
                EXPECT_EQ(BaseLeft("b/a3") + BaseLeft("b/a30"), ".sqd.sqp.sql.sqi.sqd.sqp.sql.sqi");
                EXPECT_EQ(node.Read("grimtok.trp"), listBefore);
                EXPECT_EQ(Removals(), std::vector<std::string>{});
                const std::string console = Utf8(os.console);
                EXPECT_TRUE(console == "Ошибка работы с диком!\r\n" ||
                            console == "Не найден подключаемый файл fido\\ventrix.cfg\r\n")
                    << console;
            }
            os.console.clear();
            // The next run finishes the work.
            EXPECT_FALSE(Finish());
            EXPECT_FALSE(Remove());
            EXPECT_EQ(node.Read("fido/ventrix.cfg"), newText);
            // A compaction whose cut failed may leave a kept record twice.
            const std::vector<Corpse> left = ReadCorpses();
            EXPECT_EQ(left.size() == 1 || (failed == "Truncate" && left.size() == 2), true) << left.size();
            for (const Corpse& c : left) EXPECT_EQ(c, corpses[2]);
            EXPECT_EQ(BaseLeft("b/a3") + BaseLeft("b/a30"), "");
        }
    }
}

// An include file that is a symbolic link (the sysop's shared list of
// areas): the copy takes the place of the file the link leads to, in that
// file's directory, and the link stays; a relative link is read from its
// own directory.  Also when the copy must go beside the file first.
TEST_F(RemoveCorpses, AnIncludeFileThatIsALinkKeepsItsLink) {
    const std::string text = "ECHOAREA DEAD b\\dead\r\nECHOAREA LIVE b\\live\r\n";
    for (bool relative : {true, false}) {
        for (bool acrossVolumes : {false, true}) {
            SCOPED_TRACE(std::string(relative ? "a relative link" : "a link by its whole path") +
                         (acrossVolumes ? ", across volumes" : ""));
            fs::remove_all(node.Dir() / "fido");
            fs::remove_all(node.Dir() / "shared");
            WriteFiles({{"shared/areas.cfg", text}});
            fs::create_directories(node.Dir() / "fido");
            fs::create_symlink(relative ? fs::path("../shared/areas.cfg") : node.Dir() / "shared" / "areas.cfg",
                               node.Dir() / "fido" / "areas.cfg");
            ConfigureFiles({"ventrix.cfg", "fido\\areas.cfg"});
            WriteCorpses({{"fido\\areas.cfg", "b\\dead", "DEAD"}});
            MakeBase("b/dead");
            std::unique_ptr<CrossVolumeOs> volumes;
            if (acrossVolumes) volumes = std::make_unique<CrossVolumeOs>();
            EXPECT_FALSE(Remove());
            EXPECT_EQ(os.console, "");
            EXPECT_TRUE(fs::is_symlink(node.Dir() / "fido" / "areas.cfg"));
            EXPECT_EQ(node.Read("shared/areas.cfg"), "ECHOAREA LIVE b\\live\r\n");
            EXPECT_EQ(BaseLeft("b/dead"), "");
            EXPECT_EQ(Removals(), std::vector<std::string>{"DEAD"});
            for (const char* f : {"grimtok.tmp", "shared/grimtok.new", "fido/grimtok.new", "grimtok.jrn"}) {
                EXPECT_FALSE(node.Exists(f)) << f;
            }
            fs::remove("grimtok.log");
        }
    }
}

// The echo processor appends a line to the file between the last look at
// it and its replacement: the line went with the old file, which the
// removal still holds, and is appended to the new one.
class AppendBeforeReplaceOs {
  public:
    AppendBeforeReplaceOs(std::string file, std::string line) : file_(std::move(file)), line_(std::move(line)) {
        layer_.table.Replace = Replace;
        current = this;
    }
    ~AppendBeforeReplaceOs() { current = nullptr; }
    AppendBeforeReplaceOs(const AppendBeforeReplaceOs&) = delete;
    AppendBeforeReplaceOs& operator=(const AppendBeforeReplaceOs&) = delete;

  private:
    static OsResult Replace(const Str255& from, const Str255& to) {
        std::ofstream(current->file_, std::ios::binary | std::ios::app) << current->line_;
        return current->layer_.below->Replace(from, to);
    }

    static AppendBeforeReplaceOs* current;
    std::string file_, line_;
    grimtok_test::LayeredOs layer_;
};
AppendBeforeReplaceOs* AppendBeforeReplaceOs::current = nullptr;

TEST_F(RemoveCorpses, ALineAppendedJustBeforeTheReplacementIsKept) {
    WriteFiles({{"fido/ventrix.cfg", "ECHOAREA DEAD b\\dead\r\nECHOAREA LIVE b\\live\r\n"}});
    WriteCorpses({{"fido\\ventrix.cfg", "b\\dead", "DEAD"}});
    MakeBase("b/dead");
    {
        AppendBeforeReplaceOs writer("fido/ventrix.cfg", "ECHOAREA NEW b\\new\r\n");
        EXPECT_FALSE(Remove());
    }
    EXPECT_EQ(os.console, "");
    EXPECT_EQ(node.Read("fido/ventrix.cfg"), "ECHOAREA LIVE b\\live\r\nECHOAREA NEW b\\new\r\n");
    EXPECT_EQ(BaseLeft("b/dead"), "");
    EXPECT_EQ(Removals(), std::vector<std::string>{"DEAD"});
    EXPECT_FALSE(node.Exists("grimtok.jrn"));
}

// What the rewrite tells a listener: each copy begun, each statement left
// out with where its line stands in the file, the replacement, each base file
// erased; a copy that does not take the file's place is followed by another
// (or by nothing), so that a listener keeps only what a replacement stands
// behind.
struct HeardRemoval {
    std::vector<std::string> events;
    static void Hear(void* context, const RunEvent& e) {
        auto& events = static_cast<HeardRemoval*>(context)->events;
        switch (e.kind) {
            case RunEventKind::CopyBegun: events.push_back("copy " + T(*e.file)); break;
            case RunEventKind::StatementLeftOut:
                events.push_back("left out " + T(*e.area) + " at " + std::to_string(e.from) + "-" + std::to_string(e.to));
                break;
            case RunEventKind::ConfigurationReplaced: events.push_back("replaced " + T(*e.file)); break;
            case RunEventKind::BaseFileErased: events.push_back("erased " + T(*e.file)); break;
            case RunEventKind::DeadAreaRemoved: events.push_back("removed " + T(*e.area)); break;
            default: break;
        }
    }
};

TEST_F(RemoveCorpses, TellsWhatItLeavesOutAndErases) {
    WriteFiles({{"fido/ventrix.cfg", "ECHOAREA LIVE b\\live\r\n  EchoArea  DEAD b\\dead -$\r\nECHOAREA TWO b\\two\n"}});
    WriteCorpses({{"fido\\ventrix.cfg", "b\\dead", "DEAD"}, {"fido\\ventrix.cfg", "b\\two", "TWO"}});
    MakeBase("b/dead");
    node.WriteRaw("b/two.sqp", "base");
    HeardRemoval heard;
    ListenToRun(&HeardRemoval::Hear, &heard);
    {
        AppendingOs writer("fido/ventrix.cfg", 1);  // the first copy is spoilt
        EXPECT_FALSE(Remove());
    }
    ListenToRun(nullptr, nullptr);
    // The lines at 22 (after the first line's CR LF) to 50, and 50 to 69.
    const std::vector<std::string> once = {"copy fido\\ventrix.cfg", "left out DEAD at 22-50", "left out TWO at 50-69"};
    std::vector<std::string> expected = once;
    expected.insert(expected.end(), once.begin(), once.end());
    expected.insert(expected.end(), {"replaced fido\\ventrix.cfg", "erased b\\dead.sqd", "erased b\\dead.sqp",
                                     "erased b\\dead.sql", "erased b\\dead.sqi", "erased b\\two.sqp", "removed DEAD",
                                     "removed TWO"});
    EXPECT_EQ(heard.events, expected);
}

// The copy of a configuration file readable by its owner alone (it holds
// the links' AreaFix passwords) is readable by nobody else at any moment:
// not while it is written, not when it takes the file's place, whatever
// the file creation mask allows.
class CopyModeOs {
  public:
    CopyModeOs() {
        layer_.table.WriteAt = WriteAt;
        layer_.table.Replace = Replace;
        current = this;
    }
    ~CopyModeOs() { current = nullptr; }
    CopyModeOs(const CopyModeOs&) = delete;
    CopyModeOs& operator=(const CopyModeOs&) = delete;

    std::vector<mode_t> seen;  // the copy's permissions at each write and at its replacement

  private:
    void Look() {
        struct stat st;
        if (stat("grimtok.tmp", &st) == 0) seen.push_back(st.st_mode & 0777);
    }
    static OsResult WriteAt(OsHandle h, uint32_t offset, const void* buffer, uint32_t count) {
        current->Look();
        return current->layer_.below->WriteAt(h, offset, buffer, count);
    }
    static OsResult Replace(const Str255& from, const Str255& to) {
        current->Look();
        return current->layer_.below->Replace(from, to);
    }

    static CopyModeOs* current;
    grimtok_test::LayeredOs layer_;
};
CopyModeOs* CopyModeOs::current = nullptr;

TEST_F(RemoveCorpses, TheCopyOfAPrivateFileIsNeverReadableByOthers) {
    WriteFiles({{"ventrix.cfg", "LINK 2:5020/1 #secret\r\nECHOAREA DEAD b\\dead\r\n"}});
    ASSERT_EQ(chmod("ventrix.cfg", 0600), 0);
    WriteCorpses({{"ventrix.cfg", "b\\dead", "DEAD"}});
    const mode_t mask = umask(0);
    CopyModeOs watching;
    EXPECT_FALSE(Remove());
    umask(mask);
    EXPECT_EQ(node.Read("ventrix.cfg"), "LINK 2:5020/1 #secret\r\n");
    ASSERT_FALSE(watching.seen.empty());
    for (mode_t m : watching.seen) EXPECT_EQ(m, 0600u) << std::oct << m;
    struct stat st;
    ASSERT_EQ(stat("ventrix.cfg", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
