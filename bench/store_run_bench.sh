#!/usr/bin/env bash
# Wall time of a run that reuses the compiled store and makes no survey,
# against `cat` of the files that run sums (grimtok.cfg, its list files,
# the store files, ventrix.cfg and its include files) to /dev/null, in the
# same repetition.  The node comes from bench/node_gen.py: its areas all
# live, so the next survey lies in the future.  Medians of REPS
# repetitions after one that warms the caches.
#
#   bash bench/store_run_bench.sh [build-dir]    (default build/node-bench)
#   AREAS="20000 5000" REPS=9 bash bench/store_run_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/node-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGRIMTOK_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target grimtok >/dev/null
program=$(cd "$build" && pwd)/grimtok
reps=${REPS:-9}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s%N; }
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
ms() { awk -v ns="$1" 'BEGIN {printf "%.1f", ns / 1e6}'; }

printf '%8s %12s %12s %7s\n' areas "run ms" "cat ms" ratio
for areas in ${AREAS:-20000 5000}; do
    node=$work/node-$areas
    python3 bench/node_gen.py "$node" "$areas" 0 5 >/dev/null
    (cd "$node" && "$program" >/dev/null)  # compiles the store, reads the whole configuration
    summed=("$node"/grimtok.cfg "$node"/*.lst "$node"/*.cre "$node"/fido/*.cfg)
    runs=()
    cats=()
    for ((i = 0; i <= reps; i++)); do
        before=$(stat -c %s "$node/grimtok.log")
        t0=$(now)
        cat "${summed[@]}" >/dev/null
        t1=$(now)
        (cd "$node" && "$program" >/dev/null)
        t2=$(now)
        # The run reused the store: no separator, so no compilation.
        if tail -c +$((before + 1)) "$node/grimtok.log" | grep -q '\*\*\*\*\*'; then
            echo "areas $areas: the store was compiled again" >&2
            exit 1
        fi
        if ((i > 0)); then
            cats+=($((t1 - t0)))
            runs+=($((t2 - t1)))
        fi
    done
    run=$(median "${runs[@]}")
    cat_time=$(median "${cats[@]}")
    printf '%8d %12s %12s %7s\n' "$areas" "$(ms "$run")" "$(ms "$cat_time")" \
        "$(awk -v a="$run" -v b="$cat_time" 'BEGIN {printf "%.2f", a / b}')"
    rm -rf "$node"
done
