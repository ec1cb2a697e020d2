#!/usr/bin/env python3
"""grimtok-report's preview against grimtok's real run.

usage: check_exactness.py REPORT GRIMTOK STILL_CLOCK_LIBRARY SOURCE_DIR
           [--scenarios N] [--runs N] [--seeds S ...] [--jobs N]

Each node is laid out in a directory of its own: the sample node of
examples/node (prepare.sh gives its ages) run on its first day, on a day
of the grace period, on the day of the removal and later; small nodes in
which one of the program's own files is a named pipe, a file of 4 GiB or a
link (to a file outside the node, or to nothing), which the run refuses at
once and the preview must neither wait on nor read; and the nodes that
tools/record/gen_nodes.py generates (valid nodes of many shapes, nodes that
meet each error and warning, runs from a store, removals), each run two to
five times with the generator's edits between the runs.  Before every run:

1. the tree of the node is taken (bytes, modification, change and access
   times, modes, inodes of every entry);
2. grimtok-report --run --json --date DAY previews the run, its clock at
   the run's time of day on another day (the preview's clock is the day
   asked for);
3. the tree must be as it was, entry for entry;
4. grimtok runs on the node at the moment of the run;
5. what the run did, read from the tree before and after it and from its
   console, must be what the preview said: the console, the areas found
   dead (the log lines the run appended), the letters (address, recipient,
   subject, area, kind, file name, read from the letter files it made), the
   statements removed (the lines of each configuration file it replaced
   that the new text lacks), the base files it erased and the flag (the
   log's line).

Both programs run under a still clock (STILL_CLOCK_LIBRARY, loaded first):
time stands at the run's moment and moves on only by what the program
sleeps, as it does in the preview, so the two read the same times and the
letters the same dates and packet serials.

The output ends with "N passed, N failed" (runs compared); exit status 1
on a difference.
"""

import argparse
import datetime as dt
import json
import multiprocessing
import os
import random
import re
import shutil
import stat
import subprocess
import sys
import tempfile

BASE_EXTENSIONS = (".sqd", ".sqp", ".sql", ".sqi")
DEAD_LINE = "    Обнаружена мертвая эха ".encode("cp866")
FLAG_LINE = "    Создан флаг.".encode("cp866")
NOTICE_SUBJECT = b"Echoarea killed."
SAMPLE_DAYS = [0, 3, 7, 8, 30, 61]  # the first day, the grace period, the removal day, later
COMPARED = ("console", "dead", "letters", "removed", "erased", "flag")
# What the compared runs did, counted in each worker and summed.
TALLY = dict.fromkeys(COMPARED, 0)


# ---- the node on the disk ---------------------------------------------------------


def find_entry(directory, component):
    """An entry of directory named component, matched as the program matches
    names: exactly, or else without regard to ASCII case."""
    if os.path.lexists(os.path.join(directory, component)):
        return component
    try:
        for entry in os.listdir(directory):
            if entry.lower() == component.lower():
                return entry
    except OSError:
        pass
    return None


def host_path(node, name, make_dirs=False):
    """Where a program name lies in the node, resolved as the program
    resolves it; with make_dirs, missing directories are made."""
    parts = [p for p in name.replace("\\", "/").split("/") if p]
    path = node
    for i, part in enumerate(parts):
        found = find_entry(path, part)
        path = os.path.join(path, found or part)
        if i < len(parts) - 1 and found is None and make_dirs:
            os.makedirs(path, exist_ok=True)
    return path


def packed_to_epoch(t):
    try:
        moment = dt.datetime((t >> 25) + 1980, (t >> 21) & 15, (t >> 16) & 31, (t >> 11) & 31, (t >> 5) & 63,
                             (t & 31) * 2, tzinfo=dt.timezone.utc)
        return moment.timestamp()
    except ValueError:
        return 0  # no such moment: the earliest a file can show


def write_file(node, name, data, packed=None):
    path = host_path(node, name, make_dirs=True)
    with open(path, "wb") as f:
        f.write(data)
    if packed is not None:
        t = packed_to_epoch(packed)
        os.utime(path, (t, t))


class Layout:
    """A scenario's node on the disk.  A name made unopenable becomes a
    directory (a file's name) or a plain file (a directory's name); what it
    stood for waits aside until it is unblocked."""

    def __init__(self, node, aside):
        self.node, self.aside, self.blocked = node, aside, {}

    def block(self, name):
        if name in self.blocked:
            return
        path = host_path(self.node, name.rstrip("\\"), make_dirs=True)
        if os.path.realpath(path) == os.path.realpath(self.node):
            return  # the node itself (".\\") stays: the runs are made in it
        kept = None
        if os.path.lexists(path):
            kept = os.path.join(self.aside, str(len(os.listdir(self.aside))))
            shutil.move(path, kept)
        if name.endswith("\\"):
            open(path, "wb").close()
        else:
            os.makedirs(path)
        self.blocked[name] = (path, kept)

    def unblock(self, name):
        if name not in self.blocked:
            return
        path, kept = self.blocked.pop(name)
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        elif os.path.lexists(path):
            os.remove(path)
        if kept:
            shutil.move(kept, path)

    def edit(self, e):
        """One of the generator's edits; one that finds nothing to act on, or
        a file under a name made unopenable, is passed over."""
        try:
            self.apply(e)
        except OSError:
            pass

    def apply(self, e):
        op, name = e["op"], e["name"]
        data = e.get("data", "").encode("latin-1")
        t = e.get("time")
        path = host_path(self.node, name)
        exists = os.path.isfile(path)
        if op == "write":
            write_file(self.node, name, data, t)
        elif op == "append" and exists:
            with open(path, "ab") as f:
                f.write(data)
            os.utime(path, (packed_to_epoch(t),) * 2)
        elif op == "touch" and exists:
            os.utime(path, (packed_to_epoch(t),) * 2)
        elif op in ("poke", "replace") and exists:
            with open(path, "rb") as f:
                old = f.read()
            if op == "poke":
                if e["at"] >= len(old):
                    return
                new = old[:e["at"]] + bytes([e["byte"]]) + old[e["at"] + 1:]
            else:
                a, b = e["old"].encode("latin-1"), e["new"].encode("latin-1")
                if a not in old:
                    return
                new = old.replace(a, b, -1 if e.get("all") else 1)
            with open(path, "wb") as f:
                f.write(new)
            os.utime(path, (packed_to_epoch(t),) * 2)
        elif op == "delete" and exists:
            os.remove(path)
        elif op == "sweep" and os.path.isdir(path):
            for root, _, files in os.walk(path):
                for f in files:
                    os.remove(os.path.join(root, f))
        elif op == "block":
            self.block(name)
        elif op == "unblock":
            self.unblock(name)


# ---- a tree and what a run did to it -----------------------------------------------


def read_quietly(path):
    """A file's bytes, read without touching its access time."""
    fd = os.open(path, os.O_RDONLY | os.O_NOATIME)
    try:
        chunks = []
        while True:
            chunk = os.read(fd, 1 << 20)
            if not chunk:
                return b"".join(chunks)
            chunks.append(chunk)
    finally:
        os.close(fd)


def tree(node):
    """Every entry of the node: relative path -> (is a file, bytes, mode,
    inode, modification, change and access times in nanoseconds).  It is
    read without touching an access time, so that two readings of a node
    nobody changed are equal.  A file too large for the program (4 GiB or
    more) is no file to it: its size stands for its bytes."""
    entries = {}
    pending = [node]
    while pending:
        directory = pending.pop()
        fd = os.open(directory, os.O_RDONLY | os.O_DIRECTORY | os.O_NOATIME)
        try:
            names = [e.name for e in os.scandir(fd)]
        finally:
            os.close(fd)
        for n in names:
            path = os.path.join(directory, n)
            st = os.lstat(path)  # a link is not followed: its own times stay as they are
            is_file = stat.S_ISREG(st.st_mode)
            if stat.S_ISDIR(st.st_mode):
                pending.append(path)
            if is_file and st.st_size >= 1 << 32:
                is_file, data = False, st.st_size
            else:
                data = read_quietly(path) if is_file else None
            entries[os.path.relpath(path, node)] = (is_file, data, st.st_mode, st.st_ino, st.st_mtime_ns,
                                                    st.st_ctime_ns, st.st_atime_ns)
    return entries


def normalized(line):
    return b" ".join(re.split(rb"[\x00-\x20]+", line.strip(bytes(range(33)))))


def any_lines(text):
    text = text.split(b"\x1a", 1)[0]
    lines = re.split(rb"\r\n|\r|\n", text)
    if lines and lines[-1] == b"":
        lines.pop()
    return lines


def dropped_lines(before, after):
    """The lines of before that the rewrite left out of after."""
    old, new = any_lines(before), any_lines(after)
    j, dropped = 0, []
    for line in old:
        if j < len(new) and normalized(line) == normalized(new[j]):
            j += 1
        else:
            dropped.append(line.lstrip(b" \t"))
    return dropped


def statement_area(line):
    words = normalized(line).split(b" ")
    return words[1] if len(words) > 1 and words[0].upper() == b"ECHOAREA" else b""


def crlf_lines(text):
    lines = text.split(b"\r\n")
    if lines[-1] == b"":
        lines.pop()
    return lines


def letter(data, packet):
    """address, to, subject, area, kind of a stored message or a packet."""
    if packet:
        to, _, subject, body = data[92:].split(b"\0", 3)
    else:
        to, subject, body = data[36:72].split(b"\0")[0], data[72:144].split(b"\0")[0], data[190:]
    body = body.split(b"\0")[0]
    dest = point = line = b""
    for l in body.split(b"\r"):
        if l.startswith(b"\x01INTL "):
            dest = l[6:].split(b" ")[0]
        elif l.startswith(b"\x01TOPT "):
            point = l[6:]
        elif l and not l.startswith(b"\x01"):
            line = l
            break
    area = line.split(b" ")[0]
    kind = b"notice"
    if subject != NOTICE_SUBJECT:
        kind = b"subscribe" if area.startswith(b"+") else b"request"
        if area[:1] in (b"-", b"+"):
            area = area[1:]
    return [dest + (b"." + point if point else b""), to, subject, area, kind]


# The program's own files of fixed-size records.
RECORD_FILES = {"kollday.cre", "days.cre", "kill.cre", "ever.cre", "include.cre", "grimtok.trp", "grimtok.let"}


def what_the_run_did(before, after, console):
    changed = {p: e for p, e in after.items() if e[0] and (p not in before or before[p][1:5] != e[1:5])}
    dead, flag = [], False
    for p, e in sorted(changed.items()):
        old = before[p][1] if p in before and before[p][0] else b""
        new = e[1]
        # the text a log gained: what follows what it held (less a closing end-of-file mark)
        kept = old.split(b"\x1a")[0] if b"\x1a" in old[-128:] else old
        if not new.startswith(kept):
            continue
        for line in crlf_lines(new[len(kept):]):
            if DEAD_LINE in line:
                dead.append(line.split(DEAD_LINE, 1)[1])
            elif FLAG_LINE in line:
                flag = True
    letters = sorted([*letter(e[1], p.lower().endswith(".pkt")), p.encode()] for p, e in changed.items()
                     if p.lower().endswith((".msg", ".pkt")))
    # A replaced file has a new inode, or, when the system gave it the
    # inode of the file it replaced (freed by an earlier replacement of the
    # same file in the run), a new modification time; the program's record
    # files are written in place.
    removed = sorted([statement_area(line), p.encode(), line]
                     for p, e in changed.items() if p in before and before[p][0] and before[p][3:5] != e[3:5]
                     and os.path.basename(p).lower() not in RECORD_FILES
                     for line in dropped_lines(before[p][1], e[1]))
    erased = sorted(p.encode() for p, e in before.items()
                    if e[0] and p not in after and p.lower().endswith(BASE_EXTENSIONS))
    return {"console": crlf_lines(console), "dead": dead, "letters": letters, "removed": removed, "erased": erased,
            "flag": flag}


def as_bytes(value):
    """A value of the preview's JSON with its texts as code page 866 bytes."""
    if isinstance(value, str):
        return value.encode("cp866")
    if isinstance(value, list):
        return [as_bytes(v) for v in value]
    return value


def what_the_preview_said(j):
    return {"console": as_bytes(j["console"]), "dead": as_bytes(j["dead"]),
            "letters": sorted(as_bytes([l["address"], l["to"], l["subject"], l["area"], l["kind"], l["file"]])
                              for l in j["letters"]),
            "removed": sorted(as_bytes([r["area"], r["file"], r["statement"]]) for r in j["removed"]),
            "erased": sorted(as_bytes(j["erased"])), "flag": j["flag"]}


# ---- running ---------------------------------------------------------------------------


TIME_LIMIT = 120  # seconds for one run of either program


def run(program, args, node, moment, library):
    env = dict(os.environ, TZ="UTC", STILL_CLOCK=moment, LD_PRELOAD=library,
               ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=0")
    p = subprocess.run([program, *args], cwd=node, env=env, capture_output=True, timeout=TIME_LIMIT)
    return p.returncode, p.stdout, p.stderr


def compare_run(report, grimtok, library, node, clock):
    """One run: the preview, the untouched tree, the run, the comparison.
    Gives the differences in words."""
    day = f"{clock[0:4]}-{clock[4:6]}-{clock[6:8]}"
    moment = f"{day} {clock[8:10]}:{clock[10:12]}:{clock[12:14]}.{clock[14:16] or '00'}"
    elsewhere = f"2001-02-03 {clock[8:10]}:{clock[10:12]}:{clock[12:14]}.{clock[14:16] or '00'}"
    before = tree(node)
    try:
        status, out, err = run(report, ["--run", "--json", "--date", day], node, elsewhere, library)
    except subprocess.TimeoutExpired:
        return [f"grimtok-report did not end within {TIME_LIMIT} seconds"]
    problems = []
    if status == 1 and find_entry(node, "grimtok.cfg") is None:
        # No node here: the report says so, the run shows error 2.
        status, console, _ = run(grimtok, [], node, moment, library)
        missing = "Не найден файл grimtok.cfg".encode("cp866")
        return [] if any(l.startswith(missing) for l in crlf_lines(console)) else [f"the run showed {console!r}"]
    if status != 0:
        return [f"grimtok-report ended with status {status}: {err.decode(errors='replace').strip()}"]
    untouched = tree(node)
    if untouched != before:
        touched = sorted(p for p in set(before) | set(untouched) if before.get(p) != untouched.get(p))
        problems.append(f"the preview touched {touched[:5]}")
    said = what_the_preview_said(json.loads(out))
    status, console, err = run(grimtok, [], node, moment, library)
    if status != 0:
        problems.append(f"grimtok ended with status {status}: {err.decode(errors='replace').strip()[:300]}")
    did = what_the_run_did(before, tree(node), console)
    for k in COMPARED:
        TALLY[k] += len(did[k]) if isinstance(did[k], list) else int(did[k])
    for k in COMPARED:
        if said[k] != did[k]:
            problems.append(f"{k}: the preview said {shown(said[k])}, the run did {shown(did[k])}")
    return problems


def shown(v):
    text = repr(as_text(v))
    return text if len(text) < 600 else text[:600] + "..."


def as_text(v):
    if isinstance(v, bytes):
        return v.decode("cp866")
    if isinstance(v, list):
        return [as_text(x) for x in v]
    return v


# ---- the nodes ----------------------------------------------------------------------------


def sample_node(job, work):
    report, grimtok, library, source, _ = job
    node = lay_out_sample(source, os.path.join(work, "node"))
    today = dt.datetime.now(dt.timezone.utc)
    results = []
    for i, days in enumerate(SAMPLE_DAYS):
        t = today + dt.timedelta(days=days)
        clock = t.strftime("%Y%m%d") + f"{10 + i:02d}1520{i * 13 % 100:02d}"
        results.append((f"sample node, day {days}", compare_run(report, grimtok, library, node, clock)))
    return results


def lay_out_sample(source, node):
    """examples/node in node, its bases dated by prepare.sh back from the real
    today."""
    shutil.copytree(os.path.join(source, "examples", "node"), node)
    subprocess.run(["bash", "prepare.sh"], cwd=node, check=True, env=dict(os.environ, TZ="UTC"))
    os.remove(os.path.join(node, "prepare.sh"))
    return node


def generated_node(job, work):
    report, grimtok, library, source, (name, sc, max_runs) = job
    node, aside = os.path.join(work, "node"), os.path.join(work, "aside")
    os.makedirs(node)
    os.makedirs(aside)
    layout = Layout(node, aside)
    for n, t, data in sc.files.values():
        layout.edit({"op": "write", "name": n, "time": t, "data": data.decode("latin-1")})
    for n in sc.unopenable:
        layout.block(n)
    results = []
    for i, r in enumerate(sc.runs[:max_runs], 1):
        for e in r["edits"]:
            layout.edit(e)
        clock = r["clock"] + f"{(i * 37 + len(name)) % 100:02d}"
        results.append((f"{name} run {i}", compare_run(report, grimtok, library, node, clock)))
    return results


# The program's own files as they must not be: a named pipe, a file of
# 4 GiB, a link to a file outside the node, a link to nothing.  The run
# refuses each without waiting or reading; the preview must too, and say
# what the run says.  The node's run finds an area dead, lists it and
# writes its letters; its second run, a week later, removes it.
ODD_OWN_FILES = {"grimtok.trp": ("pipe", "huge", "link", "dangling"), "grimtok.let": ("pipe", "huge", "link"),
                 "days.cre": ("pipe", "link"), "grimtok.lck": ("link", "dangling")}
ODD_KINDS = {"pipe": "a named pipe", "huge": "a file of 4 GiB", "link": "a link to a file outside the node",
             "dangling": "a link to nothing"}


def odd_own_file_nodes(job, work):
    report, grimtok, library, _, _ = job
    today = dt.datetime.now(dt.timezone.utc)
    results = []
    for name, kinds in ODD_OWN_FILES.items():
        for kind in kinds:
            node, outside = os.path.join(work, f"{name}-{kind}"), os.path.join(work, f"{name}-{kind}-outside")
            os.makedirs(os.path.join(node, "fido", "bases"))
            os.makedirs(os.path.join(node, "net"))
            os.makedirs(outside)
            write_file(node, "grimtok.cfg", b"PATH fido\r\nWHEREPUT net\r\nHOWMANY 7\r\nSETFLAG flag.sem\r\n")
            write_file(node, "fido/ventrix.cfg", b"ADDRESS 2:5020/1234\r\nLINK 2:5020/1 #pw\r\n"
                       b"ECHOAREA DEAD fido\\bases\\dead 2:5020/1\r\nECHOAREA LIVE fido\\bases\\live\r\n")
            for base, age in (("dead", 400), ("live", 1)):
                for ext in BASE_EXTENSIONS:
                    path = os.path.join(node, "fido", "bases", base + ext)
                    write_file(node, os.path.relpath(path, node), b"base")
                    t = (today - dt.timedelta(days=age)).timestamp()
                    os.utime(path, (t, t))
            planted = os.path.join(node, name)
            if kind == "pipe":
                os.mkfifo(planted)
            elif kind == "huge":
                with open(planted, "wb") as f:
                    f.truncate(1 << 32)  # sparse: no room taken
            else:
                target = os.path.join(outside, "target")
                if kind == "link":
                    with open(target, "wb") as f:
                        f.write(b"the operator's bytes\r\n")
                os.symlink(target, planted)
            held = tree(outside)
            for i, days in enumerate((0, 7)):
                clock = (today + dt.timedelta(days=days)).strftime("%Y%m%d") + f"{11 + i:02d}3040{i * 17:02d}"
                problems = compare_run(report, grimtok, library, node, clock)
                if tree(outside) != held:
                    problems.append(f"the file behind {name} changed")
                results.append((f"{name} as {ODD_KINDS[kind]}, run {i + 1}", problems))
    return results


def usable(sc):
    """Nodes whose files all lie inside them, and not the one with 32,000 letters."""
    return sc.kind != "error34" and not any(n.startswith(("\\", "/")) for n, _, _ in sc.files.values())


def dispatch(job):
    """One node's runs in a scratch directory: their results and what they did."""
    for k in COMPARED:
        TALLY[k] = 0
    work = tempfile.mkdtemp(prefix="grimtok-preview-")
    try:
        kind = job[4]
        results = (sample_node if kind is None else odd_own_file_nodes if kind == "odd" else generated_node)(job, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return results, dict(TALLY)


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("report")
    parser.add_argument("grimtok")
    parser.add_argument("library")
    parser.add_argument("source")
    parser.add_argument("--scenarios", type=int, default=300, help="generated nodes (0: none)")
    parser.add_argument("--runs", type=int, default=5, help="runs of each generated node")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--seeds", type=int, nargs="+", default=[1], help="the generator's seeds, 300 nodes each")
    parser.add_argument("--seed", type=int, default=7, help="the order in which the nodes are taken")
    args = parser.parse_args()
    sys.path.insert(0, os.path.join(args.source, "tools", "record"))
    import gen_nodes

    # Every kind of node, as the generator plans them, in a shuffled order
    # from which the first are taken.
    made = [(f"{seed}/{n}", sc) for seed in args.seeds for n, sc in gen_nodes.scenarios(seed, 300)
            if usable(sc) and not sc.kind.startswith("sample")]
    random.Random(args.seed).shuffle(made)
    made = made[:args.scenarios]
    common = (os.path.abspath(args.report), os.path.abspath(args.grimtok), os.path.abspath(args.library),
              os.path.abspath(args.source))
    jobs = [common + (None,), common + ("odd",)] + [common + ((n, sc, args.runs),) for n, sc in made]
    passed = failed = 0
    total = dict.fromkeys(COMPARED, 0)
    with multiprocessing.Pool(args.jobs) as pool:
        for results, counted in pool.imap_unordered(dispatch, jobs):
            for k in COMPARED:
                total[k] += counted[k]
            for label, problems in results:
                if problems:
                    failed += 1
                    print(f"DIFFERENT {label}:")
                    for p in problems:
                        print(f"    {p}")
                else:
                    passed += 1
    odd = sum(len(kinds) for kinds in ODD_OWN_FILES.values())
    print(f"the sample node on {len(SAMPLE_DAYS)} days, {odd} nodes with odd own files and {len(made)} generated nodes: "
          f"{passed + failed} runs previewed and compared")
    print(f"the runs showed {total['console']} console lines, found {total['dead']} dead areas, wrote "
          f"{total['letters']} letters, removed {total['removed']} statements, erased {total['erased']} base "
          f"files and raised {total['flag']} flags")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
