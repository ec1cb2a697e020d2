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

source bench/node_lib.sh
reps=${REPS:-9}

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
        "$(ratio "$run" "$cat_time")"
    rm -rf "$node"
done
