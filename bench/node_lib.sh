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
# The baseline of the runs that survey a node: stat every .sqp file of node
# $1 and read its configuration files.
find_and_cat() {
    find "$1/fido/bases" -name '*.sqp' -printf '%T@\n' >/dev/null
    cat "$1"/grimtok.cfg "$1"/*.lst "$1"/fido/*.cfg >/dev/null
}
# kollday.cre record 6: the next survey day that the last full scan stored.
stored_next_survey() { od -An -t d4 -j 24 -N 4 "$1" | tr -d ' '; }
# The log lines of an area found dead and of one removed, in code page 866.
found_line=$(printf 'Обнаружена мертвая эха ' | iconv -f utf-8 -t cp866)
removed_line=$(printf 'Удалена мертвая эха ' | iconv -f utf-8 -t cp866)
