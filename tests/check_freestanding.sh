#!/usr/bin/env bash
# Product objects outside the OS backends may ask the linker for nothing but
# each other's symbols, the backend pointer Os and the four memory
# routines: no operator new, no C++ runtime, no C library.
set -u
list=$1
mapfile -t objects < <(grep -v '^$' "$list")
[ ${#objects[@]} -gt 0 ] || { echo "no objects to check"; exit 1; }
defined=$(nm --defined-only "${objects[@]}" 2>/dev/null | awk 'NF==3 {print $3}' | sort -u)
bad=0
for obj in "${objects[@]}"; do
    while read -r sym; do
        case "$sym" in
            memcpy|memset|memmove|memcmp|Os) continue ;;
        esac
        if ! grep -qxF -- "$sym" <<<"$defined"; then
            echo "$(basename "$obj"): needs $sym ($(c++filt "$sym"))"
            bad=1
        fi
    done < <(nm -u "$obj" | awk '{print $NF}')
    # Constant-initialized globals only: nothing runs before the entry.
    if objdump -h "$obj" | grep -qE '\.(init_array|ctors)'; then
        echo "$(basename "$obj"): has a static constructor"
        bad=1
    fi
done
if [ $bad -ne 0 ]; then echo "product code needs runtime symbols"; exit 1; fi
echo "${#objects[@]} product objects need no runtime symbol"
