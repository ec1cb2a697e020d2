#!/usr/bin/env bash
# Records what the program writes on a few hundred varied runs, byte for
# byte, and compares two recordings: for checking that a restructuring
# leaves the program's behaviour as it was.
#
#   bash scripts/record-runs.sh record OUTDIR [--quick]
#       Builds tools/record/record_driver (build/record, Release), lays out
#       the scenarios of tools/record/gen_nodes.py (fixed seed) and plays
#       them (tools/record/record.py, both cores): each run's exit status,
#       file operations, console and every file of the node after it go to
#       OUTDIR/SCENARIO/N.run.gz, the last run of each scenario repeated
#       with a failing file operation to OUTDIR/SCENARIO/fault-K.run.gz.
#       --quick: three fault runs of every scenario (no full sweeps).
#
#   bash scripts/record-runs.sh compare DIR_A DIR_B [--clean] [--ignore-operations]
#       Prints "same", or the runs that differ and, for the first few, the
#       first differing file as a diff (code page 866 text as UTF-8, other
#       files in hexadecimal).  Exit status 1 on a difference.  --clean
#       leaves the fault runs out; --ignore-operations takes a run that
#       differs only in its number of file operations for the same.
#
# Record before the change, record after it, compare the two; both with the
# same tools/record, whose generator makes the scenarios.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

usage() {
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
}

case "${1:-}" in
    record)
        [ $# -ge 2 ] || usage
        out=$2
        shift 2
        quick=()
        [ "${1:-}" = "--quick" ] && quick=(--quick)
        [ -e "$out" ] && { echo "$out exists; record into a new directory" >&2; exit 2; }
        cmake -S . -B build/record -G Ninja -DCMAKE_BUILD_TYPE=Release -DGRIMTOK_TESTS=OFF -DGRIMTOK_RECORD=ON \
            >/dev/null
        cmake --build build/record --target record_driver print_reports >/dev/null
        scenarios=$(mktemp -d)
        trap 'rm -rf "$scenarios"' EXIT
        python3 tools/record/gen_nodes.py "$scenarios" --seed 1 --count 300
        python3 tools/record/record.py play "$root/build/record/tools/record/record_driver" "$scenarios" "$out" \
            --jobs 2 "${quick[@]}"
        ;;
    compare)
        [ $# -ge 3 ] || usage
        shift
        exec python3 tools/record/record.py compare "$@"
        ;;
    *)
        usage
        ;;
esac
