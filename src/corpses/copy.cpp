#include "corpses/copy.h"

#include "shared/run_settings.h"
#include "shared/scan.h"
#include "tosser/statements.h"

namespace {

// The carried remainder of the copy's reading of its file.
CarriedLine configCarry;

// Whether the echo area statement in hand (text: what follows its keyword)
// is the statement of a corpse of the pass, which then takes it.  A name
// or a path too long for an area is no corpse's.
bool TakesCorpseStatement(RewritePass& pass, Str255& text, WordSource words) {
    const Str255 name = TakeEchoAreaName(text, words);
    if (IsWordTooLong(name) || name.len == 0 || !NamesACorpse(pass, name)) return false;
    const Str255 path = TakeEchoAreaPath(text, words);
    return !IsWordTooLong(path) && path.len != 0 && TakeStatement(pass, name, path);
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
    while (NextStatement(r, kind, text, matched)) {
        const bool leftOut = matched && TakesCorpseStatement(pass, text, words);
        EndStatement(r);
        if (PendingIoResult != 0) break;
        if (leftOut && copy != nullptr) {
            CopyFileBytes(config, copied, r.lineStart, *copy);
            copied = NextLinePosition(words);
        }
    }
    ClearCarry(configCarry);
    if (copy != nullptr && copied < end) CopyFileBytes(config, copied, end, *copy);
}
