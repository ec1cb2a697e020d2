#!/usr/bin/env bash
# Builds Grimtok's programs and runs every test: the unit tests and the
# end-to-end suite under AddressSanitizer and UndefinedBehaviorSanitizer
# against the host program, the same suite against the host program built
# for 32-bit Linux (under qemu-i386), the OS/2 backend on our host layer of
# its system services, the 64-bit and the 32-bit Windows program (under
# wine) and, when GRIMTOK_OS2_LOADER names an OS/2 loader, the OS/2 program
# grimtoko.exe; the form of the OS/2 program and of the 32-bit Windows
# program, the freestanding check of the product's objects and of the OS/2
# program's, the manual pages, the systemd units, the Debian package of the
# host program, built twice to the same bytes, and the ZIPs of the Windows
# and the OS/2 program with a run of each on its sample node.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh

configure() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j2
}

# The 32-bit Windows and the OS/2 program, in their ZIPs, which the suite
# checks and runs.
zips_made=$(bash scripts/zips.sh)
mapfile -t zips <<<"$zips_made"
[ ${#zips[@]} -eq 2 ] || { echo "scripts/zips.sh made ${#zips[@]} ZIPs, not 2: $zips_made" >&2; exit 1; }
configure build/windows-x86_64 -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake \
    -DGRIMTOK_PLATFORM=windows -DGRIMTOK_TESTS=OFF
configure build/os2-host -DCMAKE_BUILD_TYPE=Debug -DGRIMTOK_PLATFORM=os2-host -DGRIMTOK_SANITIZE=ON -DGRIMTOK_TESTS=OFF
configure build/linux-i386 -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i386.cmake -DGRIMTOK_TESTS=OFF

# The Debian package of the host program, which the suite checks, and the
# same package from a second build tree, which must be the same bytes.
package=$(bash scripts/package.sh)
package_again=$(bash scripts/package.sh build/package-again)

wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
configure build/test -DCMAKE_BUILD_TYPE=Debug -DGRIMTOK_SANITIZE=ON \
    -DGRIMTOK_OS2_HOST_PROGRAM="$root/build/os2-host/grimtoko" \
    -DGRIMTOK_OS2_PROGRAM="$root/build/os2/grimtoko.exe" \
    -DGRIMTOK_OS2_OBJECTS="$root/build/os2/program_objects.txt" \
    -DGRIMTOK_LINUX_I386_PROGRAM="$root/build/linux-i386/grimtok" \
    -DGRIMTOK_WINDOWS64_PROGRAM="$root/build/windows-x86_64/grimtokw.exe" \
    -DGRIMTOK_WINDOWS32_PROGRAM="$root/build/windows-i686/grimtokw.exe" \
    -DGRIMTOK_WINE="$wine" \
    -DGRIMTOK_DEB_PACKAGE="$package" \
    -DGRIMTOK_DEB_PACKAGE_AGAIN="$package_again" \
    -DGRIMTOK_WINDOWS_ZIP="${zips[0]}" \
    -DGRIMTOK_OS2_ZIP="${zips[1]}"

# One wine server for the whole suite, in a 64-bit prefix of the build's
# own that serves both Windows programs.  A prefix made while wine32 was
# missing has no 32-bit half (syswow64), which no update adds: it is made
# anew.
export WINEPREFIX=$root/build/wineprefix WINEDEBUG=-all
if [ -e "$(dirname "$wine")/wine" ] && [ -d "$WINEPREFIX/drive_c" ] && [ ! -d "$WINEPREFIX/drive_c/windows/syswow64" ]; then
    rm -rf "$WINEPREFIX"
fi
mkdir -p "$WINEPREFIX"
# The server first, kept for the suite, then the prefix's services under it:
# a run that had to start them would leave them holding its test's output.
wineserver -p >/dev/null 2>&1 || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
"$wine" wineboot --init >/dev/null 2>&1 || true

ctest --test-dir build/test --output-on-failure -j2
