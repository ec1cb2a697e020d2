#!/usr/bin/env python3
"""grimtok-report's options, exit statuses and parts, on the sample node.

usage: check_options.py REPORT GRIMTOK SOURCE_DIR

- every option and every fault of one, with its exit status and message;
- --run, --areas and both: which parts are shown, in text and in JSON, and
  the keys of the JSON object;
- --cp866: the same report as its code page 866 bytes;
- the report in every form leaves the node untouched, byte for byte and
  time for time;
- the area table agrees with the run: on the first day the areas the run
  finds dead are the table's dead areas; a week later, on the removal day,
  they are its corpses due that day, and the run removes them.

Ends with "N passed, N failed".
"""

import datetime as dt
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_exactness import lay_out_sample, tree  # noqa: E402

REPORT, GRIMTOK, SOURCE = (os.path.abspath(a) for a in sys.argv[1:4])
RUN_KEYS = ["date", "console", "dead", "letters", "removed", "erased", "flag"]
STATE_KEYS = ["date", "areas", "corpses", "queue"]
ENV = dict(os.environ, TZ="UTC", ASAN_OPTIONS="detect_leaks=0")
results = {"passed": 0, "failed": 0}


def check(what, ok, detail=""):
    results["passed" if ok else "failed"] += 1
    if not ok:
        print(f"FAIL {what}" + (f": {detail}" if detail else ""))


def report(node, *args):
    p = subprocess.run([REPORT, *args], cwd=node, env=ENV, capture_output=True)
    return p.returncode, p.stdout, p.stderr.decode()


def day(days):
    return (dt.datetime.now(dt.timezone.utc) + dt.timedelta(days=days)).strftime("%Y-%m-%d")


def main():
    work = tempfile.mkdtemp(prefix="grimtok-report-")
    try:
        node, empty = lay_out_sample(SOURCE, os.path.join(work, "node")), os.path.join(work, "empty")
        os.makedirs(empty)

        # Options and their faults: (directory, arguments, status, what the
        # output or the message says).
        cases = [
            (node, ["--help"], 0, "usage: grimtok-report"),
            (node, ["-h"], 0, "--date YYYY-MM-DD"),
            (node, ["--bogus"], 2, "unknown option '--bogus'"),
            (node, ["--json", "x"], 2, "unknown option 'x'"),
            (node, ["--date"], 2, "--date needs a day"),
            (node, ["--date", "2026-02-30"], 2, "'2026-02-30' is not a day"),
            (node, ["--date", "2026-2-03"], 2, "is not a day"),
            (node, ["--date=20260203"], 2, "is not a day"),
            (node, ["--date", "1979-12-31"], 2, "from 1980-01-01 to 2107-12-31"),
            (node, ["--date", "2108-01-01"], 2, "from 1980-01-01 to 2107-12-31"),
            (node, ["--date", "2100-02-29"], 2, "is not a day"),
            (node, ["--date", "2028-02-29", "--run"], 0, "The run of 2028-02-29"),
            (node, ["--date=2027-01-05", "--areas"], 0, "Echo areas on 2027-01-05"),
            (empty, [], 1, "no grimtok.cfg in " + empty),
            (empty, ["--json"], 1, "run it in the directory of a node's grimtok.cfg"),
            (empty, ["--date", "x"], 2, "'x' is not a day"),
        ]
        for directory, args, status, says in cases:
            got, out, err = report(directory, *args)
            text = out.decode("utf-8", "replace") + err
            check(f"{' '.join(args) or '(none)'} in {os.path.basename(directory)}: status {status}",
                  got == status and says in text, f"status {got}, {text[:300]!r}")

        before = tree(node)
        # The parts each choice shows, in text and in JSON.
        parts = [([], True, True), (["--run"], True, False), (["--areas"], False, True),
                 (["--run", "--areas"], True, True)]
        for args, run, areas in parts:
            _, out, _ = report(node, *args)
            text = out.decode()
            check(f"{args}: the run's part", ("The run of " in text) == run)
            check(f"{args}: the areas' part", ("Echo areas on " in text and "Corpse list (grimtok.trp)" in text
                                               and "Letter queue (grimtok.let)" in text) == areas)
            _, out, _ = report(node, "--json", *args)
            keys = list(json.loads(out))
            expected = RUN_KEYS * run + STATE_KEYS[1:] * areas if run else STATE_KEYS
            check(f"{args} --json: keys", keys == expected, str(keys))

        # Each part alone is what it is beside the other.
        whole = json.loads(report(node, "--json")[1])
        alone = {**json.loads(report(node, "--json", "--run")[1]), **json.loads(report(node, "--json", "--areas")[1])}
        check("--run and --areas alone show what they show together", alone == whole and len(whole["areas"]) == 45)

        # --cp866: the same content as raw bytes.
        _, utf8, _ = report(node)
        _, raw, _ = report(node, "--cp866")
        check("--cp866 text is the text in code page 866", raw.decode("cp866") == utf8.decode() and raw != utf8)
        _, utf8, _ = report(node, "--json")
        _, raw, _ = report(node, "--json", "--cp866")
        check("--cp866 JSON holds the bytes, each a character", from_bytes(json.loads(raw)) == json.loads(utf8))

        check("the node is untouched by every report above", tree(node) == before)

        # The table and the run agree: today's dead areas...
        _, out, _ = report(node, "--json")
        today = json.loads(out)
        table_dead = sorted(a["name"] for a in today["areas"] if a["status"] == "dead")
        check("today: the table's dead areas are the run's", sorted(today["dead"]) == table_dead and
              len(table_dead) == 8, f"{table_dead} / {today['dead']}")
        never = sorted(a["name"] for a in today["areas"] if a["status"] == "never")
        check("today: FOREVER areas never die", never == ["N5020.SYSOP", "RU.FIDONET.TODAY", "ru.local"], str(never))
        modem = next(a for a in today["areas"] if a["name"] == "RU.MODEM")
        check("today: RU.MODEM lives five days more", modem["status"] == "alive" and modem["dies_on"] == day(5) and
              modem["age_days"] == 55 and modem["limit_days"] == 60 and modem["rule"] == "ALLDAY", str(modem))
        # ...which the run of today makes corpses due in seven days (HOWMANY 7)...
        subprocess.run([GRIMTOK], cwd=node, env=ENV,
                       capture_output=True, check=True)
        _, out, _ = report(node, "--json", "--date", day(7))
        week = json.loads(out)
        due = sorted(a["name"] for a in week["areas"] if a["status"] == "corpse" and a["dies_on"] == day(7))
        check("a week later: they are corpses due that day", due == table_dead, f"{due}")
        check("a week later: the corpse list holds them", sorted(c["area"] for c in week["corpses"]) == table_dead)
        check("a week later: the run removes them", sorted(r["area"] for r in week["removed"]) == table_dead and
              len(week["erased"]) == 4 * 8, f"{week['removed']} {len(week['erased'])}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{results['passed']} passed, {results['failed']} failed")
    return 1 if results["failed"] else 0


def from_bytes(value):
    """A JSON value of --cp866, its texts read as code page 866."""
    if isinstance(value, str):
        return value.encode("latin-1").decode("cp866")
    if isinstance(value, list):
        return [from_bytes(v) for v in value]
    if isinstance(value, dict):
        return {k: from_bytes(v) for k, v in value.items()}
    return value


if __name__ == "__main__":
    sys.exit(main())
