#!/usr/bin/env bash
# Fuzzes Grimtok's readers with libFuzzer: builds the fuzz targets with
# clang (AddressSanitizer, UBSan) in build-fuzz, then runs each target
# asked for during the given number of seconds, one job on one core.
#
#   bash scripts/fuzz.sh TARGET|all [SECONDS]     (default: all, 600)
#
# Targets: compile statements link subscribers rewrite (fuzz/*_fuzz.cpp).
# Each target starts from its seed corpus in fuzz/corpus/TARGET and adds
# the new inputs it finds to a scratch corpus outside the repository,
# $GRIMTOK_FUZZ_WORK/TARGET/corpus (default build-fuzz/work); inputs that
# break something are left in $GRIMTOK_FUZZ_WORK/TARGET/findings.  The
# script prints the executions and findings of every target and exits
# non-zero when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

all=(compile statements link subscribers rewrite)
which=${1:-all}
seconds=${2:-600}
if [ "$which" = all ]; then
    targets=("${all[@]}")
elif [[ " ${all[*]} " == *" $which "* ]]; then
    targets=("$which")
else
    echo "usage: $0 TARGET|all [SECONDS]; targets: ${all[*]}" >&2
    exit 2
fi

bash scripts/install-deps.sh
if ! command -v clang++ >/dev/null; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq clang >/dev/null
fi

build=$root/build-fuzz
work=${GRIMTOK_FUZZ_WORK:-$build/work}
CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DGRIMTOK_FUZZ=ON -DGRIMTOK_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target "${targets[@]/%/_fuzz}"

failed=0
summary=()
for t in "${targets[@]}"; do
    dir=$work/$t
    mkdir -p "$dir/corpus" "$dir/findings"
    before=$(find "$dir/findings" -type f | wc -l)
    echo "== $t: ${seconds}s"
    started=$(date +%s)
    # The job's output goes to fuzz-0.log in the directory it runs in.
    (cd "$dir" && rm -f fuzz-0.log &&
        "$build/fuzz/${t}_fuzz" -jobs=1 -workers=1 -max_total_time="$seconds" -max_len=8192 \
            -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
            -artifact_prefix="$dir/findings/" "$dir/corpus" "$root/fuzz/corpus/$t" >/dev/null 2>&1 || true)
    elapsed=$(($(date +%s) - started))
    log=$dir/fuzz-0.log
    runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
    if [ -z "$runs" ]; then  # stopped by a finding: the last progress line
        runs=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#' || true)
    fi
    after=$(find "$dir/findings" -type f | wc -l)
    found=$((after - before))
    corpus=$(find "$dir/corpus" -type f | wc -l)
    summary+=("$t: ${runs:-0} executions in ${elapsed}s, $corpus inputs in the scratch corpus, $found new findings")
    if [ "$found" -gt 0 ]; then
        failed=1
        grep -E 'invariant broken|ERROR: |SUMMARY' -A2 "$log" | head -20 || true
        find "$dir/findings" -type f -newer "$dir/corpus" | sed 's/^/  finding: /' || true
    fi
done

echo
echo "Fuzzing summary (logs and findings in $work):"
for line in "${summary[@]}"; do echo "  $line"; done
exit $failed
