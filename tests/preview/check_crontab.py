#!/usr/bin/env python3
"""The daily run as README.md's crontab line and the example systemd service
make it, in a clean environment (env -i, PATH and HOME alone), on the
sample node.

usage: check_crontab.py REPORT GRIMTOK STILL_CLOCK_LIBRARY SOURCE_DIR

The sample node is laid out as if its first run had been some days ago:
its bases dated by prepare.sh back from that day, and grimtok run then
under the still clock.  The daily command then runs now, with the programs
found on PATH as cron and systemd find them:

- three days after the first run (the grace period): it shows nothing;
- seven days after it (HOWMANY 7, the removal day): it shows the run as
  its log tells it, which is what grimtok-report previewed just before:
  the areas found dead, the letters, the flag and the areas removed.

Ends with "N passed, N failed".
"""

import datetime as dt
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_exactness import lay_out_sample  # noqa: E402

REPORT, GRIMTOK, LIBRARY, SOURCE = (os.path.abspath(a) for a in sys.argv[1:5])
README_NODE = "/home/fido/node"
results = {"passed": 0, "failed": 0}


def check(what, ok, detail=""):
    results["passed" if ok else "failed"] += 1
    if not ok:
        print(f"FAIL {what}" + (f": {detail}" if detail else ""))


def crontab_command():
    """The command of README.md's crontab line."""
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        lines = [m.group(1) for m in re.finditer(r"^ +30 4 \* \* \* (.+)$", f.read(), re.M)]
    check("README.md has one crontab line", len(lines) == 1, str(lines))
    return lines[0]


def service_commands(bin_dir):
    """The ExecStart= and ExecStartPost= commands of the example service, in
    order, its programs taken from bin_dir."""
    with open(os.path.join(SOURCE, "examples", "systemd", "grimtok@.service.in"), encoding="utf-8") as f:
        return [shlex.split(line.split("=", 1)[1].replace("@GRIMTOK_BINDIR@", bin_dir)) for line in f
                if line.startswith(("ExecStart=", "ExecStartPost="))]


def clean(bin_dir, home):
    return ["env", "-i", f"PATH={bin_dir}:/usr/bin:/bin", f"HOME={home}"]


def node_after_first_run(work, name, days_ago):
    """The sample node, its first run days_ago days back."""
    node = lay_out_sample(SOURCE, os.path.join(work, name))
    shift = days_ago * 24 * 60 * 60
    for directory, _, files in os.walk(os.path.join(node, "fido", "bases")):
        for f in files:
            path = os.path.join(directory, f)
            t = os.stat(path).st_mtime - shift
            os.utime(path, (t, t))
    moment = (dt.datetime.now() - dt.timedelta(days=days_ago)).strftime("%Y-%m-%d %H:%M:%S.00")
    env = {"PATH": os.environ["PATH"], "STILL_CLOCK": moment, "LD_PRELOAD": LIBRARY,
           "ASAN_OPTIONS": "verify_asan_link_order=0"}
    subprocess.run([GRIMTOK], cwd=node, env=env, capture_output=True, check=True)
    return node


def expected_word(preview):
    """The entries --last-run shows for the run that preview previewed."""
    lines = [f"  dead     {a}" for a in preview["dead"]]
    pairs = []
    for letter in preview["letters"]:
        if (letter["address"], letter["area"]) not in pairs:
            pairs.append((letter["address"], letter["area"]))
    lines += [f"  letters  {address} about {area}" for address, area in pairs]
    lines += ["  flag     created"] * preview["flag"]
    lines += [f"  removed  {r['area']}" for r in preview["removed"]]
    return lines


def main():
    work = tempfile.mkdtemp(prefix="grimtok-crontab-")
    bin_dir, home = os.path.join(work, "bin"), os.path.join(work, "home")
    os.makedirs(bin_dir)
    os.makedirs(home)
    os.symlink(GRIMTOK, os.path.join(bin_dir, "grimtok"))
    os.symlink(REPORT, os.path.join(bin_dir, "grimtok-report"))
    cron = crontab_command()
    services = service_commands(bin_dir)
    check("the example service runs grimtok, then grimtok-report --last-run",
          len(services) >= 2 and " ".join(services[-1]).endswith("grimtok-report --last-run"), str(services))
    try:
        for days, title in ((3, "a quiet day"), (7, "the removal day")):
            for how in ("crontab", "service"):
                node = node_after_first_run(work, f"{how}-{days}", days)
                preview = json.loads(subprocess.run([REPORT, "--run", "--json"], cwd=node, capture_output=True,
                                                    check=True, env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
                                     .stdout)
                if how == "crontab":
                    p = subprocess.run(clean(bin_dir, home) + ["sh", "-c", cron.replace(README_NODE, node)],
                                       cwd=home, capture_output=True)
                    out, err = p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")
                else:
                    out = err = ""
                    for command in services:
                        p = subprocess.run(clean(bin_dir, home) + command, cwd=node, capture_output=True)
                        out += p.stdout.decode("utf-8", "replace")
                        err += p.stderr.decode("utf-8", "replace")
                word = expected_word(preview)
                if days == 3:
                    check(f"{how}, {title}: the preview shows a quiet run", word == [], str(word))
                    check(f"{how}, {title}: nothing is shown", out == "" and err == "", repr(out + err))
                    continue
                lines = out.splitlines()
                check(f"{how}, {title}: the run's word and nothing else", err == "" and len(lines) > 1 and
                      re.fullmatch(r"The run of \d{4}-\d\d-\d\d \d\d:\d\d:\d\d, as grimtok.log tells it:", lines[0])
                      is not None, repr(out[:300] + err[:300]))
                check(f"{how}, {title}: what the preview said the run would do", lines[1:] == word,
                      f"{lines[1:]} / {word}")
                check(f"{how}, {title}: the removals are there", len(preview["removed"]) == 8 and
                      sum(line.startswith("  removed  ") for line in lines) == 8, out)
    finally:
        subprocess.run(["rm", "-rf", work])
    print(f"{results['passed']} passed, {results['failed']} failed")
    return 1 if results["failed"] else 0


if __name__ == "__main__":
    sys.exit(main())
