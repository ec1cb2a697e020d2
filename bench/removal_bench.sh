#!/usr/bin/env bash
# Wall time of a run that removes due corpses from a configuration of about
# 5 MB, against a plain tool doing the same.  bench/node_gen.py lays out a
# node of 20,000 echo areas, 22 downlinks more on each living one, spread
# over ventrix.cfg and three include files (together about 5 MB); of them
# REMOVED areas, spread evenly, are dead (bases 100 days old, no
# subscribers) and the others live.  The node's first run lies five days in
# the past (faketime, with the real file times), with HOWMANY 5: it compiles
# the store and lists the dead areas as corpses due today; every living
# area's last day is still to come.  Each timed run goes in real time: it
# reuses the store, makes no survey and removes the due corpses: the
# configuration files that hold them are rewritten without their ECHOAREA
# statements (through grimtok.tmp, brought to the disk and renamed over the
# file), their bases erased, grimtok.trp compacted away.  In the same
# repetition, the baseline works on a copy of the same files: for each
# configuration file that holds a removed area, `grep -v -F -f` of the
# removed areas' statements into a temporary file, `sync` of it, `mv` over
# the file and `sync` of its directory; then `rm -f` of the removed bases
# (which files hold removed areas is found before the clock starts).
# Before each repetition the configuration files (with their times, so
# that the store stays valid), the store files, grimtok.trp and the bases
# are put back as the first run left them, the log is cut back, and a
# `sync` brings all that to the disk; another `sync` stands between the
# two timed sides.  Medians of REPS repetitions after one that warms the
# caches.
#
#   bash bench/removal_bench.sh [build-dir]     (default build/node-bench)
#   REMOVED="1 1000" REPS=5 bash bench/removal_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/node_lib.sh
reps=${REPS:-5}
areas=20000
back=5  # days between the first run and the timed runs, HOWMANY

# Puts back in directory $1 the configuration files and the removed bases
# from snapshot $2, with their times.
restore() {
    cp -p "$2"/fido/*.cfg "$1"/fido/
    cp -p "$2"/fido/bases/* "$1"/fido/bases/
}

printf '%8s %8s %10s %12s %12s %7s\n' areas removed "config MB" "removal ms" "baseline ms" ratio
for removed in ${REMOVED:-1 1000}; do
    node=$work/node-$removed
    snapshot=$work/snapshot-$removed
    plain=$work/plain-$removed
    python3 bench/node_gen.py "$node" "$areas" "$removed" "$back" --spread 3 --downlinks 22 \
        --names "$work/names-$removed" >/dev/null
    (cd "$node" && NO_FAKE_STAT=1 faketime -f "-${back}d" "$program" >/dev/null)
    listed=$(($(stat -c %s "$node/grimtok.trp") / 772))
    next=$(stored_next_survey "$node/kollday.cre")
    if ((listed != removed || next <= $(date +%Y%m%d))); then
        echo "removed $removed: the first run listed $listed corpses, next survey $next" >&2
        exit 1
    fi

    # What the removal takes away: the statements, the bases, the files.
    statements=$work/statements-$removed
    bases=$work/bases-$removed
    awk '{print "EchoArea " $1 " "}' "$work/names-$removed" >"$statements"
    awk '{gsub(/\\/, "/", $2); for (e = 1; e <= 4; e++) print $2 substr(".sqd.sqp.sql.sqi", 4 * e - 3, 4)}' \
        "$work/names-$removed" >"$bases"
    mapfile -t touched < <(cd "$node" && LC_ALL=C grep -l -F -f "$statements" fido/*.cfg)
    config_bytes=$(cat "$node"/fido/*.cfg | wc -c)
    total=$(cat "$node"/fido/*.cfg | grep -c '^EchoArea ')

    mkdir -p "$snapshot/fido/bases" "$plain/fido/bases"
    cp -p "$node"/*.cre "$node"/grimtok.trp "$snapshot"/
    cp -p "$node"/fido/*.cfg "$snapshot"/fido/
    (cd "$node" && xargs cp -p -t "$snapshot/fido/bases" <"$bases")
    restore "$plain" "$snapshot"
    log_size=$(stat -c %s "$node/grimtok.log")

    runs=()
    baselines=()
    for ((i = 0; i <= reps; i++)); do
        restore "$node" "$snapshot"
        cp -p "$snapshot"/*.cre "$snapshot"/grimtok.trp "$node"/
        truncate -s "$log_size" "$node/grimtok.log"
        restore "$plain" "$snapshot"
        sync  # what was put back is on the disk before either side syncs
        t0=$(now)
        (
            cd "$plain"
            for file in "${touched[@]}"; do
                LC_ALL=C grep -v -F -f "$statements" "$file" >"$file.tmp" || true
                sync "$file.tmp"
                mv "$file.tmp" "$file"
                sync "$(dirname "$file")"
            done
            xargs rm -f <"$bases"
        )
        t1=$(now)
        sync
        t2=$(now)
        (cd "$node" && "$program" >/dev/null)
        t3=$(now)
        # The run removed the corpses and did nothing else: no compilation,
        # no survey, every removal logged, the statements gone and the
        # others kept (the same text as the plain tool's), the bases and
        # the corpse list erased.
        added=$(tail -c +$((log_size + 1)) "$node/grimtok.log")
        logged=$(LC_ALL=C grep -c -F "$removed_line" <<<"$added" || true)
        left=$(cat "$node"/fido/*.cfg | grep -c '^EchoArea ')
        if LC_ALL=C grep -q -e '\*\*\*\*\*' -e "$found_line" <<<"$added" ||
            ((logged != removed || left != total - removed)) ||
            (cd "$node" && LC_ALL=C grep -q -F -f "$statements" fido/*.cfg) ||
            [ -n "$(cd "$node" && xargs ls -d <"$bases" 2>/dev/null || true)" ] ||
            [ -e "$node/grimtok.trp" ] || [ -e "$node/grimtok.tmp" ]; then
            echo "removed $removed: not the removal measured ($logged logged," \
                "$left of $total statements left)" >&2
            exit 1
        fi
        for file in "$node"/fido/*.cfg; do
            cmp -s "$file" "$plain/fido/${file##*/}" || {
                echo "removed $removed: ${file##*/} differs from the plain tool's" >&2
                exit 1
            }
        done
        if ((i > 0)); then
            baselines+=($((t1 - t0)))
            runs+=($((t3 - t2)))
        fi
    done
    run=$(median "${runs[@]}")
    baseline=$(median "${baselines[@]}")
    printf '%8d %8d %10s %12s %12s %7s\n' "$areas" "$removed" \
        "$(awk -v b="$config_bytes" 'BEGIN {printf "%.2f", b / 1e6}')" \
        "$(ms "$run")" "$(ms "$baseline")" "$(ratio "$run" "$baseline")"
    rm -rf "$node" "$snapshot" "$plain"
done
