#!/usr/bin/env bash
# Builds the Debian package of the host program and prints its path: a
# Release build in build/package with the flags Debian builds its packages
# with (dpkg-buildflags, every hardening feature on), then CPack.
#
#   bash scripts/package.sh
#   sudo apt install ./build/package/grimtok_1.01_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh >&2

build=build/package
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGRIMTOK_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" >/dev/null
cmake --build "$build" -j2 >/dev/null
rm -f "$build"/grimtok_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$PWD/$build"/grimtok_*.deb
