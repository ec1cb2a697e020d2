#!/usr/bin/env python3
"""The shape of the product's sources:

- no circle of files: a source and its header are one unit, and no unit
  reaches itself through the units it includes;
- the folders stand on floors, and a folder includes only its own files
  and those of the floors below it: the platform layer at the bottom, then
  the run-wide records and the calendar (src/shared), the reports and the
  log, the program's own configuration, the echo processor's
  configuration, the letters and the corpses (side by side: neither
  includes the other), the survey, and the run on top.

    check_structure.py SRC_DIR
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

FLOORS = {
    "platform": 0,
    "shared": 1,
    "report": 2,
    "config": 3,
    "tosser": 4,
    "letters": 5,
    "corpses": 5,
    "survey": 6,
    "run": 7,
}


def units(src):
    """Each unit (path without extension, from src) with the units it includes."""
    graph = {}
    includes = {}
    for folder, _, files in os.walk(src):
        for name in files:
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, src)
            with open(path, encoding="utf-8") as f:
                found = INCLUDE.findall(f.read())
            includes[rel] = found
            unit = os.path.splitext(rel)[0]
            graph.setdefault(unit, set())
            for inc in found:
                if os.path.exists(os.path.join(src, inc)):
                    target = os.path.splitext(inc)[0]
                    if target != unit:
                        graph[unit].add(target)
    return graph, includes


def circles(graph):
    """The units that reach themselves, by Tarjan's strongly connected parts."""
    index, low, stack, on, found = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in sorted(graph.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            part = []
            while True:
                w = stack.pop()
                on.discard(w)
                part.append(w)
                if w == v:
                    break
            if len(part) > 1:
                found.append(sorted(part))

    sys.setrecursionlimit(10000)
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return found


def main():
    src = sys.argv[1]
    graph, includes = units(src)
    problems = []
    for part in circles(graph):
        problems.append("files in a circle: " + ", ".join(part))
    for rel, found in sorted(includes.items()):
        top = rel.split(os.sep)[0]
        if top not in FLOORS:
            problems.append(f"{rel} stands in a folder of no floor")
            continue
        for inc in found:
            folder = inc.split("/")[0]
            if folder == top or not os.path.exists(os.path.join(src, inc)):
                continue
            if folder not in FLOORS or FLOORS[folder] >= FLOORS[top]:
                problems.append(f"{rel} includes {inc}, which is not below it")
    for p in problems:
        print(p)
    if problems:
        return 1
    print(f"{len(graph)} units, no circle; every folder includes only the floors below it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
