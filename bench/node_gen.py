#!/usr/bin/env python3
"""Lays out a node for the run benchmarks: grimtok.cfg, ventrix.cfg with
include files of echo areas, and a message base of four files per area
(or of its .sqp file alone).

usage: node_gen.py DIR AREAS DEAD [HOWMANY] [options]

Of the AREAS areas, every (AREAS // DEAD)-th has no subscribers and a base
last written 100 days ago (ALLDAY 60), so the first run lists it as a corpse
and queues no letters; the others have subscribers and bases written within
the last 59 days.  grimtok.cfg holds a few DAY rules and FOREVER and KILLNOW
lists whose names match no area, so that every area is looked up in all of
them.  Files are code page 866 with CR LF, as on a node.  Prints the number
of dead areas.

options:
  --dying N DAYS   N further areas, spread evenly over the living ones, have
                   no subscribers and bases written ALLDAY to ALLDAY + DAYS - 1
                   days ago: alive to a run DAYS days in the past, dead today.
  --spread N       the areas are spread in even blocks over ventrix.cfg itself
                   and N include files fido\\areas1.cfg ... (without it they
                   all stand in the one include file fido\\areas.cfg).
  --downlinks N    every area with subscribers lists N more of them
                   (5021/1 ... 5021/N), for longer statements.
  --names FILE     writes "NAME BASE-PATH" of every dead area, then of every
                   dying area, one a line, to FILE (UTF-8, LF).
  --missing N      N of the living areas, spread evenly over them, have no
                   base files at all (areas never written to).
  --sqp-only       a base is its .sqp file alone, so that the base folder
                   holds one entry per area, not four.
"""

import argparse
import os
import random
import sys
import time

ALLDAY = 60


def write(path, lines):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode("cp866"))


def arguments():
    parser = argparse.ArgumentParser(usage=__doc__, add_help=False)
    parser.add_argument("root")
    parser.add_argument("areas", type=int)
    parser.add_argument("dead", type=int)
    parser.add_argument("howmany", type=int, nargs="?", default=5)
    parser.add_argument("--dying", type=int, nargs=2, default=(0, 1))
    parser.add_argument("--spread", type=int, default=0)
    parser.add_argument("--downlinks", type=int, default=0)
    parser.add_argument("--names")
    parser.add_argument("--missing", type=int, default=0)
    parser.add_argument("--sqp-only", action="store_true")
    args = parser.parse_args()
    if args.dying[1] < 1:
        sys.exit("--dying: DAYS must be at least 1")
    return args


def roles(areas, dead, dying):
    """The indices of the dead areas and of the dying ones."""
    step = areas // dead if dead else areas + 1
    dead_set = [n for n in range(areas) if n % step == step - 1][:dead]
    taken = set(dead_set)
    living = [n for n in range(areas) if n not in taken]
    dying = min(dying, len(living))
    dying_set = [living[(2 * j + 1) * len(living) // (2 * dying)] for j in range(dying)]
    return dead_set, dying_set


def main():
    args = arguments()
    root, areas, howmany = args.root, args.areas, args.howmany
    dying_count, dying_days = args.dying
    dead_list, dying_list = roles(areas, args.dead, dying_count)
    dead_set, dying_set = set(dead_list), set(dying_list)
    living = [n for n in range(areas) if n not in dead_set and n not in dying_set]
    missing = min(args.missing, len(living))
    missing_set = {living[j * len(living) // missing] for j in range(missing)} if missing else set()
    dying_age = {n: j % dying_days for j, n in enumerate(dying_list)}
    rng = random.Random(areas)
    downlinks = "".join(f" 5021/{k + 1}" for k in range(args.downlinks))
    extensions = (".sqp",) if args.sqp_only else (".sqd", ".sqp", ".sql", ".sqi")

    write(os.path.join(root, "grimtok.cfg"), [
        "; The benchmark node.",
        "PATH fido",
        f"ALLDAY {ALLDAY}",
        *[f"DAY {90 + k} RULE.AREA.{k}" for k in range(10)],
        "FOREVER forever.lst",
        "KILLNOW killnow.lst",
        f"HOWMANY {howmany}",
        "WHEREPUT fido\\netmail",
        "LOGFILE grimtok.log",
    ])
    write(os.path.join(root, "forever.lst"), [f"KEEP.AREA.{k}" for k in range(10)])
    write(os.path.join(root, "killnow.lst"), [f"DROP.AREA.{k}" for k in range(5)])

    lines = []
    names = {}
    now = time.time()
    bases = os.path.join(root, "fido", "bases")
    os.makedirs(bases, exist_ok=True)
    os.makedirs(os.path.join(root, "fido", "netmail"), exist_ok=True)
    for n in range(areas):
        name = f"RU.BENCH.AREA{n:05d}"
        base = f"a{n:05d}"
        statement = f"EchoArea {name} fido\\bases\\{base} -$m500 -d \"Эха номер {n}\""
        if n in dead_set:
            age = 100
        elif n in dying_set:
            age = ALLDAY + dying_age[n]
        else:
            statement += " 1 2 463/10 .1 p5020/7" + downlinks
            age = rng.randint(0, ALLDAY - 1)
        if n in dead_set or n in dying_set:
            names[n] = f"{name} fido\\bases\\{base}"
        lines.append(statement)
        if n in missing_set:
            continue
        stamp = now - age * 86400
        for ext in extensions:
            path = os.path.join(bases, base + ext)
            with open(path, "wb"):
                pass
            os.utime(path, (stamp, stamp))

    ventrix = [
        "; Ventrix of the benchmark node.",
        "ADDRESS 2:5020/1234 2:5020/1234.0",
        "LINK 2:5020/1 ~\"Иван Петров\" #UpLink",
        "LINK 2:5020/2 #Pass2 ~Сергей",
        "LINK 2:463/10 ~Ольга",
        "NETAREA NETMAIL fido\\netmail",
    ]
    if args.spread < 1:
        ventrix.append("INCLUDE fido\\areas.cfg")
        write(os.path.join(root, "fido", "areas.cfg"), lines)
    else:
        blocks = args.spread + 1
        cuts = [k * areas // blocks for k in range(blocks + 1)]
        for k in range(1, blocks):
            ventrix.append(f"INCLUDE fido\\areas{k}.cfg")
            write(os.path.join(root, "fido", f"areas{k}.cfg"), lines[cuts[k]:cuts[k + 1]])
        ventrix += lines[cuts[0]:cuts[1]]
    write(os.path.join(root, "fido", "ventrix.cfg"), ventrix)

    if args.names:
        with open(args.names, "w", encoding="utf-8") as f:
            for n in dead_list + dying_list:
                f.write(names[n] + "\n")
    print(len(dead_list))


if __name__ == "__main__":
    main()
