#!/usr/bin/env python3
"""Lays out the scenarios that scripts/record-runs.sh records: small nodes
and the runs made on them.

usage: gen_nodes.py OUTDIR [--seed N] [--count N]

Writes OUTDIR/NNN-KIND.json, one scenario each: the node's files before
its first run, the names whose opening fails (a directory that does not
exist), and two to five runs, each at a moment of the still clock, with the
edits made to the node before it (a file touched, changed, added or
deleted, an area added, a name made unopenable).  The same seed gives the
same scenarios.  A scenario also says how its last run is repeated with a
failing file operation: at every operation ("all") or at a few ("some").

The nodes are valid nodes of many shapes (dead, living, FOREVER, KILLNOW and
DAY-ruled areas, stored messages and packets, HOWMANY 0 and more, flags,
logs, include files, links with and without passwords, subscriber lists of
every form, long lines, lines ending in a line feed alone, 0x1A marks,
letters queued and left over from earlier runs), the sample node of
examples/node at several dates, and nodes that meet each error the program
can report, from a first run or from the store of an earlier one.

File contents are stored as latin-1 strings, so every byte stands for
itself; text files are code page 866.
"""

import argparse
import datetime as dt
import json
import os
import random
import re

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.join(HERE, "..", "..", "examples", "node")
EXTENSIONS = (".sqd", ".sqp", ".sql", ".sqi")

# ---- times -------------------------------------------------------------------


def packed(t):
    """The packed file time of a moment: the date above, the time of day below."""
    return ((t.year - 1980) << 25 | t.month << 21 | t.day << 16 | t.hour << 11 | t.minute << 5 | t.second // 2)


def day_number(t):
    return t.year * 10000 + t.month * 100 + t.day


# ---- a scenario ------------------------------------------------------------------


def key(name):
    return name.upper().replace("/", "\\")


def as_bytes(data):
    return data.encode("cp866") if isinstance(data, str) else bytes(data)


class Scenario:
    """The node's files and the runs made on it.  Edits wait for the next run."""

    def __init__(self, kind, rng):
        self.kind, self.rng = kind, rng
        self.files = {}  # key: [name, packed time, bytes]
        self.unopenable = []
        self.runs = []
        self.pending = []
        self.faults = "some"

    def put(self, name, data, when):
        self.files[key(name)] = [name, when if isinstance(when, int) else packed(when), as_bytes(data)]

    def base(self, path, when):
        for ext in EXTENSIONS:
            self.put(path + ext, b"", when)

    # Edits made before the next run; the player skips an edit that finds
    # nothing to act on (a file the runs have removed, a text gone).
    def edit(self, op, name, when=None, **more):
        e = {"op": op, "name": name, **more}
        if when is not None:
            e["time"] = when if isinstance(when, int) else packed(when)
        for field in ("data", "old", "new"):
            if field in e:
                e[field] = as_bytes(e[field]).decode("latin-1")
        self.pending.append(e)

    def run(self, when):
        self.runs.append({"clock": when.strftime("%Y%m%d%H%M%S"), "edits": self.pending})
        self.pending = []

    def dump(self, path):
        scenario = {
            "kind": self.kind,
            "faults": self.faults,
            "unopenable": self.unopenable,
            "files": [[n, t, b.decode("latin-1")] for n, t, b in sorted(self.files.values(), key=lambda f: key(f[0]))],
            "runs": self.runs,
        }
        with open(path, "w", encoding="utf-8") as f:
            json.dump(scenario, f, ensure_ascii=False, indent=0)


def text(lines, eol="\r\n", end=""):
    return eol.join(lines) + eol + end


# ---- records the program writes (an earlier run's grimtok.trp, grimtok.let) ------


def short_str(s, rng, size=256):
    b = as_bytes(s)[:255]
    filler = bytes(rng.randrange(256) for _ in range(size - 1 - len(b))) if rng.random() < 0.3 else bytes(size - 1 - len(b))
    return bytes([len(b)]) + b + filler


def corpse_record(config_file, base, area, remove_on, rng):
    return (short_str(config_file, rng) + short_str(base, rng) + short_str(area, rng) +
            remove_on.to_bytes(4, "little", signed=True))


def queue_records(groups, rng):
    out = b""
    for area, records in groups:
        out += short_str("#&0", rng) + short_str(area, rng)
        for r in records:
            out += short_str(r, rng)
    return out


# ---- what nodes are made of ----------------------------------------------------

AREA_NAMES = [
    "RU.UNIX", "SU.GENERAL", "RU.HUMOR", "RU.SYSOP", "SU.BOOKS", "RU.MUSIC", "RU.PHOTO", "RU.TRAVEL", "RU.COOKING",
    "RU.ENGLISH", "SU.CHESS", "RU.SCIENCE", "RU.MODEM", "RU.LINUX", "RU.OS2", "RU.WINDOWS", "SU.HARDW", "RU.GAMES",
    "RU.CRYPT", "RU.NETWORKS", "RU.AUTO", "RU.HEALTH", "RU.LAW", "RU.GARDEN", "RU.FANTASY", "RU.RADIO", "RU.SPORT",
    "N5020.SYSOP", "N5020.LOCAL", "R50.INFO", "R50.SYSOP", "LOCAL.TEST", "RU.FIDONET.TODAY", "RU.FIDONET.HISTORY",
    "SU.HOBBIT", "RU.ALGORITHMS", "RU.PROGRAMMING", "RU.ASTRO", "RU.JOB", "RU.FLEA", "RU.TALK", "RU.CINEMA",
    "RU.ANEKDOT", "SU.POL", "RU.PASCAL", "RU.C", "RU.ASM", "RU.DELPHI", "RU.MAIL", "RU.BBS", "SU.TECH", "RU.PAGER",
]
DESCRIPTIONS = [
    "Всё о системе", "Для всех", "Системные операторы", "Хоббиты и не только", "Книги", "Музыка", "Фотография",
    "Путешествия", "Кулинария", "Английский язык", "Шахматы", "Наука", "Модемы и линии связи", "Юмор", "Работа",
    "Барахолка", "Разговоры обо всём на свете", "Programming", "Local echo",
]
LINK_NAMES = ["Иван Петров", "Сергей", "Ольга", "Борис Кот", "Петр Точка", "John Smith", "Ann", "Влад"]


def case_variant(rng, word):
    r = rng.random()
    if r < 0.6:
        return word
    if r < 0.8:
        return word.lower()
    return word[0] + word[1:].lower()


class Area:
    def __init__(self, name, base, where, age, subs, opts):
        self.name, self.base, self.where, self.age, self.subs, self.opts = name, base, where, age, subs, opts
        self.indent, self.keyword, self.gap = "", "ECHOAREA", " "

    def statement(self):
        return f"{self.indent}{self.keyword}{self.gap}{self.name} {self.base}{self.opts}{self.subs}"


class Node:
    """A valid node: grimtok.cfg, its list files, ventrix.cfg and its include
    files, message bases of given ages and links that take letters."""

    def __init__(self, rng, start):
        self.rng, self.start = rng, start
        r = rng
        self.path = r.choice(["fido", "fido", "FIDO\\", "c:\\fido", "ventrix", ""])
        self.whereput = r.choice(["fido\\netmail", "netmail", "NETMAIL\\", "fido\\out\\mail", "."])
        self.allday = r.choice([5, 10, 14, 30, 45, 60, 90, 1])
        self.howmany = r.choice([0, 0, 1, 3, 7, 14, 30])
        self.makepkt = r.random() < 0.3
        self.logfile = r.choice([None, None, "grimtok.log", "logs\\grim.log", "Grimtok.Log"])
        self.setflag = r.choice([None, None, "grimtok.flg", "fido\\flags\\letters.flg"])
        self.cfg_eol = "\n" if r.random() < 0.15 else "\r\n"
        self.cfg_end = "\x1a" if r.random() < 0.1 else ""
        self.preamble = r.randrange(0, 6)
        zone, net, node = r.choice([(2, 5020, 1234), (2, 463, 99), (1, 100, 1), (2, 5030, 7)])
        self.net = net
        self.address = f"{zone}:{net}/{node}" + (f".{r.randrange(1, 20)}" if r.random() < 0.15 else "")
        self.links = self.make_links(zone, net)
        self.includes = [f"fido\\{n}" for n in r.sample(["uplink.cfg", "region.cfg", "local.cfg", "Areas.CFG"],
                                                         r.choice([0, 0, 1, 1, 2, 3]))]
        self.eols = {i: ("\n" if r.random() < 0.15 else "\r\n") for i in range(len(self.includes) + 1)}
        self.areas = []
        names = r.sample(AREA_NAMES, r.randrange(3, 22))
        for i, name in enumerate(names):
            self.areas.append(self.make_area(name, i))
        self.forever, self.killnow, self.days = [], [], []
        for a in self.areas:
            x = r.random()
            if x < 0.08:
                self.forever.append(case_variant(r, a.name))
            elif x < 0.14:
                self.killnow.append(case_variant(r, a.name))
            elif x < 0.3:
                self.days.append((r.choice([0, 1, 7, 30, 45, 120, 365]), case_variant(r, a.name)))
        if r.random() < 0.2 and self.days:
            d, n = r.choice(self.days)
            self.days.append((d + 10, n))  # the later rule counts
        if r.random() < 0.2:
            self.forever.append("NO.SUCH.AREA")
        self.list_eol = "\n" if r.random() < 0.2 else "\r\n"
        self.extra_cfg = []

    def make_links(self, zone, net):
        r = self.rng
        links = []
        for i in range(r.randrange(1, 6)):
            address = r.choice([f"{zone}:{net}/{i + 1}", f"{zone}:{net + 10}/{i + 5}", f"{zone}:{net}/{i + 1}.{i + 1}",
                                f"{zone}:463/{10 + i}"])
            words = []
            if r.random() < 0.75:
                words.append("#" + r.choice(["MyUpLink", "Sekret2", "pw", "Bk15x", "A" * r.randrange(1, 72)]))
            if r.random() < 0.7:
                n = r.choice(LINK_NAMES)
                words.append("~" + (f'"{n}"' if " " in n or r.random() < 0.2 else n))
            if r.random() < 0.3:
                words.insert(0, r.choice(["-a", "-p 10", "Crash", "Hold"]))
            r.shuffle(words)
            keyword = r.choice(["LINK", "LINK", "Link", "LINKMANAGER", "link"])
            links.append((address, f"{keyword} {address} " + " ".join(words)))
        return links

    def make_area(self, name, i):
        r = self.rng
        name = case_variant(r, name) if r.random() < 0.2 else name
        slug = re.sub(r"[^a-z0-9]", "", name.lower())[-8:] or "area"
        base = r.choice(["fido\\bases\\", "fido\\bases\\", "msgbase\\", "Fido\\Bases\\"]) + slug + str(i)
        where = r.randrange(len(self.includes) + 1)
        age = r.choice([None] + [r.randrange(0, 400) for _ in range(12)] + [self.allday, self.allday - 1])
        opts = ""
        if r.random() < 0.7:
            d = r.choice(DESCRIPTIONS)
            if r.random() < 0.1:
                d = d + " " + "длинное описание " * r.randrange(10, 18)
            opts += f' -d "{d}"'
        if r.random() < 0.5:
            opts += " -$m" + str(r.choice([100, 500, 1000]))
        if r.random() < 0.3:
            opts += " -0"
        if r.random() < 0.1:
            opts = " -lr 5 -lw 5" + opts + ' -d "x"'
        subs = " " + self.subscribers() if r.random() < 0.85 else ""
        a = Area(name, base, where, age, subs, opts)
        if r.random() < 0.1:
            a.indent = r.choice(["   ", "\t", " \t "])
        if r.random() < 0.15:
            a.keyword = r.choice(["EchoArea", "echoarea"])
        if r.random() < 0.1:
            a.gap = r.choice(["   ", " \t"])
        return a

    def subscribers(self):
        r = self.rng
        words = []
        for _ in range(r.choice([0, 1, 2, 3, 4, 6, 12, 25])):
            link = r.choice(self.links)[0]
            short = link.split(":", 1)[1]
            w = r.choice([link, short, short.split("/")[1], short, link])
            if r.random() < 0.1:
                w = "." + str(r.randrange(1, 9))
            if r.random() < 0.08:
                w = r.choice(["p", "P"]) + w
            if r.random() < 0.05:
                w = w + r.choice(["x", "y", "-"])
            words.append(w)
        sep = "\t" if r.random() < 0.05 else " "
        return sep.join(words)

    # -- rendering --

    def cfg_lines(self):
        r = self.rng
        lines = [f"; Настройки Grimtok, строка {i}" for i in range(self.preamble)]
        if r.random() < 0.1:
            lines.append("; " + "длинный комментарий " * 16)
        kw = lambda word: case_variant(r, word) if r.random() < 0.15 else word
        lines.append(f"{kw('PATH')} {self.path}" if self.path else "PATH ")
        if r.random() < 0.2:
            lines.append("Xyzzy is not a keyword")
        lines.append(f"{kw('ALLDAY')} {self.allday}")
        lines += [f"{kw('DAY')} {d} {n}" for d, n in self.days]
        if self.forever:
            lines.append(f"{kw('FOREVER')} forever.lst")
        if self.killnow:
            lines.append(f"{kw('KILLNOW')} killnow.lst")
        lines.append(f"  {kw('HOWMANY')} {self.howmany}")
        lines.append(f"WHEREPUT {self.whereput}")
        if self.makepkt:
            lines.append(r.choice(["MAKEPKT", "MakePkt", "MAKEPKTS yes"]))
        elif r.random() < 0.3:
            lines.append(";MAKEPKT")
        if self.logfile:
            lines.append(f"LOGFILE {self.logfile}")
        elif r.random() < 0.1:
            lines.append("LOGFILE ")
        if self.setflag:
            lines.append(f"{kw('SETFLAG')} {self.setflag}")
        return lines + self.extra_cfg

    def list_text(self, names):
        r = self.rng
        lines = ["; Эхи в списке"]
        for n in names:
            lines.append(n + (r.choice(["", "", "  комментарий", "\tx"]) if r.random() < 0.3 else ""))
            if r.random() < 0.2:
                lines.append(r.choice(["", "   ", "; ещё"]))
        return text(lines, self.list_eol, "\x1a" if self.rng.random() < 0.1 else "")

    def ventrix_lines(self):
        r = self.rng
        lines = ["; Ventrix, rev 1", f"ADDRESS {self.address}" + (" 2:9999/1" if r.random() < 0.2 else "")]
        if r.random() < 0.1:
            lines.append("ADDRESS 9:9/9")
        lines += [text_ for _, text_ in self.links]
        lines += ["NETAREA NETMAIL fido\\netmail", "BADAREA BAD fido\\bases\\bad"]
        if r.random() < 0.1:
            lines.append("ECHOAREAS are read elsewhere")
        return lines

    def file_lines(self, where):
        lines = self.ventrix_lines() if where == 0 else [f"; include {where}"]
        if where != 0 and self.rng.random() < 0.3:
            lines.append("LINK 2:5020/77 #inc77 ~Include")
        if where != 0 and self.rng.random() < 0.1:
            lines.append("INCLUDE fido\\nested.cfg")
        for a in self.areas:
            if a.where == where:
                lines.append(a.statement())
        if where == 0:
            for inc in self.includes:
                lines.insert(self.rng.randrange(2, len(lines) + 1), f"INCLUDE {inc}")
        return lines

    def ventrix_name(self):
        return (self.path + "\\ventrix.cfg").replace("\\\\", "\\", 1) if self.path else "\\ventrix.cfg"

    def config_file_of(self, area):
        return self.ventrix_name() if area.where == 0 else self.includes[area.where - 1]

    def lay_out(self, sc):
        r, start = self.rng, self.start
        earlier = start - dt.timedelta(days=r.randrange(1, 30), minutes=r.randrange(600))
        sc.put("grimtok.cfg", text(self.cfg_lines(), self.cfg_eol, self.cfg_end), earlier)
        if self.forever:
            sc.put("forever.lst", self.list_text(self.forever), earlier)
        if self.killnow:
            sc.put("killnow.lst", self.list_text(self.killnow), earlier)
        for where in range(len(self.includes) + 1):
            name = self.ventrix_name() if where == 0 else self.includes[where - 1]
            end = "\x1a" if r.random() < 0.08 else ""
            if end and r.random() < 0.5:
                end += "ECHOAREA AFTER.EOF fido\\bases\\gone 1\r\n"
            sc.put(name, text(self.file_lines(where), self.eols[where], end), earlier)
        for a in self.areas:
            if a.age is not None:
                when = start - dt.timedelta(days=a.age, hours=r.randrange(-8, 8))
                for ext in EXTENSIONS:
                    if ext == ".sqp" or r.random() < 0.9:
                        sc.put(a.base.lower() + ext if r.random() < 0.5 else a.base + ext, b"", when)
        if r.random() < 0.15:
            for n in sorted(r.sample(range(1, 9), 3)):
                sc.put(f"{self.whereput}\\{n}.msg".replace("\\\\", "\\", 1), "old letter", earlier)
        if r.random() < 0.1:
            sc.put(self.logfile or "grimtok.log", text(["old log line"], "\r\n", "\x1a"), earlier)

    def left_over(self, sc):
        """grimtok.trp and grimtok.let as an earlier run left them."""
        r = self.rng
        picked = r.sample(self.areas, min(len(self.areas), r.randrange(1, 4)))
        corpses = b""
        for a in picked:
            remove_on = day_number(self.start + dt.timedelta(days=r.choice([-3, 0, 2, 9])))
            corpses += corpse_record(self.config_file_of(a), a.base, a.name, remove_on, r)
        if r.random() < 0.2:
            corpses += corpse_record("", "fido\\bases\\removed", "RU.REMOVED", day_number(self.start), r)
        sc.put("grimtok.trp", corpses, self.start - dt.timedelta(days=3))
        if r.random() < 0.7:
            groups = []
            for a in picked:
                addrs = [l[0] for l in r.sample(self.links, min(len(self.links), r.randrange(1, 4)))]
                records = [" ".join(addrs) + " "]
                if r.random() < 0.3:
                    records.insert(0, "")
                groups.append((a.name, records))
            sc.put("grimtok.let", queue_records(groups, r), self.start - dt.timedelta(days=3))


# ---- edits between runs ------------------------------------------------------------


def random_edits(sc, node, when):
    """A few of the changes a node sees between two runs.  Gives the names
    made unopenable, for the next run's edits to mend."""
    r = sc.rng
    blocked = []
    for _ in range(r.choice([0, 0, 1, 1, 2, 3])):
        x = r.randrange(17)
        vx = node.ventrix_name()
        if x == 0:
            sc.edit("touch", vx, when)
        elif x == 1:
            sc.edit("touch", "grimtok.cfg", when)
        elif x == 2:
            sc.edit("replace", vx, when, old="rev 1", new="rev 2")
        elif x == 3 and node.areas:  # new traffic
            a = r.choice(node.areas)
            sc.edit("touch", a.base + ".sqp", when)
        elif x == 4:  # a new area, found dead or not
            a = node.make_area(r.choice(AREA_NAMES) + ".NEW", len(node.areas) + 50)
            a.where = 0
            age = r.choice([0, 400, node.allday])
            sc.edit("append", vx, when, data=a.statement() + node.eols[0])
            sc.edit("write", a.base + ".sqp", when - dt.timedelta(days=age), data="")
        elif x == 5 and node.areas:
            sc.edit("delete", r.choice(node.areas).base + ".sqp")
        elif x == 6:
            sc.edit("replace", "grimtok.cfg", when, old=f"HOWMANY {node.howmany}", new=f"HOWMANY {r.choice([0, 2, 5])}")
        elif x == 7:
            sc.edit("append", "grimtok.cfg", when, data=r.choice(["MAKEPKT", "DAY 2 RU.UNIX", "; new"]) + node.cfg_eol)
        elif x == 8:
            sc.edit("poke", r.choice(["kill.cre", "days.cre", "ever.cre", "include.cre"]), when, at=1, byte=0x21)
        elif x == 9:
            sc.edit("delete", r.choice(["kollday.cre", "kill.cre", "ever.cre"]))
        elif x == 10:
            sc.edit("delete", node.logfile or "grimtok.log")
        elif x == 11:  # the mailer took the letters
            sc.edit("sweep", (node.whereput + "\\").replace("\\\\", "\\", 1))
            if node.setflag:
                sc.edit("delete", node.setflag)
        elif x == 12 and node.killnow:
            sc.edit("append", "killnow.lst", when, data="RU.UNIX" + node.list_eol)
        elif x == 13:
            sc.edit("write", f"{node.whereput}\\1.msg".replace("\\\\", "\\", 1), when, data="")
        elif x == 14 and node.includes:
            sc.edit("touch", r.choice(node.includes), when)
        elif x == 15:
            sc.edit("append", node.logfile or "grimtok.log", when, data="\x1a")
        elif x == 16:  # a file or directory out of reach for a run
            name = r.choice(node.includes + ["killnow.lst", node.logfile or "grimtok.log", vx, "grimtok.trp",
                                             "grimtok.let", (node.whereput + "\\").replace("\\\\", "\\", 1)])
            sc.edit("block", name)
            blocked.append(name)
    return blocked


def later(rng, t, days):
    return (t + dt.timedelta(days=days)).replace(hour=rng.randrange(24), minute=rng.randrange(60),
                                                   second=rng.randrange(60))


def play_runs(sc, node, first, count):
    """count runs from first on, days apart, with random edits between."""
    r = sc.rng
    t = first
    blocked = []
    for i in range(count):
        if i > 0:
            gap = r.choice([0, 1, 1, 2, node.howmany, node.howmany + 1, node.allday, 8, 30, 61])
            t = later(r, t, gap) if gap else t + dt.timedelta(minutes=r.randrange(1, 300))
            for name in blocked:
                sc.edit("unblock", name)
            blocked = random_edits(sc, node, t - dt.timedelta(minutes=r.randrange(1, 60)))
        sc.run(t)


def start_moment(rng):
    base = rng.choice([dt.datetime(2024, 2, 20), dt.datetime(2025, 12, 20), dt.datetime(2026, 6, 1),
                       dt.datetime(2027, 2, 15), dt.datetime(2028, 2, 10), dt.datetime(2099, 12, 1)])
    return base + dt.timedelta(days=rng.randrange(0, 30), hours=rng.randrange(24), minutes=rng.randrange(60),
                               seconds=rng.randrange(60))


# ---- the kinds of scenario ----------------------------------------------------------


def valid_node(sc):
    """A node of random shape, two to five runs with random edits."""
    r = sc.rng
    start = start_moment(r)
    node = Node(r, start)
    node.lay_out(sc)
    if r.random() < 0.15:
        node.left_over(sc)
    play_runs(sc, node, start, r.randrange(2, 6))


def long_lines(sc):
    """Statements longer than 255 characters: descriptions and subscriber
    lists that run on, long LINK and comment lines, lines ending in a line
    feed alone."""
    r = sc.rng
    start = start_moment(r)
    node = Node(r, start)
    node.eols = {i: r.choice(["\n", "\r\n"]) for i in node.eols}
    for a in node.areas:
        if r.random() < 0.5:
            a.opts = f' -d "{"Очень длинное описание эхи " * r.randrange(6, 14)}"' + a.opts
            a.age = r.choice([400, node.allday + 1, 1])
        if r.random() < 0.3:
            a.subs = " " + " ".join(f"{node.net}/{k}" for k in range(1, r.randrange(12, 60)))
        if r.random() < 0.1:
            a.subs += "\n; after a line feed\rECHOAREA LF.AREA fido\\bases\\lfarea 1 2"
    node.links.append(("2:5020/9", "LINK 2:5020/9 " + "-x " * 90 + "#LongLine ~Long"))
    node.lay_out(sc)
    play_runs(sc, node, start, r.randrange(2, 5))


def removals(sc):
    """Dead areas in ventrix.cfg and include files, removed HOWMANY days
    later; areas that come back to life, areas removed by hand meanwhile."""
    r = sc.rng
    start = start_moment(r)
    node = Node(r, start)
    node.howmany = r.choice([0, 1, 3, 5])
    for a in node.areas:
        a.age = r.choice([400, 1, node.allday + 2, None])
    node.lay_out(sc)
    sc.run(start)
    t = later(r, start, node.howmany)
    if r.random() < 0.5:
        a = r.choice(node.areas)
        sc.edit("replace", node.config_file_of(a), t - dt.timedelta(hours=1), old=a.statement(), new="; gone")
    if r.random() < 0.5:
        sc.edit("touch", r.choice(node.areas).base + ".sqp", t - dt.timedelta(hours=2))
    sc.run(t)
    play_runs(sc, node, later(r, t, r.choice([1, node.allday])), r.randrange(1, 3))


def sample_node(sc, variant):
    """examples/node as its prepare.sh lays it out, run at several dates."""
    r = sc.rng
    start = dt.datetime(2026, 3, 10, 10, 0, 0) + dt.timedelta(days=variant * 97)
    for root, _, names in os.walk(SAMPLE):
        for n in sorted(names):
            if n == "prepare.sh":
                continue
            rel = os.path.relpath(os.path.join(root, n), SAMPLE).replace(os.sep, "\\")
            with open(os.path.join(root, n), "rb") as f:
                data = f.read()
            if variant == 2 and n == "grimtok.cfg":
                data = data.replace(b";MAKEPKT", b"MAKEPKT")
            sc.put(rel, data, start - dt.timedelta(days=40))
    with open(os.path.join(SAMPLE, "prepare.sh")) as f:
        for name, age in re.findall(r"^base (\S+) (\d+)", f.read(), re.M):
            sc.base(f"fido\\bases\\{name}", start - dt.timedelta(days=int(age)))
    sc.run(start)
    days = [8, 30, 61] if variant == 0 else [1, 7, 8]
    for d in days:
        t = start + dt.timedelta(days=d, hours=r.randrange(-3, 3))
        if variant == 1 and d == 7:
            sc.edit("sweep", "fido\\netmail\\")
            sc.edit("delete", "fido\\grimtok.flg")
        sc.run(t)


def error_node(sc, code):
    """A node that meets error `code` (or its warning) in its first run or a
    later one, and the runs after it: the same error again, or the fix."""
    r = sc.rng
    start = start_moment(r)
    node = Node(r, start)
    long = lambda n: "N" * n
    bad_cfg = {
        1: ["Pathway fido", "WHEREVER x", "Logs x", "DAYS 5 X", "HOW MANY 5", "Setflags x", "MAKEPK", "Kill now",
            "FOREVER\tx.lst", "allday\t30", "lognow", "Lognow"],
        3: ["ALLDAY 0", "ALLDAY abc", "HOWMANY x5", "DAY 30", "DAY abc RU.UNIX", "KILLNOW  ", "FOREVER ", "DAY 7 "],
        11: [f"PATH {long(245)}"], 12: ["ALLDAY 123456789", "ALLDAY 000000030"], 13: ["HOWMANY 999999999"],
        14: ["DAY 123456789 RU.UNIX", "DAY LONGNAME1"], 15: [f"DAY 30 {long(256)}"], 16: [f"KILLNOW {long(256)}"],
        17: [f"LOGFILE {long(256)}"], 19: [f"SETFLAG {long(256)}"], 36: [f"WHEREPUT {long(244)}"],
        18: [], 37: [], 29: [], 35: [], 38: [],
    }
    if code in bad_cfg:
        lines = node.cfg_lines()
        at = r.randrange(len(lines) + 1)
        if code == 18:
            lines = [l for l in lines if not l.startswith("WHEREPUT")]
        elif code == 37:
            lines = [l for l in lines if not l.upper().startswith("PATH")]
        elif code == 29:
            lines.insert(at, "SETFLAG nodir\\grimtok.flg")
            sc.unopenable.append("nodir\\")
        elif code == 35:
            lines.insert(at, "WHEREPUT nowhere\\mail")
            sc.unopenable.append(r.choice(["nowhere\\", "NOWHERE\\MAIL\\"]))
        elif code == 38:
            lines.insert(at, r.choice(["KILLNOW missing.lst", "FOREVER gone\\ever.lst"]))
        else:
            lines.insert(at, r.choice(bad_cfg[code]))
        node.cfg_lines = lambda: lines
        node.lay_out(sc)
        sc.run(start)
        t = later(r, start, 1)
        if r.random() < 0.6:  # the operator mends grimtok.cfg
            fixed = Node.cfg_lines(node)
            sc.edit("write", "grimtok.cfg", t - dt.timedelta(minutes=5), data=text(fixed, node.cfg_eol))
        sc.run(t)
        play_runs(sc, node, later(r, t, 2), r.randrange(0, 2))
        return
    vx = node.ventrix_name()
    if code == 2:
        node.lay_out(sc)
        cfg = sc.files.pop(key("grimtok.cfg"))
        sc.run(start)
        sc.edit("write", "grimtok.cfg", packed(start), data=cfg[2])
        play_runs(sc, node, later(r, start, 1), r.randrange(1, 3))
    elif code == 4:
        node.path = r.choice(["nofido", "fido\\", "c:\\nowhere"])
        node.lay_out(sc)
        name, _, data = sc.files.pop(key(node.ventrix_name()))
        sc.run(start)
        if r.random() < 0.5:  # put where PATH says
            sc.edit("write", name, packed(start), data=data)
        play_runs(sc, node, later(r, start, 1), r.randrange(1, 3))
    elif code in (5, 22, 23):
        inc = {5: r.choice(["fido\\missing.cfg", "fido\\zero.cfg", "fido\\dir.cfg"]), 22: long(256), 23: ""}[code]
        node.lay_out(sc)
        if inc == "fido\\zero.cfg":
            sc.put(inc, "ECHOAREA Z.AREA fido\\bases\\z 1\r\n", 0)
        if inc == "fido\\dir.cfg":
            sc.unopenable.append(inc)
        sc.edit("append", vx, start, data=f"INCLUDE {inc}{node.eols[0]}")
        sc.run(start)
        play_runs(sc, node, later(r, start, 3), r.randrange(1, 3))
    elif code in (8, 9, 10, 28):
        where = r.randrange(len(node.includes) + 1)
        bad = {8: f"ECHOAREA BAD.SUBS fido\\bases\\badsubs -d \"x\" 1 2 {r.choice(['z', ',', '2:5020/1:2', '1//2', '1..2'])} 3",
               9: f"ECHOAREA {long(256)} fido\\bases\\longname 1",
               10: f"ECHOAREA LONG.PATH fido\\{long(252)} 1",
               28: r.choice(["ECHOAREA ", "ECHOAREA NO.PATH", "EchoArea\u0020\u0020"])}[code]
        node.areas.append(Area("x", "x", where, None, "", ""))
        node.areas[-1].statement = lambda: bad
        node.lay_out(sc)
        sc.base("fido\\bases\\badsubs", start - dt.timedelta(days=500))
        sc.run(start)
        play_runs(sc, node, later(r, start, 1), r.randrange(1, 3))
    elif code in (20, 21):
        node.lay_out(sc)
        old, new = ("ADDRESS ", "; ADDRESS ") if code == 21 else (f"ADDRESS {node.address}",
                                                                  "ADDRESS 2:5020/1234.12345678901234")
        sc.edit("replace", vx, start, old=old, new=new, all=True)
        sc.run(start)
        if r.random() < 0.6:
            sc.edit("replace", vx, start + dt.timedelta(days=1), old=new, new=old, all=True)
        play_runs(sc, node, later(r, start, 1), r.randrange(1, 3))
    elif code in (24, 25, 26, 27):
        bad = {24: ["LINK 2:5020/x1 #pw", "LINK  ", "LINK 2:5020/1,2 #pw", "LINK 2:5020/12345678901234567890 #pw"],
               25: [f"LINK 2:5020/1 {long(300)} #pw"],
               26: [f"LINK 2:5020/1 #{'P' * 73}", f"LINK 2:5020/1 #{'P' * 72}"],
               27: [f"LINK 2:5020/1 ~{long(37)} #pw", 'LINK 2:5020/1 ~"Three Word Name" #pw',
                    f"LINK 2:5020/1 ~\"{long(40)}\" #pw", 'LINK 2:5020/1 #pw ~"Not closed']}[code]
        for line in bad:  # warnings all, the run goes on
            node.links.insert(r.randrange(len(node.links) + 1), ("2:5020/1", line))
        for a in node.areas[:3]:
            a.age, a.subs = 500, " 2:5020/1 2"
        if node.includes and r.random() < 0.5:
            node.areas.append(Area("x", "x", 1, None, "", ""))
            link_line = r.choice(bad)
            node.areas[-1].statement = lambda: link_line
        node.lay_out(sc)
        sc.run(start)
        play_runs(sc, node, later(r, start, 1), r.randrange(1, 3))
    elif code == 31:
        how = r.randrange(3) if node.includes else r.randrange(2)
        node.howmany = 1 if how == 2 else r.choice([1, 3])
        if how == 2:
            for a in node.areas:
                a.where, a.age = 1, 400
        node.lay_out(sc)
        if how == 0:  # a corpse of a file that never was, from a run before
            sc.put("grimtok.trp", corpse_record("fido\\gone.cfg", "fido\\bases\\gone", "GONE.AREA",
                                                day_number(start), r), start)
            sc.run(start)
        else:
            sc.run(start)
            t = later(r, start, 1)
            if how == 1:  # the same, added to the list of a valid store
                sc.edit("write", "grimtok.trp", t, data=corpse_record("fido\\gone.cfg", "fido\\bases\\gone",
                                                                      "GONE.AREA", day_number(t), r))
            else:  # the include file of a listed corpse goes, its INCLUDE too
                for inc in node.includes:
                    sc.edit("replace", vx, t, old=f"INCLUDE {inc}", new="; was an include")
                    sc.edit("delete", inc)
            sc.run(t)
            start = t
        play_runs(sc, node, later(r, start, node.howmany + 1), r.randrange(1, 3))
    elif code == 33:
        how = r.randrange(3)
        node.logfile = ["nolog\\grimtok.log", "run.log", "run.log"][how]
        node.lay_out(sc)
        if how == 0:
            sc.unopenable.append("nolog\\")
            sc.run(start)
        else:
            sc.run(start)
            sc.edit("block", "run.log")
            sc.run(later(r, start, r.choice([0, 1, node.allday])))
            if how == 2:
                sc.edit("unblock", "run.log")
        play_runs(sc, node, later(r, start, 2), r.randrange(1, 3))
    elif code == 34:
        node.makepkt, node.whereput = False, "netmail"
        node.areas[0].age, node.areas[0].subs = 999, " " + " ".join(l[0] for l in node.links[:2])
        node.lay_out(sc)
        for n in range(1, 32765):
            sc.put(f"netmail\\{n}.msg", b"", packed(start) - 1000)
        sc.run(start)
        t = later(r, start, 1)
        for n in (2, 3, 7):
            sc.edit("delete", f"netmail\\{n}.msg")
        sc.run(t)
        sc.edit("append", "grimtok.cfg", t, data="MAKEPKT\r\n")
        sc.run(later(r, t, 1))
        sc.faults = "few"


def retry_node(sc):
    """A run from a valid store that meets an error: a list file, ventrix.cfg
    or an include file gone, the log, ventrix.cfg, the flag or the letter
    directory out of reach, a listed corpse whose file is gone.  Half of
    these scenarios end with that run; the others mend the node and go on."""
    r = sc.rng
    start = start_moment(r)
    node = Node(r, start)
    node.logfile = r.choice([node.logfile, "run.log"])
    node.setflag = node.setflag or r.choice([None, "grimtok.flg"])
    if not node.killnow:
        node.killnow.append("RU.UNIX")
    node.lay_out(sc)
    sc.run(start)
    t = later(r, start, r.choice([0, 1, node.allday]))
    vx = node.ventrix_name()
    log = node.logfile or "grimtok.log"
    where = (node.whereput + "\\").replace("\\\\", "\\", 1)
    how = r.choice(["list", "ventrix", "include", "log", "log", "ventrix out of reach", "corpse", "corpse", "flag",
                    "letters"])
    if how == "include" and not node.includes:
        how = "corpse"
    if how == "flag" and not node.setflag:
        how = "log"
    gone = {"list": "killnow.lst", "ventrix": vx, "include": node.includes[0] if node.includes else None}.get(how)
    blocked = {"log": log, "ventrix out of reach": vx, "flag": node.setflag, "letters": where}.get(how)
    if gone:
        name, time, data = sc.files[key(gone)]
        sc.edit("delete", gone)
    elif blocked:
        sc.edit("block", blocked)
    else:
        sc.edit("write", "grimtok.trp", t, data=corpse_record(vx + ".old", "fido\\bases\\x", "X.AREA", day_number(t), r))
    sc.run(t)
    if r.random() < 0.5:
        return
    t = later(r, t, 1)
    if gone:
        sc.edit("write", name, t, data=data)
    elif blocked:
        sc.edit("unblock", blocked)
    else:
        sc.edit("delete", "grimtok.trp")
    play_runs(sc, node, t, r.randrange(1, 3))


# Every error the program reports, and its warnings: grimtok.cfg (with line
# numbers), ventrix.cfg and its statements, the flag, the log, the letters.
ERROR_CODES = [1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
               31, 33, 35, 36, 37, 38]


def scenarios(seed, count):
    rng = random.Random(seed)
    plan = [("sample", 0), ("sample", 1), ("sample", 2), ("error", 34)]
    plan += [("error", c) for c in ERROR_CODES for _ in range(3 if c in (1, 3, 8, 24, 27, 31, 33) else 2)]
    while len(plan) < count:
        x = rng.random()
        plan.append(("retry", 0) if x < 0.12 else ("long", 0) if x < 0.22 else ("removals", 0) if x < 0.4
                    else ("valid", 0))
    plan = plan[:count]
    # Every operation of the last run fails in turn in the sample node's
    # runs and in 28 others of the kinds that do the most.
    rich = [i for i, (kind, _) in enumerate(plan) if kind in ("valid", "removals", "long", "retry")]
    full = {0, 2} | set(rng.sample(rich, min(28, len(rich))))
    made = []
    for i, (kind, arg) in enumerate(plan):
        r = random.Random(rng.randrange(1 << 30))
        label = f"{kind}{arg}" if kind in ("error", "sample") else kind
        sc = Scenario(label, r)
        if kind == "sample":
            sample_node(sc, arg)
        elif kind == "error":
            error_node(sc, arg)
        elif kind == "retry":
            retry_node(sc)
        elif kind == "long":
            long_lines(sc)
        elif kind == "removals":
            removals(sc)
        else:
            valid_node(sc)
        if i in full and sc.faults != "few":
            sc.faults = "all"
        made.append((f"{i:03d}-{label}", sc))
    return made


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("outdir")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int, default=300)
    args = parser.parse_args()
    os.makedirs(args.outdir, exist_ok=True)
    made = scenarios(args.seed, args.count)
    for name, sc in made:
        sc.dump(os.path.join(args.outdir, name + ".json"))
    print(f"{len(made)} scenarios, {sum(len(sc.runs) for _, sc in made)} runs")


if __name__ == "__main__":
    main()
