#!/usr/bin/env bash
# Runs Grimtok on a copy of the sample node in examples/node, twice: today,
# when it finds the dead areas and writes the letters, and (through
# faketime) eight days later, when their grace period of HOWMANY 7 days is
# over and it removes them.  Shows what it printed, the letters and the log,
# converted from code page 866 to UTF-8.
#
#   bash scripts/demo.sh             letters as stored messages (*.msg)
#   bash scripts/demo.sh --packets   letters as packets (*.pkt, MAKEPKT)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGRIMTOK_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target grimtok >/dev/null
program=$PWD/$build/grimtok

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

run "today"
echo "== letters in $node/fido/netmail =="
ls "$node/fido/netmail" | sort -n | tr '\n' ' '
echo
run "eight days later" env NO_FAKE_STAT=1 faketime -f "+8d"
echo "== echo areas left in the configuration =="
grep -aih '^ *echoarea' "$node"/fido/*.cfg | show
echo "== $node/grimtok.log =="
show <"$node/grimtok.log"
