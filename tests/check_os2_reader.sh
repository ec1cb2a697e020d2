#!/usr/bin/env bash
# The reader of the OS/2 program refuses a module that is wrong in any one
# of the things it checks: copies of grimtoko.exe with one field spoiled
# are each refused with their own reason, and the file itself is accepted.
#
#     check_os2_reader.sh check_os2_program grimtoko.exe
set -u
reader=$1
program=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

u32() {  # the little-endian 32-bit word at byte offset $2 of file $1
    od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '
}
poke() {  # writes the bytes $3 (as printf escapes) at offset $2 of file $1
    printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

lx=$(u32 "$program" 60)
names=$((lx + $(u32 "$program" $((lx + 0x58)))))
imports=$((lx + $(u32 "$program" $((lx + 0x70)))))
records=$((lx + $(u32 "$program" $((lx + 0x6C)))))
code_size=$(u32 "$program" $((lx + $(u32 "$program" $((lx + 0x40))))))
page_map=$((lx + $(u32 "$program" $((lx + 0x48)))))

fail=0
"$reader" "$program" >/dev/null || { echo "the program itself is refused"; fail=1; }

# what is spoiled | offset | bytes | the reason expected
cases=(
    "module name|$((names + 8))|X|not named GRIMTOKO"
    "import module|$((imports + 8))|X|import module is not DOSCALLS"
    "fixup ordinal|$((records + 5))|\\001|a fixup to ordinal 1,"
    "fixup target|$((records + 1))|\\000|not an import by ordinal"
    "entry point|$((lx + 0x1C))|$(printf '\\%03o\\%03o\\%03o\\%03o' $((code_size & 255)) $((code_size >> 8 & 255)) \
        $((code_size >> 16 & 255)) $((code_size >> 24 & 255)))|entry is not inside the code object"
    "page offset|$page_map|\\377\\377\\377\\177|a page lies outside the file"
    "objects|$((lx + 0x44))|\\002|not three objects"
)
for c in "${cases[@]}"; do
    IFS='|' read -r what at bytes reason <<<"$c"
    copy=$work/spoiled.exe
    cp "$program" "$copy"
    poke "$copy" "$at" "$bytes"
    if out=$("$reader" "$copy" 2>&1); then
        echo "$what spoiled: accepted"
        fail=1
    elif ! grep -qF -- "$reason" <<<"$out"; then
        echo "$what spoiled: refused for another reason: $out"
        fail=1
    fi
done
[ $fail -eq 0 ] && echo "the reader accepts the program and refuses each of ${#cases[@]} spoiled copies"
exit $fail
