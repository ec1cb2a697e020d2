#!/usr/bin/env bash
# Product objects may ask the linker for nothing but each other's symbols,
# the backend pointer Os, the four memory routines and what the further
# arguments allow (shell patterns: a libgcc helper, the system's services,
# the hooks of the host C library's stack protector): no operator new, no
# C++ runtime, nothing else of the C library.
#
#     check_freestanding.sh NM OBJECTS [ALLOWED_PATTERN...]
#
# OBJECTS is a file listing the objects, or a directory holding them.  NM
# is the nm that reads the objects; a pattern matches a symbol as that
# target names it or without the underscore the 32-bit Windows objects put
# in front.
set -u
nm=$1
list=$2
shift 2
allowed=("$@")
if [ -d "$list" ]; then
    mapfile -t objects < <(find "$list" -name '*.o' -o -name '*.obj' | sort)
else
    mapfile -t objects < <(grep -v '^$' "$list")
fi
[ ${#objects[@]} -gt 0 ] || { echo "no objects to check"; exit 1; }
defined=$("$nm" --defined-only "${objects[@]}" 2>/dev/null | awk 'NF==3 {print $3}' | sort -u)
is_allowed() {
    local p
    for p in memcpy memset memmove memcmp Os "${allowed[@]}"; do
        # shellcheck disable=SC2053  # the pattern is meant to match
        [[ $1 == $p || ${1#_} == $p ]] && return 0
    done
    return 1
}
bad=0
for obj in "${objects[@]}"; do
    while read -r sym; do
        is_allowed "$sym" && continue
        if ! grep -qxF -- "$sym" <<<"$defined"; then
            echo "$(basename "$obj"): needs $sym ($(c++filt "$sym"))"
            bad=1
        fi
    done < <("$nm" -u "$obj" | awk '{print $NF}')
    # Constant-initialized globals only: nothing runs before the entry.
    if objdump -h "$obj" 2>/dev/null | grep -qE '\.(init_array|ctors)'; then
        echo "$(basename "$obj"): has a static constructor"
        bad=1
    fi
done
if [ $bad -ne 0 ]; then echo "product code needs runtime symbols"; exit 1; fi
echo "${#objects[@]} product objects need no runtime symbol"
