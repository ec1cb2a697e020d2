#!/usr/bin/env bash
# Runs Grimtok on a copy of the sample node in examples/node, twice: today,
# when it finds the dead areas and writes the letters, and (through
# faketime) eight days later, when their grace period of HOWMANY 7 days is
# over and it removes them (and finds an area that has died since).  Shows
# what it printed, what grimtok-report --last-run tells of the second run,
# the letters, the echo areas removed and the log,
# converted from code page 866 to UTF-8.  Before the runs, grimtok-report
# shows the node's echo areas, and before the second run its preview of
# that day: what the run will remove, erase and write.
#
#   bash scripts/demo.sh             letters as stored messages (*.msg)
#   bash scripts/demo.sh --packets   letters as packets (*.pkt, MAKEPKT)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGRIMTOK_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target grimtok grimtok-report >/dev/null
program=$PWD/$build/grimtok
report=$PWD/$build/preview/grimtok-report

node=out/demo
rm -rf "$node"
mkdir -p "$node"
cp -r examples/node/. "$node"/
if [ -f "$node/prepare.sh" ]; then (cd "$node" && bash prepare.sh && rm -f prepare.sh); fi
if [ "${1:-}" = "--packets" ]; then printf 'MAKEPKT\r\n' >>"$node/grimtok.cfg"; fi

show() { iconv -f cp866 -t utf-8 | tr -d '\r'; }

run() {  # title, then the command that starts the program
    local title=$1
    shift
    echo "== $title: grimtok in $node =="
    (cd "$node" && "$@" "$program") | show
    echo "== exit status ${PIPESTATUS[0]} =="
}

field() {  # file, offset, length: a zero-padded field of a stored message
    dd if="$1" bs=1 skip="$2" count="$3" 2>/dev/null | tr -d '\0' | show
}

letter() {  # a stored message: whom to, subject, and its text without kludges
    echo "-- $(basename "$1"): to $(field "$1" 36 36), subject \"$(field "$1" 72 72)\""
    tail -c +191 "$1" | tr -d '\0' | tr '\r' '\n' | grep -av $'^\x01' | show
    echo
}

echo "== the echo areas today: grimtok-report --areas in $node =="
(cd "$node" && "$report" --areas)
run "today"
netmail=$node/fido/netmail
echo "== letters in $netmail =="
ls "$netmail" | sort -n | tr '\n' ' '
echo
if [ -f "$netmail/1.msg" ]; then
    echo "== the first request and notice =="
    letter "$netmail/1.msg"
    letter "$netmail/2.msg"
fi
removal_day=$(date -d "+8 days" +%Y-%m-%d)
echo "== the run of $removal_day, before it happens: grimtok-report --run --date $removal_day =="
(cd "$node" && "$report" --run --date "$removal_day")
run "eight days later" env NO_FAKE_STAT=1 faketime -f "+8d"
echo "== what the daily crontab line mails: grimtok-report --last-run =="
(cd "$node" && "$report" --last-run)
echo "== letters in $netmail after the second run =="
ls "$netmail" | sort -n | tr '\n' ' '
echo
echo "== echo areas removed from the configuration =="
for file in examples/node/fido/*.cfg; do
    name=fido/$(basename "$file")
    diff <(grep -ai '^ *echoarea' "$file") <(grep -ai '^ *echoarea' "$node/$name") |
        sed -n "s|^< |$name: |p" | show || true
done
echo "== echo areas left: $(cat "$node"/fido/*.cfg | grep -aic '^ *echoarea') of $(cat examples/node/fido/*.cfg | grep -aic '^ *echoarea') =="
echo "== $node/grimtok.log =="
show <"$node/grimtok.log"
