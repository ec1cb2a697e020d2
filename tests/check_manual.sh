#!/usr/bin/env bash
# Checks the manual pages in man/ against the program and the formatter:
# grimtok(1) lists every numbered message with the program's own text, byte
# for byte (Latin look-alike letters, doubled and trailing blanks
# included), describes every grimtok.cfg keyword, quotes the log lines the
# program writes and shows the program's version; groff and man format both
# pages without a warning.
#
#   check_manual.sh source-dir
set -euo pipefail
src=$(realpath "$1")
page=$src/man/grimtok.1
bad=0
fail() { echo "FAIL: $*"; bad=1; }

# The message table of the error reporter, as "code<TAB>text" lines: one
# entry per line of the array, the codes without a message left out.
messages=$(awk '
    /constexpr TextRef Messages\[/ { inside = 1; code = 0; next }
    inside && /^};/ { exit }
    inside && /\{nullptr, 0\}/ { code++; next }
    inside && /Ref\("/ { t = $0; sub(/^[^"]*"/, "", t); sub(/"_cp\),?$/, "", t); print code "\t" t; code++ }
' "$src/src/report/report.cpp")
count=$(wc -l <<<"$messages")
[ "$count" -eq 40 ] || fail "read $count messages from src/report/report.cpp, not 40"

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
