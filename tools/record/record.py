#!/usr/bin/env python3
"""Records the runs of the scenarios that gen_nodes.py lays out, and
compares two recordings (scripts/record-runs.sh drives both).

usage: record.py play DRIVER SCENARIOS OUTDIR [--jobs N] [--quick]
       record.py compare DIR_A DIR_B [--all] [--show N] [--clean] [--ignore-operations]
       record.py tally DIR [--reports PRINT_REPORTS]

play: every scenario's runs, one after the other, each a run of
record_driver on the state the run before left (after the scenario's edits);
then its last run again with a failing file operation: at every operation
of the clean run (faults "all"), or at eight spread over it ("some"; "few":
three).  Each run leaves OUTDIR/SCENARIO/N.run.gz (clean run N) or
fault-K.run.gz (the last run with operation K failing): the driver's result,
that is the exit status, the file operations, the console and every file
after the run.  --quick makes three fault runs of every scenario.

compare: "same", or the runs that differ (the first 60; --all: every one)
with what differs in each, then for the first few (--show) the console and
the first differing file as a diff (text in code page 866 shown as UTF-8,
other files as hexadecimal lines).  Exit status 1 on a difference.  --clean
compares the clean runs alone (a change in the number of file operations
moves every fault run after it to another operation), --ignore-operations
takes runs that differ only in that number for the same.

tally: how many runs showed each error report and warning on the console.
"""

import argparse
import difflib
import gzip
import json
import multiprocessing
import os
import re
import subprocess
import sys
import time

RUN_SECONDS = 60

# ---- states and results ----------------------------------------------------------


def key(name):
    return name.upper().replace("/", "\\")


def state_bytes(files, unopenable):
    out = [b"unopenable %s\n" % n.encode("latin-1") for n in unopenable]
    for k in sorted(files):
        name, t, data = files[k]
        out.append(b"file %08X %d %s\n" % (t, len(data), name.encode("latin-1")) + data + b"\n")
    return b"".join(out)


def parse_result(raw):
    """The driver's result: a dict with exit, operations, fault, console,
    unopenable and files (key: [name, time, bytes])."""
    r = {"unopenable": [], "files": {}}
    pos = 0

    def line():
        nonlocal pos
        end = raw.index(b"\n", pos)
        text, pos = raw[pos:end].decode("latin-1"), end + 1
        return text

    while pos < len(raw):
        word, _, rest = line().partition(" ")
        if word in ("exit", "operations"):
            r[word] = int(rest)
        elif word == "fault":
            at, reached = rest.split()
            r["fault"] = (int(at), reached == "1")
        elif word == "console":
            n = int(rest)
            r["console"], pos = raw[pos:pos + n], pos + n + 1
        elif word == "unopenable":
            r["unopenable"].append(rest)
        elif word == "file":
            t, size, name = rest.split(" ", 2)
            n = int(size)
            r["files"][key(name)] = [name, int(t, 16), raw[pos:pos + n]]
            pos += n + 1
        else:
            raise ValueError("not a result line: " + word)
    return r


def read_run(path):
    with gzip.open(path, "rb") as f:
        return f.read()


def write_run(path, raw):
    with open(path, "wb") as f:
        with gzip.GzipFile(fileobj=f, mode="wb", compresslevel=4, mtime=0) as z:
            z.write(raw)


# ---- playing -------------------------------------------------------------------------


def apply_edit(files, unopenable, e):
    """One edit between runs; one that finds nothing to act on does nothing."""
    op, name = e["op"], e["name"]
    k = key(name)
    data = e.get("data", "").encode("latin-1")
    t = e.get("time")
    f = files.get(k)
    if op == "write":
        files[k] = [f[0] if f else name, t, data]
    elif op == "append" and f:
        f[1:] = [t, f[2] + data]
    elif op == "touch" and f:
        f[1] = t
    elif op == "poke" and f and e["at"] < len(f[2]):
        b = bytearray(f[2])
        b[e["at"]] = e["byte"]
        f[1:] = [t, bytes(b)]
    elif op == "replace" and f:
        old, new = e["old"].encode("latin-1"), e["new"].encode("latin-1")
        if old in f[2]:
            f[1:] = [t, f[2].replace(old, new, -1 if e.get("all") else 1)]
    elif op == "delete":
        files.pop(k, None)
    elif op == "sweep":
        for gone in [x for x in files if x.startswith(k)]:
            del files[gone]
    elif op == "block" and name not in unopenable:
        unopenable.append(name)
    elif op == "unblock" and name in unopenable:
        unopenable.remove(name)


def drive(driver, clock, fail_at, state):
    """One run; the raw result, or a result line saying how the driver failed."""
    try:
        p = subprocess.run([driver, clock, str(fail_at)], input=state, capture_output=True, timeout=RUN_SECONDS)
    except subprocess.TimeoutExpired:
        return b"driver timed out after %d seconds\n" % RUN_SECONDS, False
    if p.returncode != 0:
        why = p.stderr.decode("latin-1", "replace").strip()
        return (b"driver ended with status %d: %s\n" % (p.returncode, why.encode("latin-1", "replace"))), False
    return p.stdout, True


def fault_points(policy, operations, quick):
    if operations == 0:
        return []
    if policy == "all" and not quick:
        return list(range(1, operations + 1))
    count = 3 if quick or policy == "few" else 8
    return sorted({max(1, min(operations, 1 + (operations - 1) * k // (count - 1))) for k in range(count)})


def play(job):
    driver, path, outdir, quick = job
    with open(path, encoding="utf-8") as f:
        sc = json.load(f)
    name = os.path.basename(path)[:-len(".json")]
    os.makedirs(os.path.join(outdir, name), exist_ok=True)
    files = {key(n): [n, t, d.encode("latin-1")] for n, t, d in sc["files"]}
    unopenable = list(sc["unopenable"])
    summary = {"runs": 0, "faults": 0, "failed": []}
    last = None
    for i, run in enumerate(sc["runs"], 1):
        for e in run["edits"]:
            apply_edit(files, unopenable, e)
        state = state_bytes(files, unopenable)
        raw, ok = drive(driver, run["clock"], 0, state)
        write_run(os.path.join(outdir, name, f"{i}.run.gz"), raw)
        summary["runs"] += 1
        if not ok:
            summary["failed"].append(f"{name}/{i}")
            return name, summary
        r = parse_result(raw)
        files, unopenable = r["files"], r["unopenable"]
        last = (run["clock"], state, r["operations"])
    clock, state, operations = last
    for k in fault_points(sc["faults"], operations, quick):
        raw, ok = drive(driver, clock, k, state)
        write_run(os.path.join(outdir, name, f"fault-{k}.run.gz"), raw)
        summary["faults"] += 1
        if not ok:
            summary["failed"].append(f"{name}/fault-{k}")
    return name, summary


def play_all(args):
    paths = sorted(os.path.join(args.scenarios, n) for n in os.listdir(args.scenarios) if n.endswith(".json"))
    os.makedirs(args.outdir, exist_ok=True)
    driver = os.path.abspath(args.driver)
    started = time.time()
    runs = faults = 0
    failed = []
    with multiprocessing.Pool(args.jobs) as pool:
        jobs = [(driver, p, args.outdir, args.quick) for p in paths]
        for done, (name, s) in enumerate(pool.imap_unordered(play, jobs), 1):
            runs, faults, failed = runs + s["runs"], faults + s["faults"], failed + s["failed"]
            if done % 25 == 0 or done == len(jobs):
                print(f"  {done}/{len(jobs)} scenarios, {runs} runs, {faults} fault runs, "
                      f"{time.time() - started:.0f} s", flush=True)
    print(f"recorded {len(paths)} scenarios: {runs} runs and {faults} runs with a failing file operation "
          f"in {time.time() - started:.0f} s into {args.outdir}")
    for f in failed:
        print(f"the driver failed: {f}")
    return 1 if failed else 0


# ---- comparing -----------------------------------------------------------------------


def run_names(d):
    out = []
    for scenario in sorted(os.listdir(d)):
        sub = os.path.join(d, scenario)
        if os.path.isdir(sub):
            out += [f"{scenario}/{n}" for n in os.listdir(sub) if n.endswith(".run.gz")]
    return sorted(out)


def is_text(data):
    return b"\0" not in data and all(c >= 32 or c in b"\r\n\t\x1a" for c in data)


def readable(data):
    if is_text(data):
        return data.decode("cp866").replace("\r", "").split("\n")
    lines = []
    for at in range(0, len(data), 16):
        chunk = data[at:at + 16]
        shown = "".join(bytes([c]).decode("cp866") if 32 <= c != 127 else "." for c in chunk)
        lines.append(f"{at:08x}  {chunk.hex(' '):<47}  {shown}")
    return lines


def show_diff(title, a, b, limit=40):
    print(f"    {title}:")
    diff = list(difflib.unified_diff(readable(a), readable(b), "before", "after", lineterm="", n=2))
    for line in diff[:limit]:
        print("      " + line)
    if len(diff) > limit:
        print(f"      ... {len(diff) - limit} more lines")


def differences(a, b):
    """What differs between two results, in words."""
    out = []
    for field in ("exit", "operations", "fault"):
        if a.get(field) != b.get(field):
            out.append(f"{field} {a.get(field)} / {b.get(field)}")
    if a.get("console") != b.get("console"):
        out.append("console")
    if a["unopenable"] != b["unopenable"]:
        out.append("unopenable names")
    names = sorted(set(a["files"]) | set(b["files"]))
    for k in names:
        fa, fb = a["files"].get(k), b["files"].get(k)
        if fa is None or fb is None:
            out.append(f"{(fa or fb)[0]} only {'after' if fa is None else 'before'}")
        elif fa != fb:
            what = [w for w, i in (("name", 0), ("time", 1), ("bytes", 2)) if fa[i] != fb[i]]
            out.append(f"{fa[0]} ({', '.join(what)})")
    return out


def compare(args):
    names_a, names_b = run_names(args.a), run_names(args.b)
    if args.clean:
        names_a = [n for n in names_a if "/fault-" not in n]
        names_b = [n for n in names_b if "/fault-" not in n]
    differing = []
    for n in sorted(set(names_a) ^ set(names_b)):
        differing.append((n, [f"recorded only in {args.a if n in names_a else args.b}"], None, None))
    for n in sorted(set(names_a) & set(names_b)):
        raw_a, raw_b = read_run(os.path.join(args.a, n)), read_run(os.path.join(args.b, n))
        if raw_a == raw_b:
            continue
        try:
            a, b = parse_result(raw_a), parse_result(raw_b)
            what = differences(a, b)
            if args.ignore_operations:
                what = [w for w in what if not w.startswith("operations ")]
                if not what:
                    continue
            differing.append((n, what, a, b))
        except ValueError:
            differing.append((n, ["the driver failed: " + (raw_a if raw_a[:6] == b"driver" else raw_b)
                                  .decode("latin-1").strip()], None, None))
    differing.sort(key=lambda d: d[0])
    total = len(set(names_a) | set(names_b))
    if not differing:
        print(f"same ({total} runs)")
        return 0
    print(f"{len(differing)} of {total} runs differ:")
    listed = differing if args.all else differing[:60]
    for n, what, _, _ in listed:
        print(f"  {n[:-len('.run.gz')]}: {'; '.join(what)}")
    if len(listed) < len(differing):
        print(f"  ... {len(differing) - len(listed)} more (--all lists them)")
    print()
    for n, what, a, b in differing[:args.show]:
        if a is None:
            continue
        print(f"{n[:-len('.run.gz')]}:")
        if a.get("console") != b.get("console"):
            show_diff("console", a.get("console", b""), b.get("console", b""))
        for k in sorted(set(a["files"]) | set(b["files"])):
            fa, fb = a["files"].get(k), b["files"].get(k)
            if fa != fb:
                if fa and fb and fa[2] == fb[2]:
                    print(f"    {fa[0]}: same bytes, time {fa[1]:08X} / {fb[1]:08X}")
                else:
                    show_diff((fa or fb)[0], fa[2] if fa else b"", fb[2] if fb else b"")
                break
    return 1


# ---- tallying ----------------------------------------------------------------------

# The reports by code, as the console shows them (the program's own table,
# which tools/reports/print_reports prints), and the notices of a rerun; the
# longest that begins a line names it.
def load_reports(printer):
    reports = {}
    for line in subprocess.run([printer], capture_output=True, text=True, check=True).stdout.splitlines():
        number, _severity, _argument, _retries, message = line.split("\t")
        reports[int(number)] = message
    notices = subprocess.run([printer, "--notices"], capture_output=True, text=True, check=True).stdout.splitlines()
    reports["retry"], reports["retry failed"] = notices
    return reports


def tally(args):
    reports = load_reports(args.reports)
    clean, faulty = {}, {}
    for n in run_names(args.dir):
        raw = read_run(os.path.join(args.dir, n))
        if not raw.startswith(b"exit"):
            continue
        counts = faulty if "/fault-" in n else clean
        seen = set()
        for line in parse_result(raw)["console"].decode("cp866").split("\r\n"):
            match = [c for c, m in reports.items() if line.startswith(m)]
            if match:
                seen.add(max(match, key=lambda c: len(reports[c])))
        for c in seen:
            counts[c] = counts.get(c, 0) + 1
    order = sorted(set(clean) | set(faulty), key=lambda c: (isinstance(c, str), str(c).zfill(3)))
    print("report         clean runs   fault runs")
    for c in order:
        print(f"{str(c):<14} {clean.get(c, 0):>10} {faulty.get(c, 0):>12}")
    return 0


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("play")
    p.add_argument("driver")
    p.add_argument("scenarios")
    p.add_argument("outdir")
    p.add_argument("--jobs", type=int, default=2)
    p.add_argument("--quick", action="store_true")
    c = sub.add_parser("compare")
    c.add_argument("a")
    c.add_argument("b")
    c.add_argument("--show", type=int, default=5, help="runs whose differences are shown")
    c.add_argument("--all", action="store_true", help="list every differing run")
    c.add_argument("--clean", action="store_true", help="the clean runs alone, no fault runs")
    c.add_argument("--ignore-operations", action="store_true",
                   help="a run that differs only in its number of file operations counts as the same")
    t = sub.add_parser("tally")
    t.add_argument("dir")
    t.add_argument("--reports", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "build",
                                                     "record", "tools", "reports", "print_reports"),
                   help="the program that prints the table of reports (tools/reports/print_reports)")
    args = parser.parse_args()
    return {"play": play_all, "compare": compare, "tally": tally}[args.command](args)


if __name__ == "__main__":
    sys.exit(main())
