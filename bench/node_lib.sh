# What the node benchmarks share: a Release build of the program in the
# build directory given as their first argument, a scratch directory, and
# timing helpers.  Sourced from the project's root.
build=${1:-build/node-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGRIMTOK_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target grimtok >/dev/null
program=$(cd "$build" && pwd)/grimtok
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s%N; }
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
ms() { awk -v ns="$1" 'BEGIN {printf "%.1f", ns / 1e6}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
