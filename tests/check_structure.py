#!/usr/bin/env python3
"""The shape of the product's sources:

- no circle of files: a source and its header are one unit, and no unit
  reaches itself through the units it includes;
- the run is on top: nothing outside src/run includes a file of it;
- the run-wide state and the calendar (src/shared) stand on the platform
  layer alone, below every subsystem;
- the platform layer includes nothing above itself.

    check_structure.py SRC_DIR
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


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
        for inc in found:
            if inc.startswith("run/") and top != "run":
                problems.append(f"{rel} includes {inc}, which is the run's own")
            if top == "shared" and not inc.startswith(("shared/", "platform/")):
                problems.append(f"{rel} includes {inc}, above the run-wide state")
            if top == "platform" and not inc.startswith("platform/"):
                problems.append(f"{rel} includes {inc}, above the platform layer")
    for p in problems:
        print(p)
    if problems:
        return 1
    print(f"{len(graph)} units, no circle; the run on top")
    return 0


if __name__ == "__main__":
    sys.exit(main())
