// The LINK, LINKMANAGER and ECHOAREA statements.
#include "tosser/statements.h"

#include "config/settings.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "report/report.h"
#include "shared/scan.h"

namespace {

constexpr uint8_t Quote = '"';

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

bool EndsWithQuote(const Str255& s) { return s.len != 0 && s.ch[s.len - 1] == Quote; }

// The run of digits from index i on; i moves past it.
unsigned SkipDigits(const Str255& s, unsigned& i) {
    unsigned start = i;
    while (i < s.len && IsDigit(s.ch[i])) ++i;
    return i - start;
}

// The name of a "~" word: the rest of the word; a name in double quotes may
// hold one blank, so it goes on with the next word.  name is left as it was
// when the candidate is too long.
Outcome TakeLinkName(const Str255& word, Str255& text, const StatementSource& source, Str255& name) {
    Str255 candidate = SubString(word, 2, 255);
    if (candidate.len != 0 && candidate.ch[0] == Quote) {
        DeleteSubstring(candidate, 1, 1);
        if (!EndsWithQuote(candidate)) {
            ConcatChar(candidate, ' ');
            ConcatString(candidate, NextWord(text, 255, source.Words));
            if (!EndsWithQuote(candidate)) {
                if (Outcome o = ReportInStatement(Report::LinkNameTooLong, source.FileName); Ends(o)) return o;
            }
        }
        // The closing quote, or what stands in its place.
        DeleteSubstring(candidate, candidate.len, 1);
    }
    if (candidate.len > LinkNameLimit) return ReportInStatement(Report::LinkNameTooLong, source.FileName);
    name = candidate;
    return Outcome::GoOn;
}

// Every character of a link's address that is not a digit, ":", "/" or "."
// is reported (error 24); isAddress tells whether there was none.
Outcome CheckLinkAddress(const Str255& word, const StatementSource& source, bool& isAddress) {
    isAddress = true;
    for (unsigned i = 0; i < word.len; ++i) {
        if (IsAddressChar(word.ch[i])) continue;
        isAddress = false;
        if (Outcome o = ReportInStatement(Report::LinkAddressWrong, source.FileName); Ends(o)) return o;
    }
    return Outcome::GoOn;
}

}  // namespace

bool IsFullAddress(const Str255& word) {
    unsigned i = 0;
    if (SkipDigits(word, i) == 0 || i == word.len || word.ch[i++] != ':') return false;
    if (SkipDigits(word, i) == 0 || i == word.len || word.ch[i++] != '/') return false;
    if (SkipDigits(word, i) == 0) return false;
    if (i == word.len) return true;
    if (word.ch[i++] != '.') return false;
    return SkipDigits(word, i) != 0 && i == word.len;
}

Outcome HandleLinkStatement(Str255 text, const StatementSource& source, const StatementHandlers& handlers) {
    Str255 password;
    password.len = 0;
    Str255 name;
    AssignString(name, "SysOp"_cp);
    Str255 address = NextWord(text, LinkAddressLimit, source.Words);
    if (address.len == 0 || IsWordTooLong(address)) return ReportInStatement(Report::LinkAddressWrong, source.FileName);
    bool isAddress = true;
    if (Outcome o = CheckLinkAddress(address, source, isAddress); Ends(o) || !isAddress) return o;

    for (;;) {
        Str255 word = NextWord(text, 255, source.Words);
        if (word.len == 0) break;
        if (IsWordTooLong(word)) {
            if (Outcome o = ReportInStatement(Report::LinkLineTooLong, source.FileName); Ends(o)) return o;
        } else if (word.ch[0] == '#') {
            Str255 candidate = SubString(word, 2, 255);
            if (candidate.len > LinkPasswordLimit) {
                if (Outcome o = ReportInStatement(Report::LinkPasswordTooLong, source.FileName); Ends(o)) return o;
            } else {
                password = candidate;
                // A name came before the password: nothing after it counts.
                if (!SameString(name, "SysOp"_cp)) break;
            }
        } else if (word.ch[0] == '~') {
            if (Outcome o = TakeLinkName(word, text, source, name); Ends(o)) return o;
        }
    }
    if (password.len != 0) return handlers.Link(handlers.context, address, name, password);
    return Outcome::GoOn;
}

Outcome HandleEchoAreaStatement(Str255 text, const StatementSource& source, const StatementHandlers& handlers) {
    Str255 name = TakeEchoAreaName(text, source.Words);
    if (IsWordTooLong(name)) return ReportInStatement(Report::AreaNameTooLong, source.FileName);
    if (name.len == 0) return ReportInStatement(Report::EchoAreaFault, source.FileName);
    Str255 path = TakeEchoAreaPath(text, source.Words);
    if (IsWordTooLong(path)) return ReportInStatement(Report::AreaPathTooLong, source.FileName, name);
    if (path.len == 0) return ReportInStatement(Report::EchoAreaFault, source.FileName, name);
    if (Outcome o = ReportOnIoError(); Ends(o)) return o;
    return handlers.EchoArea(handlers.context, name, path, source, text);
}
