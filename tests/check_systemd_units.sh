#!/usr/bin/env bash
# Checks the systemd template units of examples/systemd with the programs
# given: the service, made for a directory that holds them, and the timer
# verify without a word from systemd-analyze; the service, instantiated for
# a node with its user in a drop-in as the README sets it up, rates SAFE in
# systemd-analyze security.  Given a sample node, the commands of the
# service are also run on a copy of it under strace: every system call they
# make is one that the service's SystemCallFilter= allows (the sanitizers'
# own calls would not be, so the programs must be built without them).
#
#   check_systemd_units.sh source-dir grimtok grimtok-report [sample-node]
set -euo pipefail
src=$(realpath "$1")
grimtok=$(realpath "$2")
report=$(realpath "$3")
sample=${4:+$(realpath "$4")}
command -v systemd-analyze >/dev/null || { echo "SKIP: no systemd-analyze"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

bin=$scratch/bin
mkdir "$bin"
ln -s "$grimtok" "$bin/grimtok"
ln -s "$report" "$bin/grimtok-report"
units=$scratch/units
mkdir "$units"
sed "s|@GRIMTOK_BINDIR@|$bin|g" "$src/examples/systemd/grimtok@.service.in" >"$units/grimtok@.service"
cp "$src/examples/systemd/grimtok@.timer" "$units/"
! grep -n '@[A-Z_]*@' "$units/grimtok@.service" || fail "the service keeps a placeholder"

echo "== verify"
# The template is verified as systemd-analyze instantiates it; a warning
# counts as a failure too.
(cd "$units" && systemd-analyze verify --man=no ./grimtok@.service ./grimtok@.timer) >"$scratch/verify" 2>&1 ||
    { cat "$scratch/verify"; fail "the units do not verify"; }
[ ! -s "$scratch/verify" ] || { cat "$scratch/verify"; fail "systemd-analyze verify warns"; }
echo "grimtok@.service and grimtok@.timer verify cleanly"

echo "== security"
# The node of the README, /home/fido/node, with its user in a drop-in.
instance=grimtok@$(systemd-escape --path /home/fido/node).service
root=$scratch/root
mkdir -p "$root/etc/systemd/system/$instance.d"
cp "$units/grimtok@.service" "$root/etc/systemd/system/"
printf '[Service]\nUser=fido\nGroup=fido\n' >"$root/etc/systemd/system/$instance.d/user.conf"
systemd-analyze security --offline=true --root="$root" "$instance" >"$scratch/security" 2>&1 || true
rating=$(sed -n 's/^→ Overall exposure level for [^:]*: //p' "$scratch/security")
[ -n "$rating" ] || { cat "$scratch/security"; fail "systemd-analyze security gives no rating"; }
echo "$instance: $rating"
grep '^✗' "$scratch/security" | sed 's/  \+/  /g' || true
[[ $rating == *SAFE* ]] || fail "the service rates $rating, not SAFE"

[ -n "$sample" ] || exit 0
echo "== system calls"
if ! command -v strace >/dev/null || ! strace -f -qq -o /dev/null true 2>/dev/null; then
    echo "strace cannot trace here: the system calls are not checked"
    exit 0
fi
# The allowed set: the filter's lines in order, the first one a list to
# allow, each later one adding to it or, after "~", taking from it.
expand() {
    local name
    for name in "$@"; do
        case $name in
            @*) systemd-analyze syscall-filter "$name" | tail -n +2 | grep -v '^ *#' | awk 'NF {print $1}' |
                    while read -r member; do expand "$member"; done ;;
            *) echo "$name" ;;
        esac
    done
}
: >"$scratch/allowed"
while read -r value; do
    if [[ $value == ~* ]]; then
        # shellcheck disable=SC2086  # the value is a list of names
        expand ${value#\~} | sort -u >"$scratch/taken"
        sort -u "$scratch/allowed" | comm -23 - "$scratch/taken" >"$scratch/left"
        mv "$scratch/left" "$scratch/allowed"
    else
        # shellcheck disable=SC2086
        expand $value >>"$scratch/allowed"
    fi
done < <(sed -n 's/^SystemCallFilter=//p' "$units/grimtok@.service")
sort -u -o "$scratch/allowed" "$scratch/allowed"
[ -s "$scratch/allowed" ] || fail "the service allows no system call"

node=$scratch/node
cp -r "$sample" "$node"
(cd "$node" && bash prepare.sh >/dev/null)
# The service's commands as systemd runs them, its escapes undone; a day
# with dead areas and letters, so the program does all it can.
mapfile -t commands < <(sed -n 's/^Exec\(StartPre\|Start\|StartPost\)=//p' "$units/grimtok@.service" |
    sed 's/\$\$/$/g; s/\\\\/\\/g; s/%n/grimtok@node.service/g')
for command in "${commands[@]}"; do
    # shellcheck disable=SC2086  # a unit's command line, split as systemd does
    (cd "$node" && eval "strace -f -qq -o \"$scratch/trace\" $command" >/dev/null 2>&1) || true
    sed -E 's/^[0-9]+ +//' "$scratch/trace" | grep -oE '^[a-z_0-9]+\(' | tr -d '(' >>"$scratch/used"
done
[ -f "$node/grimtok.trp" ] || fail "the traced run found no dead area"
sort -u -o "$scratch/used" "$scratch/used"
denied=$(comm -23 "$scratch/used" "$scratch/allowed")
[ -z "$denied" ] || fail "the service's filter denies system calls its commands make: $denied"
echo "${#commands[@]} commands make $(wc -l <"$scratch/used") kinds of system call, all allowed"
