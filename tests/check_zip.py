#!/usr/bin/env python3
"""The ZIP of the Windows or the OS/2 program, as a sysop gets it.

  check_zip.py contents ZIP windows|os2 SOURCE_DIR [--form CHECKER...]
      Unpacks the ZIP with unzip and checks what it holds: the folder
      grimtok with the program, the scripts, the readmes (English in ASCII,
      Russian in code page 866, both with CR LF), the sample node byte for
      byte as examples/node has it, its letter folder, and its message
      bases with the ages prepare.sh gives them, counted back from the time
      the ZIP gives the node's other files; every name fits in 8.3.  The
      CHECKER command, given the unpacked program, checks its form.

  check_zip.py run ZIP windows SOURCE_DIR WINE
  check_zip.py run ZIP os2 SOURCE_DIR
      Unpacks the ZIP into a folder named "Program Files (x86)" and runs
      its program on its sample node: the Windows program through
      grimtok.bat under wine (the 64-bit wine's cmd starts the 32-bit
      program in the i386 wine), the OS/2 program under the OS/2 loader
      that GRIMTOK_OS2_LOADER names, in the node's folder as grimtok.cmd
      runs it (the loader runs no REXX).  The run finds the sample's dead
      areas and writes their letters, with the system's word in its banner
      and tear line, and makes nothing outside the node.  Ends with status
      77 (skipped) when the program cannot be started here, saying why.
"""
import datetime
import os
import re
import subprocess
import sys
import tempfile
import zipfile

SKIPPED = 77
SYSTEMS = {
    "windows": {"program": "grimtokw.exe", "scripts": ["grimtok.bat", "schedule.bat"], "word": "WINDOWS"},
    "os2": {"program": "grimtoko.exe", "scripts": ["grimtok.cmd", "crontab.txt"], "word": "OS2"},
}
READMES = ["readme.txt", "readme.rus"]
# What a first run on the sample node finds: the areas in the order of the
# files, two letters for each active subscriber of each.
DEAD_AREAS = ["SU.ASTROLOGY", "LOCAL.TEST", "ru.fidonet.history", "RU.SPAM.TEST",
              "RU.PAGER", "N5020.JOB", "R50.INFO", "R50.OLD.BBS"]
LETTERS = 26


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def unpack(archive, into):
    # unzip, as a sysop would, keeps the entries' times.
    subprocess.run(["unzip", "-q", archive, "-d", into], check=True)
    top = os.path.join(into, "grimtok")
    if not os.path.isdir(top):
        fail("the ZIP has no folder grimtok at its top")
    return top


def bases_of(source_dir):
    """The message bases prepare.sh makes: (name, days since last written)."""
    with open(os.path.join(source_dir, "examples", "node", "prepare.sh")) as f:
        bases = [(m.group(1), int(m.group(2))) for m in re.finditer(r"^base (\S+) (\d+)", f.read(), re.M)]
    if not bases:
        fail("prepare.sh names no base")
    return bases


def files_under(top):
    found = set()
    for dirpath, dirnames, filenames in os.walk(top):
        rel = os.path.relpath(dirpath, top)
        for name in dirnames + filenames:
            found.add(os.path.normpath(os.path.join(rel, name)))
    return found


def check_text(path, cp866):
    """A text of the ZIP: CR LF line ends; ASCII, or code page 866 that is
    not UTF-8.  Gives it as text."""
    with open(path, "rb") as f:
        data = f.read()
    name = os.path.basename(path)
    if not data.endswith(b"\r\n") or data.count(b"\n") != data.count(b"\r\n") or data.count(b"\r") != data.count(b"\n"):
        fail(name + " does not end its lines with CR LF alone")
    if cp866:
        try:
            data.decode("utf-8")
            fail(name + " is UTF-8, not code page 866")
        except UnicodeDecodeError:
            pass
        text = data.decode("cp866")
        if not re.search("[а-яА-Я]", text):
            fail(name + " holds no Russian text")
        return text
    try:
        return data.decode("ascii")
    except UnicodeDecodeError:
        fail(name + " is not ASCII")


def check_contents(archive, system, source_dir, form):
    s = SYSTEMS[system]
    other = SYSTEMS["os2" if system == "windows" else "windows"]
    node_source = os.path.join(source_dir, "examples", "node")
    with zipfile.ZipFile(archive) as z:
        names = [i.filename.rstrip("/") for i in z.infolist()]
    for name in names:
        for part in name.split("/"):
            if not re.fullmatch(r"[^.]{1,8}(\.[^.]{1,3})?", part):
                fail(name + " does not fit in 8.3")

    with tempfile.TemporaryDirectory() as scratch:
        top = unpack(archive, scratch)
        bases = bases_of(source_dir)
        sample = {os.path.normpath(os.path.join("node", p)) for p in files_under(node_source)} - {"node/prepare.sh"}
        made = {"node", "node/fido/netmail", "node/fido/bases"}
        made |= {"node/fido/bases/%s.%s" % (b, ext) for b, _ in bases for ext in ("sqd", "sqp", "sql", "sqi")}
        expected = {s["program"]} | set(s["scripts"]) | set(READMES) | sample | made
        found = files_under(top)
        if found != expected:
            fail("the ZIP holds %s and lacks %s" % (sorted(found - expected), sorted(expected - found)))
        for rel in sorted(sample):
            path = os.path.join(node_source, os.path.relpath(rel, "node"))
            if os.path.isfile(path):
                with open(path, "rb") as a, open(os.path.join(top, rel), "rb") as b:
                    if a.read() != b.read():
                        fail(rel + " differs from examples/" + rel)
        print("%d entries: %s, %s, %s, the sample node and %d message bases"
              % (len(names), s["program"], ", ".join(s["scripts"]), ", ".join(READMES), len(bases)))

        # The bases' ages, counted back from the time of the node's other
        # files, in local days, as the program counts them.
        def day(rel):
            return datetime.date.fromtimestamp(os.stat(os.path.join(top, rel)).st_mtime)
        made_on = day("node/grimtok.cfg")
        for base, days in bases:
            for ext in ("sqd", "sqp", "sql", "sqi"):
                rel = "node/fido/bases/%s.%s" % (base, ext)
                if os.path.getsize(os.path.join(top, rel)) != 0:
                    fail(rel + " is not empty")
                if (made_on - day(rel)).days != days:
                    fail("%s was last written on %s, not %d days before %s" % (rel, day(rel), days, made_on))
        print("the bases' ages from %s are prepare.sh's" % made_on)

        texts = {name: check_text(os.path.join(top, name), name.endswith(".rus"))
                 for name in s["scripts"] + READMES}
        for name in READMES:
            for entry in [s["program"]] + s["scripts"] + READMES:
                if entry not in texts[name]:
                    fail(name + " does not name " + entry)
            for entry in [other["program"]] + other["scripts"]:
                if entry in texts[name]:
                    fail(name + " names " + entry + " of the other system")
        if system == "windows":
            if not re.search(r'^"%~dp0grimtokw\.exe"\r$', texts["grimtok.bat"], re.M):
                fail("grimtok.bat does not start grimtokw.exe beside it")
            if not re.search(r"^schtasks /create .*/sc daily .*grimtok\.bat", texts["schedule.bat"], re.M):
                fail("schedule.bat holds no daily schtasks line for grimtok.bat")
        else:
            if not texts["grimtok.cmd"].startswith("/*") or "grimtoko.exe" not in texts["grimtok.cmd"]:
                fail("grimtok.cmd is no REXX script that starts grimtoko.exe")
            if not re.search(r"^\d+ \d+ \* \* \* .*grimtok\.cmd\r$", texts["crontab.txt"], re.M):
                fail("crontab.txt holds no daily crontab line for grimtok.cmd")
        print("scripts and readmes: CR LF; readme.rus in code page 866, readme.txt and the scripts in ASCII")

        if form:
            status = subprocess.run(form + [os.path.join(top, s["program"])]).returncode
            if status != 0:
                fail("the program in the ZIP is not of its form")


def cp866_lines(path):
    with open(path, "rb") as f:
        return f.read().decode("cp866").replace("\r\n", "\n").splitlines()


def run_program(archive, system, wine):
    s = SYSTEMS[system]
    if system == "windows":
        loader = os.path.join(os.path.dirname(wine), "wine")
        if subprocess.run([loader, "--version"], capture_output=True).returncode != 0:
            print("skipped: the i386 wine (%s) cannot be started here, so no 32-bit Windows program can" % loader)
            return SKIPPED
    else:
        loader = os.environ.get("GRIMTOK_OS2_LOADER", "")
        if not loader:
            print("skipped: GRIMTOK_OS2_LOADER names no OS/2 loader to start grimtoko.exe with")
            return SKIPPED

    with tempfile.TemporaryDirectory() as scratch:
        # The folder of 32-bit programs on a 64-bit Windows: a script that
        # does not quote its paths fails in it.
        top = unpack(archive, os.path.join(scratch, "Program Files (x86)"))
        before = files_under(top)
        console = os.path.join(scratch, "console")
        env = dict(os.environ, WINEDEBUG=os.environ.get("WINEDEBUG", "-all"))
        if system == "windows":
            command, where = [wine, "cmd", "/c", "grimtok.bat"], top
        else:
            command, where = [loader, os.path.join(top, s["program"])], os.path.join(top, "node")
        # Wine loses its server now and then on a busy machine: a run that
        # showed nothing never reached the program, and is tried again.
        for _ in range(3):
            with open(console, "wb") as out:
                status = subprocess.run(command, cwd=where, env=env, stdout=out).returncode
            if os.path.getsize(console) > 0:
                break
        print("%s in %s: exit status %d" % (" ".join(command), where, status))
        shown = cp866_lines(console)
        print("\n".join(shown))
        if status != 0:
            fail("exit status %d" % status)
        if len(shown) != 10 or not any(line.strip() == "(%s ВЕРСИЯ 1.01)" % s["word"] for line in shown):
            fail("the run did not show the %s banner alone" % s["word"])

        node = os.path.join(top, "node")
        log = cp866_lines(os.path.join(node, "grimtok.log"))
        dead = [m.group(1) for line in log for m in [re.search(r" Обнаружена мертвая эха (\S+)", line)] if m]
        if dead != DEAD_AREAS:
            fail("areas found dead: %s" % dead)
        netmail = os.path.join(node, "fido", "netmail")
        letters = sorted(os.listdir(netmail), key=lambda n: int(n.split(".")[0]))
        if letters != ["%d.msg" % n for n in range(2, 2 + LETTERS)]:
            fail("letters: %s" % letters)
        with open(os.path.join(netmail, letters[0]), "rb") as f:
            if ("--- Grimtok/%s v.1.01\r * Origin: NETMAIL (2:5020/1234)" % s["word"]).encode() not in f.read():
                fail(letters[0] + " has not the tear and origin lines of the " + s["word"] + " program")
        if os.path.getsize(os.path.join(node, "grimtok.trp")) != len(DEAD_AREAS) * 772:
            fail("grimtok.trp does not list the %d corpses" % len(DEAD_AREAS))
        if not os.path.isfile(os.path.join(node, "fido", "grimtok.flg")):
            fail("no flag")
        outside = {p for p in files_under(top) - before if p.split("/")[0] != "node"}
        if outside:
            fail("the run made %s outside the node" % sorted(outside))
        print("found dead: %s" % " ".join(dead))
        print("%d letters %s to %s, %d corpses listed, flag raised, all in the node"
              % (len(letters), letters[0], letters[-1], len(DEAD_AREAS)))
    return 0


def main(argv):
    if len(argv) < 5 or argv[1] not in ("contents", "run") or argv[3] not in SYSTEMS:
        sys.exit(__doc__)
    mode, archive, system, source_dir = argv[1:5]
    if mode == "contents":
        rest = argv[5:]
        form = rest[1:] if rest[:1] == ["--form"] else []
        check_contents(archive, system, source_dir, form)
        return 0
    if system == "windows" and len(argv) != 6:
        sys.exit(__doc__)
    return run_program(archive, system, argv[5] if system == "windows" else None)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
