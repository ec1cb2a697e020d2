#!/usr/bin/env python3
"""Lays out a node for the run benchmark: grimtok.cfg, ventrix.cfg with an
include file of echo areas, and a message base of four files per area.

usage: node_gen.py DIR AREAS DEAD [HOWMANY]

Of the AREAS areas, every (AREAS // DEAD)-th has no subscribers and a base
last written 100 days ago (ALLDAY 60), so the first run lists it as a corpse
and queues no letters; the others have subscribers and bases written within
the last 59 days.  grimtok.cfg holds a few DAY rules and FOREVER and KILLNOW
lists whose names match no area, so that every area is looked up in all of
them.  Files are code page 866 with CR LF, as on a node.
"""

import os
import random
import sys
import time


def write(path, lines):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode("cp866"))


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    root, areas, dead = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    howmany = int(sys.argv[4]) if len(sys.argv) == 5 else 5
    step = areas // dead if dead else areas + 1
    rng = random.Random(areas)

    write(os.path.join(root, "grimtok.cfg"), [
        "; The benchmark node.",
        "PATH fido",
        "ALLDAY 60",
        *[f"DAY {90 + k} RULE.AREA.{k}" for k in range(10)],
        "FOREVER forever.lst",
        "KILLNOW killnow.lst",
        f"HOWMANY {howmany}",
        "WHEREPUT fido\\netmail",
        "LOGFILE grimtok.log",
    ])
    write(os.path.join(root, "forever.lst"), [f"KEEP.AREA.{k}" for k in range(10)])
    write(os.path.join(root, "killnow.lst"), [f"DROP.AREA.{k}" for k in range(5)])
    write(os.path.join(root, "fido", "ventrix.cfg"), [
        "; Ventrix of the benchmark node.",
        "ADDRESS 2:5020/1234 2:5020/1234.0",
        "LINK 2:5020/1 ~\"Иван Петров\" #UpLink",
        "LINK 2:5020/2 #Pass2 ~Сергей",
        "LINK 2:463/10 ~Ольга",
        "NETAREA NETMAIL fido\\netmail",
        "INCLUDE fido\\areas.cfg",
    ])
    lines = []
    dead_count = 0
    now = time.time()
    bases = os.path.join(root, "fido", "bases")
    os.makedirs(bases, exist_ok=True)
    os.makedirs(os.path.join(root, "fido", "netmail"), exist_ok=True)
    for n in range(areas):
        name = f"RU.BENCH.AREA{n:05d}"
        base = f"a{n:05d}"
        is_dead = dead_count < dead and n % step == step - 1
        if is_dead:
            dead_count += 1
            lines.append(f"EchoArea {name} fido\\bases\\{base} -$m500 -d \"Эха номер {n}\"")
            age = 100
        else:
            lines.append(f"EchoArea {name} fido\\bases\\{base} -$m500 -d \"Эха номер {n}\" 1 2 463/10 .1 p5020/7")
            age = rng.randint(0, 59)
        stamp = now - age * 86400
        for ext in (".sqd", ".sqp", ".sql", ".sqi"):
            path = os.path.join(bases, base + ext)
            with open(path, "wb"):
                pass
            os.utime(path, (stamp, stamp))
    write(os.path.join(root, "fido", "areas.cfg"), lines)
    print(dead_count)


if __name__ == "__main__":
    main()
