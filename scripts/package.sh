#!/usr/bin/env bash
# Builds the Debian package of the host program and prints its path: a
# Release build in build/package (or the directory given) with the flags
# Debian builds its packages with (dpkg-buildflags, every hardening feature
# on), then CPack.  The same sources give the same package, byte for byte:
# its file times are SOURCE_DATE_EPOCH, the time of the last commit unless
# it is set (the date of the changelog's entry outside a git checkout).
#
#   bash scripts/package.sh [build-dir]
#   sudo apt install ./build/package/grimtok_1.01_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh >&2

build=${1:-build/package}
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) ||
        SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/changelog -S Timestamp)
fi
export SOURCE_DATE_EPOCH
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
# Debian's flags take the source tree's path out of the objects; the build
# tree's goes too (the later map wins), so the programs' build ids do not
# depend on where they were built.
prefix_map=-ffile-prefix-map=$(realpath -m "$build")=.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGRIMTOK_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS $prefix_map" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" >/dev/null
cmake --build "$build" -j2 >/dev/null
rm -f "$build"/grimtok_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$PWD/$build"/grimtok_*.deb
