#!/usr/bin/env bash
# Checks the manual pages in man/ against the program and the formatter:
# grimtok(1) lists every numbered message with the program's own text, byte
# for byte (Latin look-alike letters, doubled and trailing blanks
# included), describes every grimtok.cfg keyword, quotes the log lines the
# program writes and shows the program's version; groff and man format both
# pages without a warning.
#
#   check_manual.sh source-dir print-reports
#
# print-reports is tools/reports/print_reports, which prints the program's
# table of reports.
set -euo pipefail
src=$(realpath "$1")
print_reports=$2
page=$src/man/grimtok.1
bad=0
fail() { echo "FAIL: $*"; bad=1; }

# The program's reports, as "code<TAB>text" lines.
messages=$("$print_reports" | cut -f1,5)
# The entry of a report, from its number to the next entry.
entry() {
    awk -v code="$1" 'prev == ".TP" && $0 == ".B " code { on = 1 }
                      on && (/^\.TP$/ || /^\.(PP|SH)/) && seen { exit }
                      on { seen = 1; print } { prev = $0 }' "$page" | tr '\n' ' '
}
# A warning's entry says that it is one; an error's, that the run ends
# (but for the one this version never raises).
while IFS=$'\t' read -r code severity _; do
    text=$(entry "$code")
    case "$severity" in
        warning) grep -qi "warning" <<<"$text" || fail "message $code is a warning; its entry does not say so" ;;
        error) grep -qE "Run ends|Not raised" <<<"$text" || fail "message $code ends the run; its entry does not say so" ;;
    esac
done < <("$print_reports")
count=$(wc -l <<<"$messages")
[ "$count" -ge 40 ] || fail "read $count reports from the program's table"

# In the page each message stands under its number, ".TP" ".B code", as the
# argument of .B or the first argument of .BI or .BR, quoted when it ends
# in a blank or holds two.
while IFS=$'\t' read -r code text; do
    shown=$(awk -v code="$code" '
        prev == ".TP" && $0 == ".B " code { getline; print; exit }
        { prev = $0 }
    ' "$page")
    case "$shown" in
        '.B "'*'"') shown=${shown#.B \"}; shown=${shown%\"} ;;
        '.BI "'*'" '* | '.BR "'*'" '*) shown=${shown#.B? \"}; shown=${shown%\" *} ;;
        '.B '*) shown=${shown#.B } ;;
        *) fail "message $code has no entry"; continue ;;
    esac
    [ "$shown" = "$text" ] || fail "message $code reads \"$shown\", the program's is \"$text\""
done <<<"$messages"
grep -qx '.B 7' "$page" && fail "message 7, which does not exist, has an entry"

# Every statement of grimtok.cfg has an entry, ".TP" ".B KEYWORD" or
# ".BI KEYWORD values": first letter and tail as the compiler matches them.
letters=$(sed -n 's/^constexpr auto& OwnLetters = "\([A-Z]*\)"_cp;/\1/p' "$src/src/config/compile.cpp")
mapfile -t tails < <(grep -o 'MakeTail("[A-Z]*' "$src/src/config/compile.cpp" | sed 's/MakeTail("//')
[ ${#letters} -eq 10 ] && [ ${#tails[@]} -eq 10 ] || fail "read ${#letters} keyword letters and ${#tails[@]} tails"
for i in "${!tails[@]}"; do
    keyword=${letters:$i:1}${tails[$i]}
    awk -v k="$keyword" 'prev == ".TP" && ($0 == ".B " k || index($0, ".BI " k " ") == 1) { found = 1 }
                         { prev = $0 } END { exit !found }' "$page" || fail "keyword $keyword is not described"
done

# The log lines of the run's events.
while read -r text; do
    grep -qF -- "$text" "$page" || fail "the log line \"$text\" is not quoted"
done < <(sed -n 's/.*"    \([^ ][^"]*\)"_cp.*/\1/p' "$src/src/report/log.h" "$src/src/report/log.cpp" | sed 's/ *$//')
# The notice's sentence, written in the source in pieces around its Latin p.
notice=$(sed -n 's/.*NoticeSentence = \(.*\)_cp;/\1/p' "$src/src/letters/writer.cpp" | sed 's/" "//g; s/^" //; s/"$//')
[ -n "$notice" ] && grep -qF -- "$notice" "$page" || fail "the notice's sentence \"$notice\" is not quoted"

# Both pages show the version of the program's tear line.
version=$(sed -n 's|.*Grimtok/LINUX v\.\([0-9.]*\).*|\1|p' "$src/src/platform/platform_word.h")
for p in "$src"/man/*.1; do
    grep -q "^\.TH .* \"Grimtok $version\" " "$p" || fail "$(basename "$p") does not show version $version"
    warnings=$(groff -k -man -ww -z -Tutf8 "$p" 2>&1)
    [ -z "$warnings" ] || fail "groff warns about $(basename "$p"): $warnings"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$p" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man warns about $(basename "$p"): $warnings"
done

[ $bad -eq 0 ] || exit 1
echo "grimtok(1) holds the $count messages, the 10 keywords and the log lines; $(ls "$src"/man/*.1 | wc -l) pages format cleanly"
