#!/usr/bin/env python3
"""grimtok-report's options, exit statuses and parts, on the sample node.

usage: check_options.py REPORT GRIMTOK SOURCE_DIR

- every option and every fault of one, with its exit status and message;
- --run, --areas and both: which parts are shown, in text and in JSON, and
  the keys of the JSON object;
- the JSON object: every key that grimtok-report(1) documents, of its type,
  on a node that shows each kind of value (messages, an area without a
  base, a configuration file in UTF-8, corpses, removals), every file name
  relative to the node with forward slashes, naming the node's files;
- --node DIR: the report of DIR from another directory;
- --check: the status line and its exit status, OK, WARNING (a warning of
  the run, a configuration file in UTF-8), CRITICAL (an error of the run,
  or of the last run of the log), UNKNOWN;
- --last-run before the first run;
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
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_exactness import lay_out_sample, tree  # noqa: E402

REPORT, GRIMTOK, SOURCE = (os.path.abspath(a) for a in sys.argv[1:4])
HEAD_KEYS = ["schema", "node", "date"]
RUN_KEYS = ["console", "messages", "dead", "letters", "removed", "erased", "flag"]
STATE_KEYS = ["areas", "corpses", "queue"]
TAIL_KEYS = ["warnings"]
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
        missing = os.path.join(work, "missing")
        version = re.search(r"Grimtok/LINUX v\.([0-9.]+)",
                            open(os.path.join(SOURCE, "src", "platform", "platform_word.h")).read()).group(1)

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
            (node, ["--version"], 0, f"grimtok-report {version} (JSON schema 1)\n"),
            (node, ["--node"], 2, "--node needs a directory"),
            (node, ["--node="], 2, "--node needs a directory"),
            (empty, ["--node", missing], 1, "cannot enter " + missing),
            (empty, ["--node", empty, "--run"], 1, "no grimtok.cfg in " + empty),
            (empty, ["--node", node, "--run"], 0, "The run of "),
            (empty, [f"--node={node}", "--areas"], 0, "Echo areas on "),
            (node, ["--last-run", "--json"], 2, "--last-run tells the log's last run"),
            (node, ["--last-run", "--run"], 2, "--last-run tells the log's last run"),
            (node, ["--last-run", "--date", "2027-01-05"], 2, "--last-run tells the log's last run"),
            (node, ["--last-run", "--check"], 3, "GRIMTOK UNKNOWN - --last-run tells the log's last run"),
            (node, ["--check", "--json"], 3, "GRIMTOK UNKNOWN - --check shows one status line"),
            (node, ["--cp866", "--check"], 3, "GRIMTOK UNKNOWN - --check shows one status line"),
            (node, ["--bogus", "--check"], 3, "GRIMTOK UNKNOWN - unknown option '--bogus'"),
            (node, ["--check", "--date", "2026-02-30"], 3, "GRIMTOK UNKNOWN - '2026-02-30' is not a day"),
            (node, ["--last-run"], 0, "No run of grimtok has written to grimtok.log: it is not there\n"),
            (empty, ["--last-run"], 1, "no grimtok.cfg in " + empty),
            (node, ["--check"], 0, "GRIMTOK OK - today's run would show no message: 8 areas found dead, 26 letters"),
            (empty, ["--node", node, "--check", "--date", day(7)], 0, f"GRIMTOK OK - the run of {day(7)} would"),
            (empty, ["--check"], 3, "GRIMTOK UNKNOWN - no grimtok.cfg in " + empty),
            (empty, ["--check", "--node", missing], 3, "GRIMTOK UNKNOWN - cannot enter " + missing),
        ]
        for directory, args, status, says in cases:
            got, out, err = report(directory, *args)
            text = out.decode("utf-8", "replace") + err
            check(f"{' '.join(args) or '(none)'} in {os.path.basename(directory)}: status {status}",
                  got == status and says in text, f"status {got}, {text[:300]!r}")
            if "--check" in args:
                check(f"{' '.join(args)}: one status line", out.count(b"\n") == 1 and not err, f"{out!r} {err!r}")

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
            expected = HEAD_KEYS + RUN_KEYS * run + STATE_KEYS * areas + TAIL_KEYS
            check(f"{args} --json: keys", keys == expected, str(keys))

        # Each part alone is what it is beside the other.
        whole = json.loads(report(node, "--json")[1])
        alone = {**json.loads(report(node, "--json", "--run")[1]), **json.loads(report(node, "--json", "--areas")[1])}
        check("--run and --areas alone show what they show together", alone == whole and len(whole["areas"]) == 45)
        # --node: the same report from anywhere.
        elsewhere = json.loads(report(empty, "--json", "--node", node)[1])
        check("--node DIR reports on DIR", elsewhere == whole and whole["node"] == os.path.realpath(node),
              whole["node"])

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
        check_json_keys(node, week, day(7))

        check_kinds_of_node(os.path.join(work, "kinds"))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{results['passed']} passed, {results['failed']} failed")
    return 1 if results["failed"] else 0


# The JSON object's keys as grimtok-report(1) documents them, with the
# type of each value: a Python type, a tuple of the texts it may be, "day"
# (YYYY-MM-DD), "file" (a file name relative to the node, forward slashes),
# "?" after one for a value that may be null, a list of one for an array.
SCHEMA = {
    "schema": int, "node": str, "date": "day",
    "console": [str],
    "messages": [{"number": int, "severity": ("warning", "error"), "text": str}],
    "dead": [str],
    "letters": [{"address": str, "to": str, "subject": str, "area": str, "kind": ("request", "notice"),
                 "file": "file"}],
    "removed": [{"area": str, "file": "file", "statement": str}],
    "erased": ["file"],
    "flag": bool,
    "areas": [{"name": str, "file": "file", "base": "file", "last_write": "day?", "age_days": "int?",
               "limit_days": "int?", "rule": ("ALLDAY", "DAY", "FOREVER", "KILLNOW"),
               "status": ("alive", "dead", "corpse", "never", "no_base"), "dies_on": "day?", "days_left": "int?"}],
    "corpses": [{"area": str, "base": "file", "file": "file", "remove_on": "day", "days_left": int}],
    "queue": [{"area": str, "addresses": [str]}],
    "warnings": [{"file": "file", "text": str}],
}


def faults(value, spec, where):
    """What of value does not match spec."""
    if isinstance(spec, dict):
        if not isinstance(value, dict) or list(value) != list(spec):
            return [f"{where}: keys {list(value) if isinstance(value, dict) else value!r}, not {list(spec)}"]
        return [f for key in spec for f in faults(value[key], spec[key], f"{where}.{key}")]
    if isinstance(spec, list):
        if not isinstance(value, list):
            return [f"{where}: {value!r} is no array"]
        return [f for i, v in enumerate(value) for f in faults(v, spec[0], f"{where}[{i}]")]
    if isinstance(spec, tuple):
        return [] if value in spec else [f"{where}: {value!r} is none of {spec}"]
    if isinstance(spec, str) and spec.endswith("?"):
        return [] if value is None else faults(value, spec[:-1], where)
    if spec == "int" or spec is int:
        return [] if isinstance(value, int) and not isinstance(value, bool) else [f"{where}: {value!r} is no number"]
    if spec == "day":
        return [] if isinstance(value, str) and re.fullmatch(r"\d{4}-\d{2}-\d{2}", value) else [f"{where}: {value!r}"]
    if spec == "file":
        ok = isinstance(value, str) and "\\" not in value and not value.startswith(("/", "./")) and "//" not in value
        return [] if ok else [f"{where}: {value!r} is no file name relative to the node"]
    return [] if isinstance(value, spec) else [f"{where}: {value!r} is no {spec.__name__}"]


def check_json_keys(node, obj, date):
    """Every documented key of its type; the file names name the node's files;
    the days agree with each other."""
    problems = faults(obj, SCHEMA, "")
    check(f"JSON of {date}: every key of its type, file names relative to the node", not problems,
          "; ".join(problems[:5]))
    if problems:
        return
    missing = [a["file"] for a in obj["areas"] if not os.path.isfile(os.path.join(node, a["file"]))]
    missing += [a["base"] for a in obj["areas"]
                if a["status"] != "no_base" and not os.path.isfile(os.path.join(node, a["base"] + ".sqp"))]
    missing += [e for e in obj["erased"] if not os.path.isfile(os.path.join(node, e))]
    missing += [c["file"] for c in obj["corpses"] if c["file"] and not os.path.isfile(os.path.join(node, c["file"]))]
    missing += [w["file"] for w in obj["warnings"] if not os.path.isfile(os.path.join(node, w["file"]))]
    check(f"JSON of {date}: its file names name the node's files", not missing, str(missing[:5]))
    start = dt.date.fromisoformat(obj["date"])
    odd = [a["name"] for a in obj["areas"]
           if (a["last_write"] is None) != (a["status"] == "no_base")
           or (a["dies_on"] is None) != (a["status"] in ("never", "no_base"))
           or (a["dies_on"] is not None and (dt.date.fromisoformat(a["dies_on"]) - start).days != a["days_left"])
           or (a["status"] == "dead") != (a["days_left"] is not None and a["days_left"] <= 0 and a["status"] != "corpse")]
    odd += [c["area"] for c in obj["corpses"] if (dt.date.fromisoformat(c["remove_on"]) - start).days != c["days_left"]]
    check(f"JSON of {date}: days_left counts to the day given, nulls where there is none", not odd, str(odd[:5]))


def check_kinds_of_node(node):
    """The sample node with an area whose subscriber list is faulty (a warning),
    one without a base and an include file in UTF-8; then without an include
    (an error), and with the error in the last run of its log."""
    lay_out_sample(SOURCE, node)
    with open(os.path.join(node, "fido", "ventrix.cfg"), "ab") as f:
        f.write(b"ECHOAREA RU.BADSUB fido\\bases\\badsub 2:5020/1 q\r\n"
                b"ECHOAREA RU.NOBASE fido\\bases\\nobase 2:5020/1\r\n")
    old = (dt.datetime.now() - dt.timedelta(days=200)).timestamp()
    for ext in ("sqd", "sqp", "sql", "sqi"):
        path = os.path.join(node, "fido", "bases", f"badsub.{ext}")
        open(path, "wb").close()
        os.utime(path, (old, old))
    region = os.path.join(node, "fido", "region.cfg")
    with open(region, "rb") as f:
        cp866 = f.read()
    with open(region, "wb") as f:
        f.write(cp866.decode("cp866").encode("utf-8"))

    status, out, err = report(node, "--json")
    obj = json.loads(out)
    check_json_keys(node, obj, "a node of every kind")
    check("a warning of the run is a message", [(m["number"], m["severity"]) for m in obj["messages"]] == [(8, "warning")]
          and obj["messages"][0]["text"] == "Ошибка анализа описания подписчиков эхи RU.BADSUB", str(obj["messages"]))
    check("an area without a base has a status of its own",
          [a["status"] for a in obj["areas"] if a["name"] == "RU.NOBASE"] == ["no_base"])
    check("a configuration file in UTF-8 is warned of, in JSON and text",
          [w["file"] for w in obj["warnings"]] == ["fido/region.cfg"] and not err and
          "warning: fido/region.cfg looks like UTF-8" in report(node)[2], str(obj["warnings"]))
    status, out, _ = report(node, "--check")
    check("--check: a warning of the run", status == 1 and out.decode().startswith(
        "GRIMTOK WARNING - today's run would warn: 8: Ошибка анализа описания подписчиков эхи RU.BADSUB | "), out)
    with open(os.path.join(node, "fido", "ventrix.cfg"), "rb") as f:
        ventrix = f.read()
    with open(os.path.join(node, "fido", "ventrix.cfg"), "wb") as f:
        f.write(ventrix.replace(b" q\r\n", b"\r\n"))
    status, out, _ = report(node, "--check")
    check("--check: a configuration file in UTF-8", status == 1 and out.decode().startswith(
        "GRIMTOK WARNING - fido/region.cfg looks like UTF-8"), out)
    with open(region, "wb") as f:
        f.write(cp866)

    uplink = os.path.join(node, "fido", "uplink.cfg")
    os.rename(uplink, uplink + ".away")
    status, out, _ = report(node, "--check")
    check("--check: an error of the run", status == 2 and out.decode().startswith(
        "GRIMTOK CRITICAL - today's run would end on error 5: Ошибка в ventrix.cfg при подключении файла "
        "fido\\uplink.cfg | "), out)
    obj = json.loads(report(node, "--json", "--run")[1])
    check("an error of the run is a message", [(m["number"], m["severity"]) for m in obj["messages"]] == [(5, "error")])
    subprocess.run([GRIMTOK], cwd=node, env=ENV, capture_output=True, check=True)
    os.rename(uplink + ".away", uplink)
    status, out, _ = report(node, "--check")
    check("--check: the error of the last run", status == 2 and re.match(
        r"GRIMTOK CRITICAL - the last run \(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\) ended on error 5: "
        r"Ошибка в ventrix.cfg при подключении файла fido\\uplink.cfg \| ", out.decode()), out)
    _, out, _ = report(node, "--last-run")
    check("--last-run: the error of the last run", out.decode().endswith(
        "  error    5: Ошибка в ventrix.cfg при подключении файла fido\\uplink.cfg\n"), out)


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
