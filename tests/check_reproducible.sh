#!/usr/bin/env bash
# The same sources give the same package: two packages that
# scripts/package.sh built in two build trees, with the same
# SOURCE_DATE_EPOCH, are the same bytes.  When they differ, the members and
# files that differ are named.
#
#   check_reproducible.sh first.deb second.deb
set -euo pipefail
first=$(realpath "$1")
second=$(realpath "$2")
[ "$first" != "$second" ] || { echo "FAIL: one package given twice"; exit 1; }
if cmp -s "$first" "$second"; then
    echo "$(basename "$first"): $(stat -c %s "$first") bytes, the same in both builds"
    exit 0
fi
echo "FAIL: the two builds give different packages"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for n in 1 2; do
    deb=$first
    [ $n -eq 1 ] || deb=$second
    mkdir "$scratch/$n"
    (cd "$scratch/$n" && ar x "$deb" && ar tv "$deb" >members && mkdir data control &&
        tar -xf data.tar.* -C data && tar -xf control.tar.* -C control && tar -tvf data.tar.* >listing)
done
diff "$scratch/1/members" "$scratch/2/members" || true
diff "$scratch/1/listing" "$scratch/2/listing" || true
diff -r "$scratch/1/control" "$scratch/2/control" || true
diff -rq "$scratch/1/data" "$scratch/2/data" || true
exit 1
