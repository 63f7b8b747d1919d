#!/usr/bin/env python3
"""The program on real terminals (tmux): what terminfo, NO_COLOR and the
locale say, terminals of other sizes, where the prompt lands, signals in the
middle of a run, and Ctrl-Z, fg and a resize at the closing box.

usage: tmux_terminal_test.py PATH-TO-ZEMPLARO PATH-TO-LIBZFAULT"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

ZEMPLARO = None
ZFAULT = None
UTF8 = {"TERM": "tmux-256color", "LC_ALL": "C.UTF-8"}
ARTICLE = ["220 1 <a@b> article", "Subject: pic.gif", "", "begin 644 pic.gif", "M" + "A" * 60, "end", "."]
TOP_ROW = "┌" + "─" * 20 + "┬" + "─" * 14 + "┬" + "─" * 25 + "┐"


def crlf(lines):
    return b"".join((l if isinstance(l, bytes) else l.encode()) + b"\r\n" for l in lines)


def poll(what, done, seconds=15):
    deadline = time.time() + seconds
    while True:
        got = what()
        if done(got) or time.time() > deadline:
            return got
        time.sleep(0.03)


class Terminal(unittest.TestCase):
    def setUp(self):
        if not shutil.which("tmux"):
            self.skipTest("tmux is not installed")
        self.dir = tempfile.mkdtemp(prefix="zemplaro-term-")
        self.base = f"zemplaro-term-{os.getpid()}-{self._testMethodName}"
        self.socks = []
        for d in ("out", "reader"):
            os.makedirs(self.path(d))
        self.write("zemplaro.rbo", crlf(["reader"]))
        self.write("zemplaro.chn", crlf(["one", "two"]))
        self.write("g.dlu", crlf(ARTICLE))
        self.config(["out\\", "g.dlu"])
        reader = self.path("reader", "reader.exe")
        with open(reader, "w") as f:
            f.write("#!/bin/sh\necho started > ../reader-record.txt\n")
        os.chmod(reader, 0o755)

    def tearDown(self):
        for sock in self.socks:
            subprocess.run(["tmux", "-L", sock, "kill-server"], stderr=subprocess.DEVNULL)
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def config(self, lines):
        self.write("zemplaro.cfg", crlf(lines))

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.sock, "-f", "/dev/null", *args], stdout=subprocess.PIPE,
                              check=True, text=True, encoding="utf-8", errors="replace").stdout

    def start(self, command, size=(80, 25), env=UTF8, wait_for_go=False):
        """Runs `command` (sh) in a new pane of the given size, which stays
        a minute after it. With wait_for_go, the command waits for go()."""
        # A server of its own for every pane: one being shut down is never met.
        if self.socks:
            subprocess.run(["tmux", "-L", self.sock, "kill-server"], stderr=subprocess.DEVNULL)
        self.sock = f"{self.base}-{len(self.socks)}"
        self.socks.append(self.sock)
        with open(self.path("run.sh"), "w") as f:
            if wait_for_go:
                f.write("while [ ! -e go ]; do sleep 0.02; done\n")
            for k, v in env.items():
                f.write(f"export {k}='{v}'\n")
            f.write(command + "\n")
            f.write("sleep 60\n")  # the pane stays as the run left it
        self.tmux("new-session", "-d", "-s", "t", "-x", str(size[0]), "-y", str(size[1]), "-c", self.dir,
                  "sh ./run.sh")

    def go(self):
        self.write("go", b"")

    def pane(self, *flags):
        return self.tmux("capture-pane", "-p", *flags, "-t", "t")

    def wait_pane(self, text, *flags, seconds=15):
        got = poll(lambda: self.pane(*flags), lambda p: text in p, seconds)
        self.assertIn(text, got)
        return got

    def zemplaro(self, args=""):
        return f"{ZEMPLARO} {args}; echo \"PROMPT $?\""

    def prompt_row(self):
        rows = self.wait_pane("PROMPT").split("\n")
        return next(i for i, r in enumerate(rows) if r.startswith("PROMPT")) + 1, rows


def foreground_at(line, text):
    """The foreground colour (SGR number) a captured line (capture-pane -e)
    shows `text` in; 39 for the terminal's own."""
    fg = 39
    for m in re.finditer(r"\x1b\[([0-9;]*)m", line[:line.index(text)]):
        for p in (m.group(1) or "0").split(";"):
            n = int(p or 0)
            if n == 0 or n == 39 or 30 <= n <= 37 or 90 <= n <= 97:
                fg = 39 if n == 0 else n
    return fg


class TerminalKinds(Terminal):
    def test_nothing_drawn_and_no_wait_on_a_dumb_terminal_or_off_the_terminal(self):
        # The keyboard is the terminal both times, but nobody sees a box.
        for env, redirect in (({"TERM": "dumb", "LC_ALL": "C.UTF-8"}, ""), (UTF8, " > screen.txt")):
            with self.subTest(env=env, redirect=redirect):
                self.write("g.dlu", crlf(ARTICLE))
                self.start(self.zemplaro() .replace("; echo", redirect + "; echo", 1), env=env)
                row, rows = self.prompt_row()
                self.assertIn("PROMPT 0", rows[row - 1])
                pane = "\n".join(rows)
                self.assertNotIn("ZEMPLARO", pane)
                self.assertNotIn("┌", pane)
                self.assertEqual(self.read("reader-record.txt"), b"started\n")
                self.assertIn(b"pic.uue", self.read("g.dlu"))
                os.remove(self.path("reader-record.txt"))
                shutil.rmtree(self.path("out"))
                os.makedirs(self.path("out"))

    def test_no_color_draws_the_box_without_colours(self):
        self.start(self.zemplaro("-qv"), env={**UTF8, "NO_COLOR": "1"})
        self.prompt_row()
        coloured = self.pane("-e")
        self.assertIn(TOP_ROW, coloured)
        self.assertIsNone(re.search(r"\x1b\[[0-9;]*(3[0-7]|9[0-7]|4[0-7])m", coloured), coloured[:400])
        # The same run with colours has them.
        self.write("g.dlu", crlf(ARTICLE))
        self.start(self.zemplaro("-qv"))
        self.prompt_row()
        self.assertRegex(self.pane("-e"), r"\x1b\[[0-9;]*91m")

    def test_latin1_locale_gets_its_own_bytes_and_stand_ins(self):
        localedef = shutil.which("localedef")
        if not localedef or not os.path.isdir("/usr/share/i18n/charmaps"):
            self.skipTest("localedef or the locale sources are not installed")
        locales = self.path("locales")
        os.makedirs(locales)
        r = subprocess.run([localedef, "-c", "-i", "en_US", "-f", "ISO-8859-1", os.path.join(locales, "en_US.ISO-8859-1")],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertTrue(os.path.isdir(os.path.join(locales, "en_US.ISO-8859-1")), r.stderr)
        # A group file whose name holds code page 437's e acute (0x82).
        name = b"caf\x82.dlu"
        with open(os.path.join(self.dir.encode(), name), "wb") as f:
            f.write(crlf(ARTICLE))
        self.config([b"out\\", name])
        self.start(self.zemplaro("-qv"), env={"TERM": "tmux-256color", "LOCPATH": locales,
                                              "LC_ALL": "en_US.ISO-8859-1"}, wait_for_go=True)
        self.tmux("pipe-pane", "-t", "t", f"cat > '{self.path('raw')}'")
        self.go()
        self.prompt_row()
        raw = poll(lambda: self.read("raw"), lambda b: b"PROMPT" in b)
        self.assertIn(b"+" + b"-" * 20 + b"+" + b"-" * 14 + b"+" + b"-" * 25 + b"+", raw)
        self.assertIn(b"| ", raw)
        self.assertIn(b"caf\xe9.dlu", raw)  # Latin-1's own e acute
        self.assertNotIn("┌".encode(), raw)
        self.assertNotIn(b"\xe2\x94", raw)  # no UTF-8 box drawing at all
        self.assertIsNone(re.search(rb"[\xc0-\xf4][\x80-\xbf]", raw))

    def test_sizes_clip_the_screen_and_the_prompt_lands_below_it(self):
        # A missing output directory: a failure on the error line, row 22 (to
        # column 67 with the box); the note comes when the terminal hid any of it.
        self.config(["nodir\\", "g.dlu"])
        for cols, rows, prompt, note in ((80, 25, 23, False), (100, 30, 23, False), (80, 24, 23, False),
                                         (80, 21, None, True), (66, 25, None, True), (60, 20, None, True)):
            with self.subTest(size=f"{cols} x {rows}"):
                self.write("g.dlu", crlf(ARTICLE))
                self.start(self.zemplaro("-qv"), size=(cols, rows))
                row, lines = self.prompt_row()
                joined = self.tmux("capture-pane", "-p", "-J", "-S", "-", "-t", "t")
                self.assertEqual("did not fit the" in joined, note, joined)
                if note:
                    self.assertIsNone(self.note_in(joined, cols, rows))
                if prompt:
                    self.assertEqual(row, prompt, "\n".join(lines))
                    self.assertEqual(lines[0][4:cols], TOP_ROW[:cols - 4])
                if rows >= 22:
                    self.assertIn("Code  76 Path not found", joined)
                self.assertIn(TOP_ROW[:cols - 4], joined)


    def note_in(self, joined, cols, rows):
        """What is wrong with the note on a hidden screen in the pane's text:
        one line of its own, under the screen, before the prompt."""
        notes = [l for l in joined.split("\n") if "did not fit" in l]
        if len(notes) != 1:
            return f"{len(notes)} notes: {joined}"
        if not notes[0].startswith(f"zemplaro: the screen did not fit the {cols} x {rows} terminal"):
            return notes[0]
        if os.path.realpath(self.path("zemplaro.err")) not in notes[0]:
            return "the error log is not named: " + notes[0]
        if joined.index("did not fit") > joined.index("PROMPT"):
            return "the note comes after the prompt"
        return None

    def test_the_note_on_a_hidden_screen_comes_before_the_reader(self):
        # The reader's own way: no -qv, a key at the closing box, then the
        # program becomes the reader, which writes at once.
        with open(self.path("reader", "reader.exe"), "w") as f:
            f.write("#!/bin/sh\necho READER STARTED\necho started > ../reader-record.txt\n")
        self.config(["nodir\\", "g.dlu"])
        for cols, rows, note in ((80, 21, True), (80, 24, False)):
            with self.subTest(size=f"{cols} x {rows}"):
                self.write("g.dlu", crlf(ARTICLE))
                self.start(self.zemplaro(), size=(cols, rows))
                self.wait_pane("ZEMPLARO has finished")
                self.tmux("send-keys", "-t", "t", "x")
                self.wait_pane("PROMPT 0")
                joined = self.tmux("capture-pane", "-p", "-J", "-S", "-", "-t", "t")
                self.assertEqual("did not fit the" in joined, note, joined)
                if note:
                    self.assertIsNone(self.note_in(joined, cols, rows))
                    self.assertLess(joined.index("did not fit"), joined.index("READER STARTED"), joined)
                self.assertIn("READER STARTED", joined)


class Signals(Terminal):
    def test_a_signal_in_the_middle_restores_the_terminal_and_removes_the_scratch(self):
        # Caught while results are written slowly (the screen has been drawn
        # by then), with the presort and without: the presort writes nothing,
        # and the pass reads its sorted version.
        articles = []
        for n in range(40):
            articles += [f"220 {n} <a{n}@b> article", f"Subject: pic{n}.gif", "", f"begin 644 pic{n}.gif",
                         "M" + "A" * 60, "end", "."]
        group = crlf(articles)
        for sig, args, stall, ms, scratch in ((signal.SIGTERM, "-qv -sort", "/out/", "40", "g.$$$"),
                                              (signal.SIGHUP, "-qv", "/out/", "40", "g.$$$"),
                                              (signal.SIGQUIT, "-qv -sort", "/out/", "40", "g.$$$")):
            with self.subTest(signal=sig.name, args=args):
                self.write("g.dlu", group)
                log = self.path("zfault.log")
                if os.path.exists(log):
                    os.remove(log)
                command = (f"stty -g > modes-before; ulimit -c 0\n"
                           f"sh -c 'echo $$ > pid; LD_PRELOAD={ZFAULT} exec {ZEMPLARO} {args}'\n"
                           f"echo \"PROMPT $?\"; stty -g > modes-after")
                env = {**UTF8, "ZFAULT_STALL": stall, "ZFAULT_LOG": log}
                if ms:
                    env["ZFAULT_STALL_MS"] = ms
                self.start(command, env=env)
                poll(lambda: os.path.exists(log) and os.path.getsize(log) > 0, bool)
                self.assertTrue(os.path.exists(log), "the run never reached the stalled write")
                if ms:
                    self.wait_pane("UUENCODEs saved:")
                self.assertTrue(os.path.exists(self.path(scratch)))
                os.kill(int(self.read("pid")), sig)
                row, rows = self.prompt_row()
                self.assertEqual(rows[row - 1].strip(), f"PROMPT {128 + sig}")
                if ms:
                    self.assertGreaterEqual(row, 18)  # below the status box
                self.assertFalse(os.path.exists(self.path(scratch)), os.listdir(self.dir))
                self.assertEqual([n for n in os.listdir(self.dir) if n.endswith(".$$$") or n.startswith("zzzz")], [])
                self.assertEqual(self.read("g.dlu"), group)
                poll(lambda: os.path.exists(self.path("modes-after")) and os.path.getsize(self.path("modes-after")), bool)
                self.assertEqual(self.read("modes-after"), self.read("modes-before"))
                self.assertEqual(self.tmux("display-message", "-p", "-t", "t", "#{cursor_flag}").strip(), "1")
                self.assertEqual(foreground_at(self.pane("-e").split("\n")[row - 1], "PROMPT"), 39)
                for n in ("pid", "modes-before", "modes-after"):
                    os.remove(self.path(n))
                shutil.rmtree(self.path("out"))
                os.makedirs(self.path("out"))


class ClosingBox(Terminal):
    def test_ctrl_z_and_fg_go_back_to_waiting_for_one_key(self):
        # A group file of some MB: its files' transfer threads are still
        # there at the closing box, and the stop and the going on must not
        # meet them (the handlers read what the program's thread writes).
        articles = []
        for n in range(300):
            articles += [f"220 {n} <a{n}@b> article", f"Subject: pic{n}.gif", "", f"begin 644 pic{n}.gif"]
            articles += ["M" + "A" * 60] * 150 + ["end", "."]
        self.write("g.dlu", crlf(articles))
        self.start("export PS1='$ '; exec bash --norc --noprofile -i")
        self.wait_pane("$")
        # The command alone: a job stopped inside a list lets the list go on.
        self.tmux("send-keys", "-t", "t", ZEMPLARO, "Enter")
        self.wait_pane("Press any key now")
        for _ in range(2):  # and again: each stop is met afresh
            self.tmux("send-keys", "-t", "t", "C-z")
            stopped = self.wait_pane("Stopped")
            rows = stopped.split("\n")
            at = next(i for i, r in enumerate(rows) if "Stopped" in r)
            self.assertGreaterEqual(at + 1, 21)  # the shell's lines go below the box
            self.assertEqual(foreground_at(self.pane("-e").split("\n")[at], "Stopped"), 39)
            self.tmux("send-keys", "-t", "t", "fg", "Enter")
            # Drawn afresh: the box again, the shell's lines gone.
            again = poll(lambda: self.pane(), lambda p: "Press any key now" in p and "Stopped" not in p)
            self.assertNotIn("Stopped", again)
            self.assertIn("Press any key now", again)
            time.sleep(0.3)  # a moment's look at it, as a user takes, before the next key
        # One key, without Enter, ends the wait.
        self.tmux("send-keys", "-t", "t", "x")
        poll(lambda: os.path.exists(self.path("reader-record.txt")) and os.path.getsize(self.path("reader-record.txt")), bool)
        self.assertEqual(self.read("reader-record.txt"), b"started\n")
        self.tmux("send-keys", "-t", "t", "echo \"STATUS $?\"", "Enter")
        self.wait_pane("STATUS 0")

    def test_a_resize_while_waiting_draws_the_box_anew(self):
        self.start(self.zemplaro(), size=(50, 20))
        clipped = self.wait_pane("ZEMPLARO has finished")
        self.assertNotIn("Press any key", clipped)
        self.tmux("resize-window", "-t", "t", "-x", "80", "-y", "25")
        whole = self.wait_pane("Press any key now      │")
        rows = whole.split("\n")
        self.assertEqual(rows[0][4:], TOP_ROW)
        self.assertEqual(rows[19][5:66], "└" + "─" * 59 + "┘")
        self.tmux("send-keys", "-t", "t", "x")
        self.wait_pane("PROMPT 0")


if __name__ == "__main__":
    ZEMPLARO = os.path.abspath(sys.argv.pop(1))
    ZFAULT = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
