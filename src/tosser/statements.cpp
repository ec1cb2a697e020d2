// The LINK, LINKMANAGER and ECHOAREA statements.
#include "tosser/statements.h"

#include "config/settings.h"
#include "letters/requests.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "report/report.h"
#include "survey/survey.h"

LinkLettersProc LinkLetters = &SendQueuedLetters;
AreaSurveyProc AreaSurvey = &SurveyArea;

namespace {

constexpr uint8_t Quote = '"';

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

bool IsAddressChar(uint8_t c) { return IsDigit(c) || c == ':' || c == '/' || c == '.'; }

bool EndsWithQuote(const Str255& s) { return s.len != 0 && s.ch[s.len - 1] == Quote; }

// The run of digits from index i on; i moves past it.
unsigned SkipDigits(const Str255& s, unsigned& i) {
    unsigned start = i;
    while (i < s.len && IsDigit(s.ch[i])) ++i;
    return i - start;
}

// The name of a "~" word: the rest of the word; a name in double quotes may
// hold one blank, so it goes on with the next word.  Gives false when the
// name is not taken.
bool TakeLinkName(const Str255& word, Str255& text, const StatementSource& source, Str255& name) {
    Str255 candidate = SubString(word, 2, 255);
    if (candidate.len != 0 && candidate.ch[0] == Quote) {
        DeleteSubstring(candidate, 1, 1);
        if (!EndsWithQuote(candidate)) {
            ConcatChar(candidate, ' ');
            ConcatString(candidate, NextWord(text, 255, source.Words));
            if (!EndsWithQuote(candidate)) ReportError(27, source.FileNumber, ""_cp);
        }
        // The closing quote, or what stands in its place.
        DeleteSubstring(candidate, candidate.len, 1);
    }
    if (candidate.len > LinkNameLimit) {
        ReportError(27, source.FileNumber, ""_cp);
        return false;
    }
    name = candidate;
    return true;
}

}  // namespace

bool IsAddressText(const Str255& word, bool report, const StatementSource& source) {
    bool ok = true;
    for (unsigned i = 0; i < word.len; ++i) {
        if (IsAddressChar(word.ch[i])) continue;
        ok = false;
        if (!report) break;
        ReportError(24, source.FileNumber, ""_cp);
    }
    return ok;
}

bool IsAddressText(const Str255& word) {
    StatementSource none{};
    return IsAddressText(word, false, none);
}

bool IsFullAddress(const Str255& word) {
    unsigned i = 0;
    if (SkipDigits(word, i) == 0 || i == word.len || word.ch[i++] != ':') return false;
    if (SkipDigits(word, i) == 0 || i == word.len || word.ch[i++] != '/') return false;
    if (SkipDigits(word, i) == 0) return false;
    if (i == word.len) return true;
    if (word.ch[i++] != '.') return false;
    return SkipDigits(word, i) != 0 && i == word.len;
}

void HandleLinkStatement(Str255 text, const StatementSource& source) {
    Str255 password;
    password.len = 0;
    Str255 name;
    AssignString(name, "SysOp"_cp);
    Str255 address = NextWord(text, LinkAddressLimit, source.Words);
    if (address.len == 0 || IsWordTooLong(address)) {
        ReportError(24, source.FileNumber, ""_cp);
        return;
    }
    if (!IsAddressText(address, true, source)) return;

    for (;;) {
        Str255 word = NextWord(text, 255, source.Words);
        if (word.len == 0) break;
        if (IsWordTooLong(word)) {
            ReportError(25, source.FileNumber, ""_cp);
        } else if (word.ch[0] == '#') {
            Str255 candidate = SubString(word, 2, 255);
            if (candidate.len > LinkPasswordLimit) {
                ReportError(26, source.FileNumber, ""_cp);
            } else {
                password = candidate;
                // A name came before the password: nothing after it counts.
                if (!SameString(name, "SysOp"_cp)) break;
            }
        } else if (word.ch[0] == '~') {
            TakeLinkName(word, text, source, name);
        }
    }
    if (password.len != 0) LinkLetters(address, name, password);
}

void HandleEchoAreaStatement(Str255 text, const StatementSource& source) {
    Str255 name = NextWord(text, 255, source.Words);
    if (IsWordTooLong(name)) ReportError(9, source.FileNumber, ""_cp);
    if (name.len == 0) ReportError(28, source.FileNumber, ""_cp);
    Str255 path = NextWord(text, AreaPathLimit, source.Words);
    if (IsWordTooLong(path)) ReportError(10, source.FileNumber, name);
    if (path.len == 0) ReportError(28, source.FileNumber, name);
    ReportOnIoError();
    AreaSurvey(name, path, source, text);
}
