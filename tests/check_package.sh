#!/usr/bin/env bash
# Checks the Debian package that scripts/package.sh builds: lintian finds no
# error or warning; the control fields; installed by dpkg into a scratch
# root with an administrative directory of its own, it puts every file in
# place, its copyright file holds the licence of LICENSE, its programs have
# every hardening feature, its manual pages read cleanly, its systemd units
# name the installed programs and are sound (tests/check_systemd_units.sh);
# its grimtok-report, run from that root on a copy of the sample node it
# installs, previews the run without touching the node, and its program
# then finds the sample's dead areas and writes their letters as the preview
# said; its logrotate snippet rotates the run log, and the next run makes a
# new one; removed by dpkg, it leaves no file behind.
#
#   check_package.sh grimtok_<version>_<arch>.deb source-dir
set -euo pipefail
deb=$(realpath "$1")
source_dir=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
utf8() { iconv -f cp866 -t utf-8 | tr -d '\r'; }

echo "== lintian"
# Every tag is shown; an error or a warning fails.
lintian_status=0
lintian --pedantic --display-info --fail-on error,warning "$deb" >"$scratch/lintian" 2>&1 || lintian_status=$?
grep -v 'root privileges' "$scratch/lintian" || echo "no tag"
[ $lintian_status -eq 0 ] || fail "lintian reports an error or a warning"

echo "== control fields"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = grimtok ] || fail "Package is $(field Package)"
[ "$(field Section)" = net ] || fail "Section is $(field Section)"
[ "$(field Priority)" = optional ] || fail "Priority is $(field Priority)"
[[ "$(field Depends)" == *libc6* ]] || fail "Depends does not name the C library: $(field Depends)"
version=$(field Version)
echo "grimtok $version, depends on $(field Depends)"

echo "== install into a scratch root"
root=$scratch/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates"
touch "$admin/status"
dpkg_root() {
    local force=--force-depends  # the scratch root has no C library package
    [ "$(id -u)" -eq 0 ] || force+=,not-root
    PATH=/usr/sbin:/sbin:$PATH dpkg --root="$root" --log=/dev/null "$force" "$@"
}
dpkg_root -i "$deb" >/dev/null 2>&1 || dpkg_root -i "$deb"
[ "$(dpkg-query --admindir="$admin" -W -f='${Status} ${Version}' grimtok)" = "install ok installed $version" ] ||
    fail "dpkg does not hold grimtok $version as installed"
mapfile -t packaged < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./||; s|/$||' | grep -v '^$')
for f in "${packaged[@]}"; do
    [ -e "$root/$f" ] || fail "$f is not installed"
done
doc=$root/usr/share/doc/grimtok
for f in usr/bin/grimtok usr/share/man/man1/grimtok.1.gz usr/bin/grimtok-report \
         usr/share/man/man1/grimtok-report.1.gz usr/share/doc/grimtok/copyright \
         usr/share/doc/grimtok/changelog.gz usr/share/doc/grimtok/README.md.gz \
         usr/share/doc/grimtok/examples/systemd/grimtok@.service \
         usr/share/doc/grimtok/examples/systemd/grimtok@.timer usr/share/doc/grimtok/examples/logrotate/grimtok; do
    [ -f "$root/$f" ] || fail "the package has no $f"
done
diff -r "$source_dir/examples/node" "$doc/examples/node" || fail "the installed sample node differs from examples/node"
zcmp "$source_dir/README.md" "$doc/README.md.gz" || fail "the installed README differs from README.md"
for program in grimtok grimtok-report; do
    zgrep -qw "$program" "$doc/changelog.gz" || fail "the changelog does not name $program"
done
echo "${#packaged[@]} entries installed"

echo "== licence"
# The copyright file's licence is the one of LICENSE: the text of its
# last "License: Expat" paragraph, each line indented by one blank and a
# blank line written " .", against LICENSE after the line of the holders.
license=$(awk '/^License: Expat$/ { text = ""; on = 1; next } on { text = text $0 "\n" }
               END { printf "%s", text }' "$doc/copyright" | sed 's/^ //; s/^\.$//')
[ -n "$license" ] || fail "the copyright file holds no Expat licence text"
sed -n '/^Permission is hereby granted/,$p' "$source_dir/LICENSE" | tr -s ' \n' ' ' >"$scratch/license"
diff "$scratch/license" <(tr -s ' \n' ' ' <<<"$license") || fail "the copyright file's licence is not LICENSE's"
grep -q '^Copyright (c) 2026 the Grimtok authors$' "$source_dir/LICENSE" &&
    grep -q '^Copyright: 2026 the Grimtok authors$' "$doc/copyright" || fail "the holders differ"
echo "MIT (Expat), 2026 the Grimtok authors"

echo "== hardening"
# What Debian's build flags give a program, read from the installed one: a
# position-independent executable, relocations read-only and bound at
# start, a stack that is not executable, and the stack protector.
for program in "$root"/usr/bin/*; do
    name=$(basename "$program")
    readelf -h "$program" | grep -q 'Type: *DYN' || fail "$name is not position-independent"
    readelf -lW "$program" >"$scratch/segments"
    grep -q GNU_RELRO "$scratch/segments" || fail "$name has no read-only relocations"
    grep -E '^ *GNU_STACK' "$scratch/segments" | grep -q ' RW ' || fail "$name has an executable stack"
    readelf -dW "$program" | grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' || fail "$name is not bound at start"
    readelf --dyn-syms -W "$program" >"$scratch/symbols"
    grep -qw '__stack_chk_fail' "$scratch/symbols" || fail "$name has no stack protector"
    fortified=$(grep -oE '__[a-z]+_chk\b' "$scratch/symbols" | sort -u | tr '\n' ' ')
    echo "$name: PIE, RELRO, BIND_NOW, stack protector; fortified: ${fortified:-none}"
done

echo "== manual pages"
for program in "$root"/usr/bin/*; do
    page=$root/usr/share/man/man1/$(basename "$program").1.gz
    [ -f "$page" ] || fail "$(basename "$program") has no manual page"
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$scratch/page" 2>"$scratch/warnings"
    [ ! -s "$scratch/warnings" ] || { cat "$scratch/warnings"; fail "man warns about $page"; }
    grep -q "EXIT STATUS" "$scratch/page" || fail "$page reads without an EXIT STATUS section"
    echo "$(basename "$page"): $(wc -l <"$scratch/page") lines"
done

echo "== systemd units"
# The installed units are the templates made for /usr/bin; with the
# programs from the scratch root in its place, they verify, rate SAFE and
# allow every system call the programs make.
sed 's|@GRIMTOK_BINDIR@|/usr/bin|g' "$source_dir/examples/systemd/grimtok@.service.in" |
    diff - "$doc/examples/systemd/grimtok@.service" || fail "the installed service does not name /usr/bin"
diff "$source_dir/examples/systemd/grimtok@.timer" "$doc/examples/systemd/grimtok@.timer" ||
    fail "the installed timer differs from examples/systemd"
bash "$source_dir/tests/check_systemd_units.sh" "$source_dir" "$root/usr/bin/grimtok" \
    "$root/usr/bin/grimtok-report" "$doc/examples/node" || fail "the systemd units are not sound"

echo "== the installed grimtok-report on the sample node"
node=$scratch/node
cp -r "$doc/examples/node" "$node"
(cd "$node" && bash prepare.sh)
# The node's files: names, sizes, bytes, modification and change times.
state() { (cd "$node" && find . -printf '%p %y %s %T@ %C@\n' | sort && find . -type f -exec md5sum {} + | sort); }
state >"$scratch/before"
(cd "$node" && "$root/usr/bin/grimtok-report" >"$scratch/report.txt") || fail "grimtok-report ended with an error"
(cd "$node" && "$root/usr/bin/grimtok-report" --json >"$scratch/report.json") || fail "grimtok-report --json ended with an error"
state | diff "$scratch/before" - || fail "grimtok-report changed the node"
grep -q "^The run of " "$scratch/report.txt" && grep -q "^Echo areas on .*: 45 (8 dead" "$scratch/report.txt" ||
    { cat "$scratch/report.txt"; fail "grimtok-report shows no run or no area table"; }
preview=$(python3 -c 'import json, sys; r = json.load(open(sys.argv[1]))
print(" ".join(r["dead"]) + " |", len(r["letters"]), r["flag"])' "$scratch/report.json")
echo "preview: $preview"

echo "== the installed program on the sample node"
set +e
(cd "$node" && "$root/usr/bin/grimtok" >"$scratch/console")
status=$?
set -e
[ $status -eq 0 ] || fail "exit status $status"
utf8 <"$scratch/console" >"$scratch/console.txt"
# The banner's ten lines, the host's version line among them, and nothing
# after them: no message.
grep -q "(LINUX ВЕРСИЯ $version)" "$scratch/console.txt" || fail "the banner does not show version $version"
[ "$(wc -l <"$scratch/console.txt")" -eq 10 ] || { cat "$scratch/console.txt"; fail "the run showed messages"; }
dead=$(utf8 <"$node/grimtok.log" | sed -n 's/^.* Обнаружена мертвая эха //p' | tr '\n' ' ')
[ "$dead" = "SU.ASTROLOGY LOCAL.TEST ru.fidonet.history RU.SPAM.TEST RU.PAGER N5020.JOB R50.INFO R50.OLD.BBS " ] ||
    fail "areas found dead: $dead"
letters=$(find "$node/fido/netmail" -name '*.msg' | wc -l)
[ "$letters" -eq 26 ] || fail "$letters letters written, not 26"
[ "$(stat -c %s "$node/grimtok.trp")" -eq $((8 * 772)) ] || fail "grimtok.trp does not list the 8 corpses"
[ -f "$node/fido/grimtok.flg" ] || fail "no flag"
[ "$preview" = "$dead| 26 True" ] || fail "the run did not do what grimtok-report said: $preview"
echo "found dead: $dead"
echo "$letters letters, 8 corpses listed, flag raised, as grimtok-report said"

echo "== logrotate"
# The snippet for this node and this user: rotated, the log keeps its
# bytes under its new name, and the next run makes a new log.
sed "s|/home/fido/node/grimtok.log|$node/grimtok.log|; s|su fido fido|su $(id -un) $(id -gn)|" \
    "$doc/examples/logrotate/grimtok" >"$scratch/logrotate.conf"
grep -qF "$node/grimtok.log {" "$scratch/logrotate.conf" || fail "the logrotate snippet names no grimtok.log"
md5sum <"$node/grimtok.log" >"$scratch/log.md5"
PATH=/usr/sbin:$PATH logrotate --force --state "$scratch/logrotate.state" "$scratch/logrotate.conf" ||
    fail "logrotate failed"
[ ! -e "$node/grimtok.log" ] || fail "logrotate left grimtok.log in place"
md5sum <"$node/grimtok.log.1" | diff "$scratch/log.md5" - || fail "the rotated log is not the log"
# Forty days on, when the corpses are due: libfaketime moves the clock
# alone, the files keep their times.
(cd "$node" && LD_PRELOAD='/usr/$LIB/faketime/libfaketime.so.1' FAKETIME=+40d NO_FAKE_STAT=1 \
    FAKETIME_DONT_FAKE_MONOTONIC=1 "$root/usr/bin/grimtok" >/dev/null) || fail "the run after the rotation failed"
utf8 <"$node/grimtok.log" | grep -q 'Удалена мертвая эха' || fail "the run after the rotation logged no removal"
md5sum <"$node/grimtok.log.1" | diff "$scratch/log.md5" - || fail "the run after the rotation wrote to the old log"
echo "rotated by rename; the next run wrote $(wc -l <"$node/grimtok.log") lines to a new grimtok.log"

echo "== remove"
dpkg_root -r grimtok >/dev/null
state=$(dpkg-query --admindir="$admin" -W -f='${db:Status-Status}' grimtok 2>/dev/null || true)
[ -z "$state" ] || [ "$state" = not-installed ] || fail "dpkg holds grimtok as $state after removal"
# Nothing but dpkg's own directory is left: every file and directory of the
# package is gone.
left=$(cd "$root" && find . -mindepth 1 -path ./var/lib/dpkg -prune -o ! -path ./var ! -path ./var/lib -print)
[ -z "$left" ] || fail "left after removal: $left"
echo "removed: no file of the package is left"
