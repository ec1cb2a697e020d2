#!/usr/bin/env bash
# Wall time of a run that makes the periodic survey, against reading what
# it reads by other means.  For each size, bench/node_gen.py lays out a node
# of that many echo areas: one in ten dead (bases 100 days old, HOWMANY 30),
# one in a hundred dying (bases 60 to 69 days old, ALLDAY 60), all of them
# without subscribers; the others live.  The node's first run lies ten days
# in the past (faketime, with the real file times): it compiles the store,
# lists the dead areas as corpses due in twenty days and stores as the next
# survey day the last day of the oldest dying area, which has come today.
# Every timed run then goes in real time: the store and the configuration
# are unchanged, so it reads every ECHOAREA statement of the configuration
# again, tests every base, finds the dead areas listed already and the
# dying ones newly dead, lists those, and writes no letters.  In the same
# repetition, the baseline is `find` stat-ing the same .sqp files plus `cat`
# of the configuration files.  Before each repetition the store files,
# grimtok.trp and grimtok.log are put back as the first run left them (and
# brought to the disk with `sync`), so every run does the same work.
# Medians of REPS repetitions after one that warms the caches.
#
#   bash bench/survey_bench.sh [build-dir]     (default build/node-bench)
#   AREAS="20000 5000" REPS=7 bash bench/survey_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/node_lib.sh
reps=${REPS:-7}
back=10  # days between the first run and the timed runs

printf '%8s %6s %6s %12s %12s %7s\n' areas dead dying "survey ms" "baseline ms" ratio
for areas in ${AREAS:-20000 5000}; do
    node=$work/node-$areas
    snapshot=$work/snapshot-$areas
    dying=$((areas / 100))
    dead=$(python3 bench/node_gen.py "$node" "$areas" $((areas / 10)) 30 --dying "$dying" "$back")
    (cd "$node" && NO_FAKE_STAT=1 faketime -f "-${back}d" "$program" >/dev/null)
    next=$(stored_next_survey "$node/kollday.cre")
    if ((next > $(date +%Y%m%d))); then
        echo "areas $areas: the first run left no survey due today (next survey $next)" >&2
        exit 1
    fi
    mkdir "$snapshot"
    cp -p "$node"/*.cre "$node"/grimtok.trp "$snapshot"/
    log_size=$(stat -c %s "$node/grimtok.log")
    runs=()
    baselines=()
    for ((i = 0; i <= reps; i++)); do
        cp -p "$snapshot"/* "$node"/
        truncate -s "$log_size" "$node/grimtok.log"
        sync
        t0=$(now)
        find_and_cat "$node"
        t1=$(now)
        (cd "$node" && "$program" >/dev/null)
        t2=$(now)
        # The run made the periodic survey: the store was not compiled (no
        # separator) and no full scan stored a new next survey day; every
        # dead and dying area was found dead, all of them are listed, and
        # no letter was made.
        added=$(tail -c +$((log_size + 1)) "$node/grimtok.log")
        found=$(LC_ALL=C grep -c -F "$found_line" <<<"$added" || true)
        listed=$(($(stat -c %s "$node/grimtok.trp") / 772))
        if LC_ALL=C grep -q '\*\*\*\*\*' <<<"$added" ||
            [ "$(stored_next_survey "$node/kollday.cre")" != "$next" ] ||
            ((found != dead + dying || listed != dead + dying)) ||
            [ -e "$node/grimtok.let" ] || [ -n "$(ls "$node/fido/netmail")" ]; then
            echo "areas $areas: not the periodic survey measured ($found found dead," \
                "$listed listed, $((dead + dying)) expected)" >&2
            exit 1
        fi
        if ((i > 0)); then
            baselines+=($((t1 - t0)))
            runs+=($((t2 - t1)))
        fi
    done
    run=$(median "${runs[@]}")
    baseline=$(median "${baselines[@]}")
    printf '%8d %6d %6d %12s %12s %7s\n' "$areas" "$dead" "$dying" "$(ms "$run")" \
        "$(ms "$baseline")" "$(ratio "$run" "$baseline")"
    rm -rf "$node" "$snapshot"
done
