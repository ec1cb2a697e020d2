#!/usr/bin/env bash
# Lays out what a node has besides its configuration: the letter directory
# and the message bases, last written long enough ago that the survey finds
# some areas dead (ALLDAY 60 and the DAY, FOREVER and KILLNOW settings).
set -euo pipefail
mkdir -p fido/netmail fido/bases
base() {  # name, days since the base was last written
    for ext in sqd sqp sql sqi; do touch -d "$2 days ago" "fido/bases/$1.$ext"; done
}
base spamtest 2   # KILLNOW: dead at once
base history 200  # DAY 180: dead
base hobbit 90    # DAY 120: living
base local 30     # living, and FOREVER besides
base today 400    # FOREVER: never dead
base sysop 365    # FOREVER
