#!/usr/bin/env bash
# Wall time of a node's first run against reading what it reads by other
# means.  For each size, bench/node_gen.py lays out a node of that many echo
# areas, one in ten dead and without subscribers (HOWMANY 5), so the run
# makes the full read, tests every base and lists the dead areas in
# grimtok.trp, and writes no letters.  In the same repetition, the baseline
# is `find` stat-ing the same .sqp files plus `cat` of the configuration
# files.  Medians of REPS repetitions after one that warms the caches;
# every repetition starts without store, corpse list and log, so each is a
# first run.
#
# With MISSING=P, P percent of the living areas have no base files (areas
# never written to); with LISTED=1 the dead areas are in grimtok.trp
# already, as an earlier run left it, so each is looked for in a list as
# long as their number.  A base is four files (.sqd, .sqp, .sql, .sqi), or
# with FILES=1 its .sqp file alone: `find` then reads a folder of a
# quarter the entries, which makes the baseline shorter, and the ratio
# the harder to meet.
#
#   bash bench/node_bench.sh [build-dir]     (default build/node-bench)
#   AREAS="20000 5000" DEAD=10 REPS=7 bash bench/node_bench.sh
#   MISSING=80 bash bench/node_bench.sh
#   LISTED=1 bash bench/node_bench.sh
#   FILES=1 MISSING=80 bash bench/node_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/node_lib.sh
reps=${REPS:-7}

deadShare=${DEAD:-10}
missingShare=${MISSING:-0}
case ${FILES:-4} in
    4) baseFiles=() ;;
    1) baseFiles=(--sqp-only) ;;
    *) echo "FILES is 4 or 1" >&2; exit 1 ;;
esac
printf '%8s %6s %12s %12s %7s\n' areas dead "grimtok ms" "baseline ms" ratio
for areas in ${AREAS:-20000 5000}; do
    node=$work/node-$areas
    deadCount=$((areas * deadShare / 100))
    dead=$(python3 bench/node_gen.py "$node" "$areas" "$deadCount" 5 \
        --missing $(((areas - deadCount) * missingShare / 100)) "${baseFiles[@]}")
    if [ "${LISTED:-0}" = 1 ]; then
        (cd "$node" && "$program" >/dev/null && cp grimtok.trp listed.trp)
    fi
    runs=()
    baselines=()
    for ((i = 0; i <= reps; i++)); do
        (cd "$node" && rm -f ./*.cre grimtok.trp grimtok.let grimtok.log)
        if [ "${LISTED:-0}" = 1 ]; then cp "$node/listed.trp" "$node/grimtok.trp"; fi
        t0=$(now)
        find_and_cat "$node"
        t1=$(now)
        (cd "$node" && "$program" >/dev/null)
        t2=$(now)
        if ((i > 0)); then
            baselines+=($((t1 - t0)))
            runs+=($((t2 - t1)))
        fi
    done
    # The run did what is measured: every dead area listed, no letter.
    listed=0
    [ -e "$node/grimtok.trp" ] && listed=$(($(stat -c %s "$node/grimtok.trp") / 772))
    if ((listed != dead)) || [ -e "$node/grimtok.let" ] || [ -n "$(ls "$node/fido/netmail")" ]; then
        echo "areas $areas: $listed corpses listed, $dead expected, or letters made" >&2
        exit 1
    fi
    run=$(median "${runs[@]}")
    baseline=$(median "${baselines[@]}")
    printf '%8d %6d %12s %12s %7s\n' "$areas" "$dead" "$(ms "$run")" "$(ms "$baseline")" \
        "$(ratio "$run" "$baseline")"
    rm -rf "$node"
done
