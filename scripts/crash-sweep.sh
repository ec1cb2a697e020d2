#!/usr/bin/env bash
# The crash sweep in full.  Runs of the program (the host build over a still
# clock) are killed at every call that changes a file, and every write is
# also cut in half, each followed by clean runs at later dates: a first run
# writing stored messages and one writing packets, a removal run, and a run
# from the store.  After each crash: no letter lost (no area removed
# without its letters), none written twice but the request and the notice
# of one address, no letter file empty or part-written, no letter for a
# group marker, and no report from the clean runs.  The test command
# sweeps the first run with stored messages and the removal run.
#
#   bash scripts/crash-sweep.sh            # everything, some minutes on two cores
#   GRIMTOK_CRASH_AT=kill:17 bash scripts/crash-sweep.sh   # one crash, for a closer look
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGRIMTOK_SANITIZE=ON >/dev/null
cmake --build build/test -j2 --target grimtok_e2e_tests
GRIMTOK_CRASH_FULL=1 build/test/tests/grimtok_e2e_tests --gtest_filter='CrashSweep.*'
