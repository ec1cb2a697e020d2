#!/usr/bin/env bash
# Product objects may ask the linker for nothing but each other's symbols,
# the backend pointer Os, the four memory routines and what the further
# arguments allow (shell patterns: a libgcc helper, the system's services):
# no operator new, no C++ runtime, no C library.
#
#     check_freestanding.sh OBJECT_LIST [ALLOWED_PATTERN...]
set -u
list=$1
shift
allowed=("$@")
mapfile -t objects < <(grep -v '^$' "$list")
[ ${#objects[@]} -gt 0 ] || { echo "no objects to check"; exit 1; }
defined=$(nm --defined-only "${objects[@]}" 2>/dev/null | awk 'NF==3 {print $3}' | sort -u)
is_allowed() {
    local p
    for p in "${allowed[@]}"; do
        # shellcheck disable=SC2053  # the pattern is meant to match
        [[ $1 == $p ]] && return 0
    done
    return 1
}
bad=0
for obj in "${objects[@]}"; do
    while read -r sym; do
        case "$sym" in
            memcpy|memset|memmove|memcmp|Os) continue ;;
        esac
        is_allowed "$sym" && continue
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
echo "${#objects[@]} product objects need no runtime symbol${allowed[*]:+ beyond ${allowed[*]}}"
