#!/usr/bin/env bash
# The 32-bit Windows program: a PE32 console program for the i386 whose
# only imported DLL is KERNEL32.dll.
set -u
objdump=$1
program=$2
headers=$("$objdump" -p "$program") || { echo "cannot read $program"; exit 1; }
fail=0
grep -q 'file format pei-i386' <<<"$headers" || { echo "not a 32-bit i386 program"; fail=1; }
grep -qE 'Magic[[:space:]]+010b' <<<"$headers" || { echo "not PE32"; fail=1; }
grep -qE 'Subsystem[[:space:]]+00000003' <<<"$headers" || { echo "not a console program"; fail=1; }
dlls=$(grep 'DLL Name:' <<<"$headers" | awk '{print $3}' | sort -u | tr '\n' ' ')
[ "$dlls" = "KERNEL32.dll " ] || { echo "imports: $dlls"; fail=1; }
[ $fail -eq 0 ] && echo "PE32 i386 console program importing KERNEL32.dll alone"
exit $fail
