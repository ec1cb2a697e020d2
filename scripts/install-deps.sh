#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian machine.
# Packages already present are left alone; apt-get runs only when something
# is missing.
set -euo pipefail

packages=(cmake ninja-build g++ libgtest-dev libbenchmark-dev faketime crashmail
          g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32 binutils-mingw-w64-i686 wine64 wine
          g++-multilib qemu-user dpkg-dev lintian man-db groff-base systemd logrotate strace unzip)
# The 32-bit Windows program runs under wine64 in the i386 wine of these
# (the preloader makes its start quick); they bring the i386 C library.
packages_i386=(wine32:i386 wine32-preloader:i386)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
missing_i386=()
for p in "${packages_i386[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing_i386+=("$p")
done
if [ ${#missing_i386[@]} -gt 0 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
if [ ${#missing[@]} -gt 0 ] || [ ${#missing_i386[@]} -gt 0 ]; then
    echo "installing: ${missing[*]} ${missing_i386[*]}"
    "${sudo_cmd[@]}" apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi
if [ ${#missing_i386[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing_i386[@]}" >/dev/null
fi

# The kernel of an amd64 machine runs no i386 program itself; binfmt_misc
# hands them to qemu-i386 (Debian's qemu-user-binfmt has no entry for them
# there).  The entry is registered once; where binfmt_misc cannot be
# written (no root, a container without it), the tests of the 32-bit
# Windows program are skipped and say why.
wine32_loader=/usr/lib/wine/wine
binfmt=/proc/sys/fs/binfmt_misc
if ! "$wine32_loader" --version >/dev/null 2>&1; then
    entry=':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    entry+=':\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    entry+=':/usr/bin/qemu-i386:F'
    {
        [ -e "$binfmt/register" ] || "${sudo_cmd[@]}" mount -t binfmt_misc binfmt_misc "$binfmt"
        if [ -e "$binfmt/qemu-i386" ]; then
            echo 1 | "${sudo_cmd[@]}" tee "$binfmt/qemu-i386" >/dev/null
        else
            printf '%s' "$entry" | "${sudo_cmd[@]}" tee "$binfmt/register" >/dev/null
        fi
        "$wine32_loader" --version >/dev/null 2>&1
    } 2>/dev/null || echo "i386 programs cannot be started through binfmt_misc here:" \
        "the tests of the 32-bit Windows program will be skipped"
fi
