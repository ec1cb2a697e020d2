#!/usr/bin/env bash
# Runs Grimtok on a copy of the sample node in examples/node and shows
# what it printed and logged, converted from code page 866 to UTF-8.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGRIMTOK_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target grimtok >/dev/null

node=out/demo
rm -rf "$node"
mkdir -p "$node"
cp -r examples/node/. "$node"/
if [ -f "$node/prepare.sh" ]; then (cd "$node" && bash prepare.sh && rm -f prepare.sh); fi

echo "== grimtok in $node =="
(cd "$node" && "../../$build/grimtok") | iconv -f cp866 -t utf-8 | tr -d '\r'
status=${PIPESTATUS[0]}
echo "== exit status $status =="
for log in "$node"/*.log; do
    [ -f "$log" ] || continue
    echo "== $log =="
    iconv -f cp866 -t utf-8 "$log" | tr -d '\r'
done
