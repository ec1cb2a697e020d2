#!/usr/bin/env bash
# Lays out what a node has besides its configuration: the letter directory
# and the message bases, each last written some days ago.  With ALLDAY 60,
# the DAY, FOREVER and KILLNOW settings and HOWMANY 7, a run today finds
# seven areas dead; a run eight days later removes them and finds RU.MODEM
# dead too.
set -euo pipefail
mkdir -p fido/netmail fido/bases
base() {  # name, days since the base was last written
    for ext in sqd sqp sql sqi; do touch -d "$2 days ago" "fido/bases/$1.$ext"; done
}
# ventrix.cfg
base today 400     # FOREVER: never dead
base general 1
base rusysop 4
base hobbit 90     # DAY 120: living
base local 30      # FOREVER besides
base astro 95      # dead
base hardware 2
base prog 6
base algor 20
base unix 12
base modem 55      # dead five days from now
base books 14
base music 33
base photo 41
base travel 27
base cooking 50
base english 8
base chess 45
base humor 0
base science 19
base loctest 100   # dead, and no subscribers to write to
base history 200   # DAY 180: dead
# uplink.cfg
base spamtest 2    # KILLNOW: dead at once
base pager 120     # dead
base internet 5
base networks 23
base crypt 37
base games 9
base movies 16
base auto 3
base health 28
base law 44
base garden 39
base fantasy 7
base radio 25
base sport 11
# region.cfg
base sysop 365     # FOREVER
base n5020loc 2
base job 75        # dead
base flea 13
base tech 21
base talk 17
base r50sysop 6
base r50info 31    # DAY 30: dead
base oldbbs 300    # dead, its only subscriber passive
