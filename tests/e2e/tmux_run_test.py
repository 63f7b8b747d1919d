#!/usr/bin/env python3
"""A whole run of the built program on a real terminal (tmux, 80 x 25): the
status box and the closing box appear, a key ends the wait, and the reader's
stand-in records the directory it was started in and the qv.chn it found.

usage: tmux_run_test.py PATH-TO-ZEMPLARO"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

ZEMPLARO = None


def crlf(lines):
    return "".join(l + "\r\n" for l in lines).encode()


class TmuxRun(unittest.TestCase):
    def setUp(self):
        if not shutil.which("tmux"):
            self.skipTest("tmux is not installed")
        self.dir = tempfile.mkdtemp(prefix="zemplaro-tmux-")
        self.sock = f"zemplaro-run-{os.getpid()}"
        os.makedirs(os.path.join(self.dir, "out"))
        os.makedirs(os.path.join(self.dir, "reader"))
        files = {
            "zemplaro.cfg": crlf(["out\\", "g.dlu"]),
            "zemplaro.rbo": crlf(["reader"]),
            "zemplaro.chn": crlf(["first chain line", "second chain line", "third"]),
            "g.dlu": crlf(["220 1 <a@b> article", "Subject: pic.gif", "", "begin 644 pic.gif",
                           "M" + "A" * 60, "end", "."]),
        }
        for name, data in files.items():
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(data)
        reader = os.path.join(self.dir, "reader", "reader.exe")
        with open(reader, "w") as f:
            f.write("#!/bin/sh\npwd > ../reader-record.txt\ncat qv.chn >> ../reader-record.txt\nsleep 30\n")
        os.chmod(reader, 0o755)

    def tearDown(self):
        subprocess.run(["tmux", "-L", self.sock, "kill-server"], stderr=subprocess.DEVNULL)
        shutil.rmtree(self.dir, ignore_errors=True)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.sock, *args], stdout=subprocess.PIPE, check=True,
                              text=True, encoding="utf-8", errors="replace").stdout

    def wait_for(self, text, escapes=False):
        deadline = time.time() + 20
        while time.time() < deadline:
            pane = self.tmux("capture-pane", "-p", *(["-e"] if escapes else []), "-t", "run")
            if text in pane:
                return pane
            time.sleep(0.1)
        self.fail(f"{text!r} never appeared; the pane shows:\n{pane}")

    def test_run_to_the_closing_box_and_into_the_reader(self):
        self.tmux("new-session", "-d", "-s", "run", "-x", "80", "-y", "25", "-c", self.dir,
                  f"TERM=tmux-256color LC_ALL=C.UTF-8 {ZEMPLARO}; sleep 30")
        pane = self.wait_for("Press any key now")
        rows = pane.split("\n")
        self.assertEqual(rows[0][4:].rstrip(), "┌" + "─" * 20 + "┬" + "─" * 14 + "┬" + "─" * 25 + "┐")
        self.assertIn(" ZEMPLARO 3.2 ", rows[1])
        self.assertIn("Extracting binaries from QV group:", rows[4])
        self.assertIn("g.dlu", rows[4])
        self.assertIn("UUENCODEs saved:    1  pic.uue", rows[11])
        self.assertIn("Cleaning up.", rows[12])
        self.assertEqual(rows[16][4:67], "└┬" + "─" * 17 + "┴" + "─" * 23 + "┴" + "─" * 17 + "┬┘")
        self.assertIn("ZEMPLARO has finished processing.  Press any key now", rows[17])
        coloured = self.wait_for("Press any key now", escapes=True)
        self.assertRegex(coloured, r"\x1b\[[0-9;]*(94|34)m[^\x1b]*ZEMPLARO has finished")
        self.tmux("send-keys", "-t", "run", "x")
        record = os.path.join(self.dir, "reader-record.txt")
        deadline = time.time() + 20
        while time.time() < deadline and not (os.path.exists(record) and os.path.getsize(record) > 0):
            time.sleep(0.1)
        time.sleep(0.2)
        with open(record, "rb") as f:
            got = f.read()
        where = os.path.realpath(os.path.join(self.dir, "reader")).encode()
        self.assertEqual(got, where + b"\n" + crlf(["first chain line", "second chain line"]))
        self.assertIn("Returning to Quovanda...", self.tmux("capture-pane", "-p", "-t", "run"))
        with open(os.path.join(self.dir, "out", "pic.uue"), "rb") as f:
            self.assertEqual(f.read(), crlf(["begin 644 pic.gif", "M" + "A" * 60, "end"]))


if __name__ == "__main__":
    ZEMPLARO = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
