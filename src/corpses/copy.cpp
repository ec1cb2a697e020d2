#include "corpses/copy.h"

#include "report/events.h"
#include "shared/run_settings.h"
#include "shared/scan.h"
#include "tosser/statements.h"

namespace {

// The carried remainder of the copy's reading of its file.
CarriedLine configCarry;

// Whether the echo area statement in hand (text: what follows its keyword)
// is the statement of a corpse of the pass, which then takes it; name gets
// the area's name.  A name or a path too long for an area is no corpse's.
bool TakesCorpseStatement(RewritePass& pass, Str255& text, WordSource words, Str255& name) {
    name = TakeEchoAreaName(text, words);
    if (IsWordTooLong(name) || name.len == 0 || !NamesACorpse(pass, name)) return false;
    const Str255 path = TakeEchoAreaPath(text, words);
    return !IsWordTooLong(path) && path.len != 0 && TakeStatement(pass, name, path);
}

// Tells the listener of a statement left out: its area and where its line
// stands in the file.
void TellLeftOut(const Str255& area, uint32_t from, uint32_t to) {
    RunEvent e{RunEventKind::StatementLeftOut};
    e.area = &area;
    e.from = from;
    e.to = to;
    TellRun(e);
}

}  // namespace

void CopyWithoutCorpses(RewritePass& pass, TextFile& config, TextFile* copy, uint32_t end) {
    const WordSource words{&config, &configCarry};
    constexpr StatementTail Tails[] = {EchoAreaTail};
    StatementReader r{};
    StartStatements(r, words, "E"_cp, Tails, false);
    uint32_t copied = 0;  // the bytes before this offset are in the copy, or left out
    uint8_t kind;
    Str255 text;
    bool matched;
    Str255 area;
    while (NextStatement(r, kind, text, matched)) {
        const bool leftOut = matched && TakesCorpseStatement(pass, text, words, area);
        EndStatement(r);
        if (PendingIoResult != 0) break;
        if (leftOut && copy != nullptr) {
            CopyFileBytes(config, copied, r.lineStart, *copy);
            copied = NextLinePosition(words);
            TellLeftOut(area, r.lineStart, copied);
        }
    }
    ClearCarry(configCarry);
    if (copy != nullptr && copied < end) CopyFileBytes(config, copied, end, *copy);
}
