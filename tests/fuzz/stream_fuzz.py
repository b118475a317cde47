#!/usr/bin/env python3
"""Stream fuzzer: drives the real engine binary with random but plausible
command streams and fails on a crash, a sanitizer report or a hang.

Every run gets a scratch folder with a random korvane.ini, book, PGN, EPD and
bitbase files (good, missing, empty, truncated or garbage), then a stream of
commands: every command of "help" and of the protocol with good, extreme and
malformed arguments, random positions and moves, and commands sent while the
engine thinks, ponders or analyses. Each run ends with "new", "sd 1", "go",
which must bring a move within 10 s, and "quit", which must end the process
within 10 s. A failing run's stream is written to a file named in the output;
--replay runs such a file again.

With --syzygy the scratch folder also holds a tb/ folder of Syzygy tables,
some damaged (bits flipped, flipped behind an intact tail, overwritten, cut
in half), named by korvane.ini or by commands. After the answer, option lines
that carry a "weights save korvane.ini" are sent in xboard mode, and
korvane.ini must be unchanged at the end.

  stream_fuzz.py --binary korvane --egbb run/egbb [--syzygy tests/data/syzygy] [--seconds 60] [--seeds 1,2]
"""

import argparse
import json
import os
import queue
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

FIXED_SEEDS = [1, 2, 3, 5, 8, 13, 21, 34]
ANSWER_TIMEOUT = 10.0

START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
FENS = [
    START,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "4k3/1P6/8/8/8/8/6p1/4K3 b - - 0 1",
    "8/8/8/8/8/8/6k1/4K2R w K - 0 1",
    "7k/8/8/8/8/8/P7/R3K3 w - - 0 1",
    "8/8/4k3/8/8/3K4/3P4/8 w - - 0 1",
    "k7/8/1K6/8/8/8/8/7Q w - - 0 60",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 99 80",
]
INTS = ["0", "1", "-1", "2", "7", "100", "-2147483648", "2147483647", "4294967296",
        "99999999999999999999", "-99999999999", "abc", "1e9", "0x10", "--5", "+3", "=", "3.5", " "]
LETTERS = "KQRBNPkqrbnp"


def rand_int(r, good):
    return r.choice(good) if r.random() < 0.6 else r.choice(INTS)


def random_fen(r):
    """A position: a known one, a random placement (legal or not) or garbage."""
    roll = r.random()
    if roll < 0.35:
        return r.choice(FENS)
    if roll < 0.85:
        squares = [""] * 64
        men = ["K", "k"] if r.random() < 0.9 else [r.choice(["K", "k", "KK", ""])]
        men = [m for x in men for m in x]
        men += [r.choice(LETTERS) for _ in range(r.randint(0, 12))]
        for m in men:
            squares[r.randrange(64)] = m
        ranks = []
        for rank in range(8):
            text, empty = "", 0
            for f in range(8):
                m = squares[rank * 8 + f]
                if m:
                    text += (str(empty) if empty else "") + m
                    empty = 0
                else:
                    empty += 1
            ranks.append(text + (str(empty) if empty else ""))
        castle = r.choice(["-", "KQkq", "K", "q", "Kk", "KQkqKQ", "x"])
        ep = r.choice(["-", "-", "e3", "d6", "a3", "h6", "e4", "z9"])
        tail = r.choice(["", " 0 1", " 12 40", " 200 1", " -3 0", " 0 99999", " 5"])
        return "/".join(ranks) + " " + r.choice("wwbbx") + " " + castle + " " + ep + tail
    pieces = ["8", "/", "k", "K", "p", "9", "0", "rnbqkbnr", "//", "x", " ", "-", "w", "b"]
    return "".join(r.choice(pieces) for _ in range(r.randint(0, 30)))


def random_move_text(r):
    files, ranks = "abcdefgh", "12345678"
    roll = r.random()
    if roll < 0.6:
        m = r.choice(files) + r.choice(ranks) + r.choice(files) + r.choice(ranks)
        return m + (r.choice("qrbnQkx") if r.random() < 0.1 else "")
    if roll < 0.8:
        return r.choice(["e2e4", "e7e5", "g1f3", "e1g1", "e8c8", "a7a8q", "h2h1n", "e5d6"])
    return r.choice(["O-O", "Nf3", "e4", "zz", "a1", "e2e4e4", "e9e1", "\x01\x02", "é"])


def garbage(r, n):
    return bytes(r.randrange(256) for _ in range(n))


def game_pgn(r):
    moves = "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6"
    words = moves.split()
    if r.random() < 0.3:
        words[r.randrange(len(words))] = r.choice(["Ke3", "Qz9", "e8=X", "{", "}", "!!", "?", "1-0", "xx"])
    result = r.choice(["1-0", "0-1", "1/2-1/2", "*", "2-0"])
    return '[Event "f"]\n[Result "%s"]\n\n%s %s\n\n' % (result, " ".join(words), result)


class Scenario:
    """The files of one run and the lines it sends; enough to replay it."""

    def __init__(self, seed, egbb, syzygy=""):
        self.seed = seed
        self.r = random.Random(seed)
        self.egbb = egbb
        self.syzygy = syzygy
        self.files = {}       # name -> bytes (written into the scratch folder)
        self.egbb_files = {}  # name -> "link" or bytes (the bitbase folder)
        self.tb_files = {}    # name -> "link" or bytes (the Syzygy folder tb/)
        self.log_dir = "dir"
        self.steps = []       # ("send", line) or ("sleep", seconds)
        # the end of every stream: these lines must bring a line starting so
        # "?" first: a search under a huge fixed time would go on for days
        self.final = ["?", "exit", "force", "new", "sd 1", "go"]
        self.answer = "move "
        self.hostile = True   # after the answer: the front-end lines that once wrote korvane.ini

    # ---- files ----
    def make_files(self):
        r = self.r
        self.files["korvane.ini"] = self.make_ini()
        self.log_dir = r.choice(["dir", "dir", "dir", "missing", "file"])
        book_kind = r.choice(["none", "none", "empty", "short", "garbage", "built", "huge-header"])
        if book_kind == "empty":
            self.files["book.dat"] = b""
        elif book_kind == "short":
            self.files["book.dat"] = b"\x01\x00\x00"
        elif book_kind == "garbage":
            self.files["book.dat"] = garbage(r, r.randint(8, 200))
        elif book_kind == "huge-header":
            self.files["book.dat"] = b"\xff\xff\xff\x7f\x10\x00\x00\x00" + garbage(r, 64)
        pgn = "".join(game_pgn(r) for _ in range(r.randint(0, 4)))
        kind = r.choice(["good", "good", "truncated", "garbage", "empty"])
        data = pgn.encode()
        if kind == "truncated":
            data = data[: r.randint(0, len(data))]
        elif kind == "garbage":
            data = garbage(r, r.randint(1, 400))
        elif kind == "empty":
            data = b""
        self.files["games.pgn"] = data
        epd = "".join(random_fen(r) + "\n" for _ in range(r.randint(0, 3)))
        self.files["pos.epd"] = epd.encode() if r.random() < 0.8 else garbage(r, 100)
        if book_kind == "built":
            self.steps.append(("send", "build games.pgn book.dat"))
        self.make_egbb()
        self.make_syzygy()
        if self.tb_files and r.random() < 0.3:
            self.files["korvane.ini"] += b"\nsyzygy_path ./tb/\n"

    # small tables only: a damaged file is probed afresh in every run
    DAMAGEABLE = ["KRvK.rtbw", "KQvK.rtbw", "KPvK.rtbw", "KBNvK.rtbw", "KQvKR.rtbw", "KRvKN.rtbw", "KRvK.rtbz"]

    def make_syzygy(self):
        r = self.r
        if not self.syzygy or not os.path.isdir(self.syzygy):
            return
        names = sorted(n for n in os.listdir(self.syzygy) if n.endswith((".rtbw", ".rtbz")))
        for n in names:
            self.tb_files[n] = "link"
        for _ in range(r.choice([0, 1, 1, 2])):
            t = r.choice([n for n in self.DAMAGEABLE if n in names])
            with open(os.path.join(self.syzygy, t), "rb") as f:
                data = bytearray(f.read())
            how = r.choice(["flips", "flips-behind-tail", "randomised", "half"])
            if how == "flips":
                for _ in range(100):
                    data[r.randrange(len(data))] ^= 1 << r.randrange(8)
            elif how == "flips-behind-tail" and len(data) > 80:
                for _ in range(100):
                    data[r.randrange(64, len(data) - 16)] ^= 1 << r.randrange(8)
            elif how == "randomised":
                data[64:] = garbage(r, max(0, len(data) - 64))
            else:
                data = data[: (len(data) // 2) // 64 * 64 + 16]
            self.tb_files[t] = bytes(data)

    def make_ini(self):
        r = self.r
        lines = ["ht 4", "eht 1", "pht 1", "egbb_path ./egbb/"]
        extra = [
            "mt " + r.choice(["1", "2", "auto", "auto-1", "0", "-3", "99"]),
            "log " + r.choice(["on", "off", "1", "0", "maybe"]),
            "resign " + rand_int(r, ["600", "300"]),
            "egbb_load_type " + rand_int(r, ["1", "0", "3"]),
            "egbb_cache_size " + rand_int(r, ["4", "16"]),
            "name Fuzz Er", "book", "book off", "# comment", "/ comment", "", "build",
            "x" * r.choice([254, 255, 256, 400]),
            "resign\t700", "ht=2", "sd", "merge", "use_iid 0",
        ]
        lines += r.sample(extra, r.randint(0, 6))
        text = "\n".join(lines) + "\n"
        if r.random() < 0.1:
            pos = r.randrange(len(text))
            text = text[:pos] + "\0" + text[pos:]
        if r.random() < 0.05:
            return garbage(r, 300)
        return text.encode()

    def make_egbb(self):
        r = self.r
        if not self.egbb or not os.path.isdir(self.egbb):
            return
        names = sorted(os.listdir(self.egbb))
        for n in names:
            self.egbb_files[n] = "link"
        roll = r.random()
        lib = "vantrix64.dll"
        if roll < 0.1 and lib in names:
            with open(os.path.join(self.egbb, lib), "rb") as f:
                data = f.read()
            self.egbb_files[lib] = data[: r.choice([0, 3, 64, 5000, len(data) // 2])]
        elif roll < 0.2 and lib in names:
            self.egbb_files[lib] = garbage(r, 300)
        tables = [n for n in names if n.endswith(".kbb")]
        for _ in range(r.choice([0, 0, 0, 1, 2])):
            if not tables:
                break
            t = r.choice(tables)
            with open(os.path.join(self.egbb, t), "rb") as f:
                data = bytearray(f.read())
            how = r.choice(["empty", "truncate", "flip", "other"])
            if how == "empty":
                data = bytearray()
            elif how == "truncate":
                data = data[: r.randrange(max(1, len(data)))]
            elif how == "flip" and data:
                data[r.randrange(len(data))] ^= 1 << r.randrange(8)
            else:
                with open(os.path.join(self.egbb, r.choice(tables)), "rb") as f:
                    data = bytearray(f.read())
            self.egbb_files[t] = bytes(data)

    # ---- commands ----
    def command(self):
        r = self.r
        fen = lambda: random_fen(r)
        table = [
            lambda: "protover " + rand_int(r, ["2"]),
            lambda: "xboard", lambda: "computer", lambda: "post", lambda: "nopost", lambda: "random",
            lambda: "option " + r.choice(["resign", "log", "smp_type", "smp_depth", "use_iid", "clear_hash",
                                          "futility_margin", "singular_margin"]) + "=" + rand_int(r, ["1", "0", "5"]),
            lambda: "?", lambda: ".", lambda: "accepted " + r.choice(["setboard", "", "x"]),
            lambda: "rejected " + r.choice(["draw", ""]),
            lambda: "name " + " ".join(r.choice(["Ann", "%s%n", "B", "x" * 50]) for _ in range(r.randint(0, 4))),
            lambda: "st " + rand_int(r, ["1", "2"]), lambda: "sd " + rand_int(r, ["1", "2", "3", "4"]),
            lambda: "level %s %s %s" % (rand_int(r, ["40", "0", "1"]), r.choice(["1", "5", "0:30", "2:x", ":", "0"]
                                        + INTS), rand_int(r, ["0", "1"])),
            lambda: "time " + rand_int(r, ["500", "3000", "10"]), lambda: "otim " + rand_int(r, ["500", "3000"]),
            lambda: "hard", lambda: "easy", lambda: "force", lambda: "exit",
            lambda: "result " + r.choice(["1-0", "0-1", "1/2-1/2", "*", "x"]) + " {fuzz}",
            lambda: "clear_hash", lambda: "new", lambda: "setboard " + fen(),
            lambda: "undo", lambda: "remove", lambda: "go", lambda: "analyze",
            lambda: "ht " + rand_int(r, ["1", "2", "8"]), lambda: "pht " + rand_int(r, ["1", "2"]),
            lambda: "eht " + rand_int(r, ["1", "2"]),
            lambda: r.choice(["mt ", "cores "]) + r.choice(["1", "2", "3", "auto", "auto-1", "auto-99", "0", "-1",
                                                           "32", "2147483647", "abc"]),
            lambda: "egbb_path " + r.choice(["./egbb/", "nowhere", "", "x" * 240]),
            lambda: "egtpath korvane " + r.choice(["./egbb/", "nowhere"]),
            lambda: "egbb_cache_size " + rand_int(r, ["4"]), lambda: "egbb_load_type " + rand_int(r, ["1", "3"]),
            lambda: "book" + r.choice(["", " on", " off", " x"]),
            lambda: "build " + " ".join(r.sample(["games.pgn", "out.dat", "book.dat", "missing.pgn", "50", "8",
                                                  "white", "black", "-1", "0", "abc"], r.randint(0, 5))),
            lambda: "merge " + " ".join(r.sample(["book.dat", "out.dat", "missing.dat", "m.dat", "0.5", "1",
                                                  "-1", "nan", "1e308"], r.randint(0, 5))),
            lambda: "log " + r.choice(["on", "off", "1", "0", "x"]),
            lambda: r.choice(["use_iid ", "futility_margin ", "use_singular ", "singular_margin ", "smp_type ",
                              "smp_depth ", "cluster_depth ", "message_poll_nodes ", "resign "])
                    + rand_int(r, ["0", "1", "4", "40", "125", "YBW", "ABDADA", "SHT"]),
            lambda: "ping " + rand_int(r, ["1", "42"]),
            lambda: "time_usage " + rand_int(r, ["100", "10", "400"]),
            lambda: "weights " + r.choice(["default", "save w.txt", "w.txt", "games.pgn", "missing.txt", ""]),
            lambda: "multipv " + rand_int(r, ["1", "2", "4"]),
            lambda: r.choice(["exclude ", "include "]) + " ".join(random_move_text(r) for _ in range(r.randint(0, 3)))
                    + r.choice(["", " all"]),
            lambda: "syzygy_path " + r.choice(["nowhere", "", "./", "x" * 240, "./tb/", "./tb/", "<empty>"]),
            lambda: "egtpath syzygy " + r.choice(["./tb/", "nowhere"]),
            lambda: "syzygy_verify " + r.choice(["on", "on", "off", "x"]),
            lambda: r.choice(["syzygy_probe_depth ", "syzygy_probe_limit "]) + rand_int(r, ["0", "1", "5", "6"]),
            lambda: "help", lambda: "d", lambda: "mirror", lambda: "history", lambda: "moves",
            lambda: "pvstyle " + rand_int(r, ["0", "1", "2"]),
            lambda: "perft " + r.choice(["0", "1", "2", "3", "-1", "-2147483648", "abc"]),
            lambda: "score",
            lambda: "runeval " + r.choice(["pos.epd", "missing.epd", "games.pgn"]),
            lambda: "sd 2\nrunsearch " + r.choice(["pos.epd", "missing.epd"]),
            lambda: random_move_text(r), lambda: random_move_text(r), lambda: random_move_text(r),
            lambda: r.choice(["", "   ", "\t", "=", "==", "zz", "\x7f", "\x1b[A"]),
            lambda: "x" * r.choice([254, 255, 256, 300, 1000]),
            lambda: garbage(r, r.randint(1, 40)).replace(b"\n", b" ").decode("latin-1"),
        ]
        return r.choice(table)()

    def uci_command(self):
        r = self.r
        moves = " ".join(random_move_text(r) for _ in range(r.randint(0, 6)))
        go_args = [
            lambda: "depth " + rand_int(r, ["1", "2", "3"]), lambda: "movetime " + rand_int(r, ["50", "200"]),
            lambda: "wtime %s btime %s" % (rand_int(r, ["1000", "3000"]), rand_int(r, ["1000", "3000"])),
            lambda: "winc %s binc %s" % (rand_int(r, ["10", "0"]), rand_int(r, ["10", "0"])),
            lambda: "movestogo " + rand_int(r, ["10", "1"]), lambda: "nodes " + rand_int(r, ["1000", "100000"]),
            lambda: "mate " + rand_int(r, ["1", "3"]), lambda: "infinite", lambda: "ponder",
            lambda: "searchmoves " + moves, lambda: r.choice(["", "x", "depth", "wtime"]),
        ]
        table = [
            lambda: "isready", lambda: "ucinewgame", lambda: "uci", lambda: "stop", lambda: "ponderhit",
            lambda: "debug " + r.choice(["on", "off", ""]), lambda: "register later",
            lambda: "position startpos" + (" moves " + moves if r.random() < 0.8 else ""),
            lambda: "position fen " + random_fen(r) + (" moves " + moves if r.random() < 0.5 else ""),
            lambda: "position " + r.choice(["", "fen", "startpos moves", "moves e2e4", "fen 8/8 w"]),
            lambda: "go " + " ".join(r.choice(go_args)() for _ in range(r.randint(0, 3))),
            lambda: "setoption name " + r.choice(["Hash", "Threads", "Ponder", "MultiPV", "use_iid", "time_usage",
                                                  "weights", "futility_margin", "Clear Hash", "Nonsense", ""])
                    + r.choice([" value ", " value", " "]) + rand_int(r, ["1", "2", "8", "true", "false"]),
            lambda: r.choice(["", "xboard", "new", "zz", "\x7f"]),
            lambda: "x" * r.choice([255, 256, 5000]),
        ]
        return r.choice(table)()

    def make_uci_steps(self, count):
        r = self.r
        self.steps.append(("send", "uci"))
        for _ in range(count):
            self.steps.append(("send", self.uci_command()))
            if r.random() < 0.25:
                self.steps.append(("sleep", r.uniform(0.0, 0.3)))
        self.steps.append(("send", "stop"))
        self.final = ["stop", "ucinewgame", "position startpos", "go depth 1"]
        self.answer = "bestmove "

    def make_steps(self, count):
        r = self.r
        if r.random() < 0.15:
            self.make_uci_steps(count)
            return
        for _ in range(count):
            roll = r.random()
            if roll < 0.12:
                # a game: the engine thinks on its clock, maybe pondering
                self.steps += [("send", r.choice(["hard", "easy"])), ("send", "level 0 0:%d 0" % r.randint(1, 5)),
                               ("send", "time %d" % r.randint(10, 3000)), ("send", "go")]
                for _ in range(r.randint(1, 5)):
                    self.steps.append(("sleep", r.uniform(0.0, 0.4)))
                    self.steps.append(("send", self.command() if r.random() < 0.5 else random_move_text(r)))
            elif roll < 0.2:
                # analysis with commands arriving while it runs
                self.steps += [("send", "setboard " + random_fen(r)), ("send", "analyze")]
                for _ in range(r.randint(1, 6)):
                    self.steps.append(("sleep", r.uniform(0.0, 0.3)))
                    self.steps.append(("send", self.command()))
                self.steps.append(("send", "exit"))
            else:
                self.steps.append(("send", self.command()))
                if r.random() < 0.1:
                    self.steps.append(("sleep", r.uniform(0.0, 0.2)))

    def to_json(self):
        enc = lambda b: b.decode("latin-1")
        return json.dumps({
            "seed": self.seed, "log_dir": self.log_dir,
            "files": {k: enc(v) for k, v in self.files.items()},
            "egbb_files": {k: (v if v == "link" else {"bytes": enc(v)}) for k, v in self.egbb_files.items()},
            "tb_files": {k: (v if v == "link" else {"bytes": enc(v)}) for k, v in self.tb_files.items()},
            "syzygy": self.syzygy,
            "egbb": self.egbb, "steps": self.steps, "final": self.final, "answer": self.answer}, indent=1)

    @staticmethod
    def from_json(text):
        d = json.loads(text)
        s = Scenario(d["seed"], d["egbb"], d.get("syzygy", ""))
        s.tb_files = {k: (v if v == "link" else v["bytes"].encode("latin-1")) for k, v in d.get("tb_files", {}).items()}
        s.log_dir = d["log_dir"]
        s.files = {k: v.encode("latin-1") for k, v in d["files"].items()}
        s.egbb_files = {k: (v if v == "link" else v["bytes"].encode("latin-1")) for k, v in d["egbb_files"].items()}
        s.steps = [tuple(x) for x in d["steps"]]
        s.final = d.get("final", s.final)
        s.answer = d.get("answer", s.answer)
        return s

    def lay_out(self, folder):
        for name, data in self.files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        if self.log_dir == "dir":
            os.mkdir(os.path.join(folder, "log"))
        elif self.log_dir == "file":
            open(os.path.join(folder, "log"), "w").close()
        lay_out_tables(os.path.join(folder, "egbb"), self.egbb_files, self.egbb)
        lay_out_tables(os.path.join(folder, "tb"), self.tb_files, self.syzygy)


def lay_out_tables(into, files, source):
    """A table folder: "link" files point into source, the rest are written."""
    if not files:
        return
    os.mkdir(into)
    for name, v in files.items():
        if v == "link":
            os.symlink(os.path.join(source, name), os.path.join(into, name))
        else:
            with open(os.path.join(into, name), "wb") as f:
                f.write(v)


class Engine:
    def __init__(self, binary, folder, stderr_path):
        self.err = open(stderr_path, "wb")
        env = dict(os.environ)
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1")
        self.p = subprocess.Popen([binary], cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=self.err, env=env, start_new_session=True)
        self.lines = queue.Queue()
        self.tail = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.p.stdout:
            line = raw.decode("latin-1").rstrip("\r\n")
            self.tail = (self.tail + [line])[-40:]
            self.lines.put(line)
        self.lines.put(None)

    def send(self, text):
        try:
            self.p.stdin.write(text.encode("latin-1") + b"\n")
            self.p.stdin.flush()
            return True
        except (BrokenPipeError, OSError):
            return False

    def wait_line(self, pred, timeout):
        end = time.time() + timeout
        while True:
            left = end - time.time()
            if left <= 0:
                return False
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                return False
            if line is None:
                return False
            if pred(line):
                return True

    def drain(self):
        while True:
            try:
                if self.lines.get_nowait() is None:
                    self.lines.put(None)
                    return
            except queue.Empty:
                return

    def kill(self):
        try:
            os.killpg(self.p.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.p.wait()
        self.err.close()


def sanitizer_report(path):
    with open(path, "rb") as f:
        text = f.read().decode("latin-1")
    for mark in ("ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer", "ThreadSanitizer"):
        if mark in text:
            at = text.index(mark)
            return text[max(0, at - 200): at + 3000]
    return None


def run(scenario, binary, keep_dir=None):
    """One run; returns None when clean, else the reason."""
    folder = tempfile.mkdtemp(prefix="korvane-fuzz-")
    try:
        scenario.lay_out(folder)
        err = os.path.join(folder, "stderr.txt")
        e = Engine(binary, folder, err)
        reason = None
        quit_sent = False
        for kind, value in scenario.steps:
            if kind == "sleep":
                time.sleep(value)
            elif not e.send(value):
                break
            e.drain()
            if e.p.poll() is not None:
                break
        if e.p.poll() is None:
            # the end of every stream: the engine must still play and leave
            for line in scenario.final:
                e.send(line)
            # a resignation is an answer too: the stream may have set any threshold
            if not e.wait_line(lambda l: l.startswith(scenario.answer) or l == "resign", ANSWER_TIMEOUT):
                reason = "hang: no answer within %ds of %s" % (ANSWER_TIMEOUT, " / ".join(scenario.final))
            else:
                # a front end's option lines never write a file
                if scenario.hostile:
                    for line in ["xboard", "option weights=save korvane.ini", "ping 5 weights save korvane.ini",
                                 "level 40 5 0 weights save korvane.ini",
                                 "setboard %s weights save korvane.ini" % START, "option weights=save"]:
                        e.send(line)
                e.send("quit")
                quit_sent = True
                try:
                    e.p.wait(timeout=ANSWER_TIMEOUT)
                except subprocess.TimeoutExpired:
                    reason = "hang: still running %ds after quit" % ANSWER_TIMEOUT
        ended_by_itself = e.p.poll() is not None
        e.kill()
        status = e.p.returncode
        report = sanitizer_report(err)
        if report:
            reason = "sanitizer report:\n" + report
        elif reason is None and ended_by_itself and status < 0:
            reason = "killed by signal %d" % -status
        elif reason is None and ended_by_itself and status != 0:
            reason = "exit status %d" % status
        elif reason is None and ended_by_itself and not quit_sent:
            reason = "ended before the end of the stream"
        if reason is None and "korvane.ini" in scenario.files:
            with open(os.path.join(folder, "korvane.ini"), "rb") as f:
                if f.read() != scenario.files["korvane.ini"]:
                    reason = "korvane.ini was overwritten"
        if reason and e.tail:
            reason += "\nlast output:\n  " + "\n  ".join(e.tail[-15:])
        return reason
    finally:
        if keep_dir is None:
            shutil.rmtree(folder, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--egbb", default="", help="a folder with the bitbase library and tables")
    ap.add_argument("--syzygy", default="", help="a folder of Syzygy tables, some copied damaged into each run")
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--seeds", default="", help="comma-separated seeds to run first (default: a fixed list)")
    ap.add_argument("--random-seeds", type=int, default=1, help="random seeds after the fixed ones; -1: until time")
    ap.add_argument("--steps", type=int, default=60, help="commands per stream")
    ap.add_argument("--out", default=".", help="folder for the streams of failing runs")
    ap.add_argument("--replay", help="a stream file written by a failing run")
    a = ap.parse_args()
    binary = os.path.abspath(a.binary)
    egbb = os.path.abspath(a.egbb) if a.egbb else ""
    syzygy = os.path.abspath(a.syzygy) if a.syzygy else ""

    if a.replay:
        with open(a.replay) as f:
            s = Scenario.from_json(f.read())
        reason = run(s, binary)
        print("replay:", reason or "clean")
        return 1 if reason else 0

    seeds = [int(x) for x in a.seeds.split(",") if x] if a.seeds else list(FIXED_SEEDS)
    extra = random.SystemRandom().randrange(1, 2 ** 31)
    print("stream fuzzer: fixed seeds %s, random seed %d" % (",".join(map(str, seeds)), extra), flush=True)
    start = time.time()
    runs = failures = 0
    queue_ = list(seeds)
    n_random = 0
    next_random = extra
    while True:
        if queue_:
            seed = queue_.pop(0)
        elif a.random_seeds < 0 or n_random < a.random_seeds:
            seed = next_random
            next_random = random.Random(next_random).randrange(1, 2 ** 31)
            n_random += 1
        else:
            break
        if runs and time.time() - start > a.seconds:
            print("time is up after %d runs" % runs)
            break
        s = Scenario(seed, egbb, syzygy)
        s.make_files()
        s.make_steps(a.steps)
        reason = run(s, binary)
        runs += 1
        if reason:
            failures += 1
            os.makedirs(a.out, exist_ok=True)
            path = os.path.abspath(os.path.join(a.out, "stream-fail-%d.json" % seed))
            with open(path, "w") as f:
                f.write(s.to_json())
            print("FAIL seed %d: %s\n  stream written to %s" % (seed, reason, path), flush=True)
        else:
            print("seed %d clean (%.1fs elapsed)" % (seed, time.time() - start), flush=True)
    print("%d passed, %d failed" % (runs - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
