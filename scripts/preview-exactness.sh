#!/usr/bin/env bash
# The full sweep of grimtok-report's exactness: its preview of every run
# against grimtok's real run on the sample node on six days and on every
# node that tools/record/gen_nodes.py generates from three seeds (some 760
# nodes), five runs each, about 2,400 runs.  The test command makes a
# quicker one (test preview_exactness).  Builds the test build's programs
# (AddressSanitizer and UBSan) first.
#
#   bash scripts/preview-exactness.sh [more options of tests/preview/check_exactness.py]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGRIMTOK_SANITIZE=ON >/dev/null
cmake --build "$build" -j2 --target grimtok grimtok-report still_clock
python3 tests/preview/check_exactness.py "$build/preview/grimtok-report" "$build/grimtok" \
    "$build/tests/libstill_clock.so" . --scenarios 1000 --seeds 1 2 3 --runs 5 "$@"
