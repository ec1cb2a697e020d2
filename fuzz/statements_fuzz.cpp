// The statement reader and NextWord over one settings file: read once as
// grimtok.cfg (its ten keywords, lines counted) and once as an include
// file of the echo processor (its keywords, LINKMANAGER through LINK),
// taking the words of each statement with changing limits and sometimes
// leaving a statement before its last word.
#include <cstring>

#include "shared/scan.h"
#include "config/settings.h"
#include "fuzz_support.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "shared/run_state.h"

using namespace grimtok_fuzz;

namespace {

constexpr StatementTail OwnTails[] = {
    MakeTail("ATH "_cp, 4),    MakeTail("LLDAY "_cp, 6),  MakeTail("AY "_cp, 3),
    MakeTail("ILLNOW "_cp, 7), MakeTail("OREVER "_cp, 7), MakeTail("OWMANY "_cp, 7),
    MakeTail("AKEPKT"_cp, 6),  MakeTail("OGFILE "_cp, 7), MakeTail("HEREPUT "_cp, 8),
    MakeTail("ETFLAG "_cp, 7),
};
constexpr StatementTail VentrixTails[] = {
    MakeTail("DDRESS "_cp, 7), MakeTail("NCLUDE "_cp, 7), MakeTail("INK "_cp, 4),
    MakeTail("CHOAREA "_cp, 8), MakeTail("INKMANAGER "_cp, 11),
};

// The limits the callers use, and a few more.
constexpr uint8_t Limits[] = {255, 8, 23, 243, 244, 251, 72, 36, 1, 12};

void CheckWord(const Str255& word, uint8_t limit, const std::string& input) {
    if (IsWordTooLong(word)) return;
    std::string w = T(word);
    Check(word.len <= limit, "NextWord gives no word longer than its limit", [&] { return Show(w); });
    for (unsigned char c : w) {
        Check(c != ' ' && c != '\t' && c != '\r' && c != '\n', "a word holds no blank, tab or line break",
              [&] { return Show(w); });
    }
    Check(w.empty() || input.find(w) != std::string::npos, "a word is text of the file", [&] { return Show(w); });
}

void ReadStatements(WordSource source, const std::string& input, bool own) {
    StatementReader r;
    if (own) {
        StartStatements(r, source, "PADKFHMLWS"_cp, OwnTails, true);
    } else {
        StartStatements(r, source, "AILE"_cp, VentrixTails, false);
        r.alternateOf = 3;
        r.alternateKind = 5;
    }
    size_t lines = 1;
    for (char c : input) lines += c == '\r' || c == '\n';
    size_t statements = 0, words = 0;
    uint8_t kind;
    Str255 line;
    bool tailMatched;
    while (NextStatement(r, kind, line, tailMatched)) {
        ++statements;
        Check(statements <= lines, "no more statements than lines");
        Check(kind >= 1 && kind <= r.tailCount, "a statement is of a known kind");
        // Every third statement is read to its end, the others stop after
        // a few words.
        size_t take = statements % 3 == 0 ? SIZE_MAX : statements % 5;
        for (size_t k = 0; k < take; ++k) {
            uint8_t limit = Limits[(statements + k) % (sizeof Limits)];
            Str255 word = NextWord(line, limit, source);
            if (word.len == 0) break;
            CheckWord(word, limit, input);
            Check(++words <= input.size(), "no more words than bytes");
        }
        Check(PendingIoResult == 0, "reading leaves no failure pending");
    }
    if (own) Check(r.lineNumber >= 0 && static_cast<size_t>(r.lineNumber) <= lines, "lines counted");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartInput();
    std::string input(reinterpret_cast<const char*>(data), size);
    Memory().WriteFile("grimtok.cfg", input);
    Memory().WriteFile("include.cfg", input);

    OpenTextRead(OwnConfigText);
    Check(TakeIoResult() == 0, "grimtok.cfg opens");
    ReadStatements(OwnConfig, input, true);
    CloseText(OwnConfigText);

    AssignText(WorkText, "include.cfg"_cp);
    OpenTextRead(WorkText);
    Check(TakeIoResult() == 0, "the include file opens");
    ReadStatements(Work, input, false);
    CloseText(WorkText);
    Check(Memory().console.empty(), "reading statements reports nothing", [&] { return Show(Memory().console); });
    Check(Memory().OpenHandles() == 0, "every file is closed");
    return 0;
}
