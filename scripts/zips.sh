#!/usr/bin/env bash
# Builds the Windows and the OS/2 program (Release builds in
# build/windows-i686 and build/os2) and packs each into its ZIP with CPack:
# the program, the sample node, the script that runs it in the node's
# folder, a scheduling example and the readmes.  Prints the two ZIPs' paths,
# the Windows one first.
#
#   bash scripts/zips.sh
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh >&2

pack() {  # build directory, then its configuration
    local build=$1
    shift
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGRIMTOK_TESTS=OFF "$@" >/dev/null
    cmake --build "$build" -j2 >&2
    rm -f "$build"/grimtok-*.zip
    (cd "$build" && cpack -G ZIP >/dev/null)
    ls "$PWD/$build"/grimtok-*.zip
}
pack build/windows-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DGRIMTOK_PLATFORM=windows
pack build/os2 -DGRIMTOK_PLATFORM=os2 -DGRIMTOK_SANITIZE=OFF
