#!/usr/bin/env python3
"""Whole runs of the built program on multi-part posts made by uuencode
(sharutils) and base64 (coreutils): a set joined beside a taken name, and sets
whose parts arrive over two downloads. Every joined result must decode to the
original bytes.

usage: sets_test.py PATH-TO-ZEMPLARO"""
import base64
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import groupfiles  # noqa: E402

ZEMPLARO = None


def readlines(path):
    with open(path, "rb") as f:
        return f.read().decode("latin-1").split("\r\n")[:-1]


def uuparts(data, name, parts):
    """A uuencode block cut into `parts` pieces of whole lines, each but the
    first beginning with a full line (45 bytes)."""
    lines = groupfiles.uuencode(data, name)
    per = -(-len(lines) // parts)
    chunks = [lines[k * per:(k + 1) * per] for k in range(parts)]
    assert all(len(c[0]) == 61 and c[0][0] == "M" for c in chunks[1:])
    return chunks


def b64parts(data, name, parts):
    """A BASE64 attachment in lines of 72 characters, cut into `parts`
    pieces; the first is a MIME part, with its header, of a multipart body."""
    enc = subprocess.run(["base64", "-w", "72"], input=data, stdout=subprocess.PIPE,
                         check=True).stdout.decode().splitlines()
    per = -(-len(enc) // parts)
    chunks = [enc[k * per:(k + 1) * per] for k in range(parts)]
    assert all(len(c[0]) == 72 for c in chunks[1:])
    chunks[0] = ["The parts follow.", 'Content-Type: multipart/mixed; boundary="----=_sets"', "", "------=_sets",
                 "Content-Type: application/octet-stream", "Content-Transfer-Encoding: base64",
                 f'Content-Disposition: attachment; filename="{name}"', ""] + chunks[0] + ["------=_sets--"]
    return chunks


def b64body(lines):
    start = lines.index("") + 1
    return base64.b64decode("".join(l for l in lines[start:] if l and not l.startswith("--")))


class Sets(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zemplaro-sets-")
        os.makedirs(self.out(""))
        self.rng = random.Random(20261225)
        self.n = 0

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def out(self, name):
        return os.path.join(self.dir, "out", name)

    def outdir(self):
        return sorted(os.listdir(self.out("")))

    def download(self, posts):
        """One run over a group file of the posts (subject, body), shuffled,
        with a talk article and an unrelated single attachment among them."""
        posts = list(posts) + [("talk", ["words"]),
                               ("a first file", ["See:", ""] + groupfiles.uuencode(os.urandom(500), "a.dat"))]
        self.rng.shuffle(posts)
        with open(os.path.join(self.dir, "g.dlu"), "wb") as f:
            for subject, body in posts:
                self.n += 1
                f.write(groupfiles.crlf(groupfiles.article(self.n, f"{self.n}.sets@news.test", subject, body)))
        with open(os.path.join(self.dir, "zemplaro.cfg"), "wb") as f:
            f.write(b"out\\\r\ng.dlu\r\n")
        r = subprocess.run([ZEMPLARO, "-qv"], cwd=self.dir, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "zemplaro.err")))
        # The unrelated attachment is kept for itself; it is not part of a set.
        for name in self.outdir():
            if re.fullmatch(r"a(~\d+)?\.uue", name):
                os.remove(self.out(name))

    def uudecode(self, name):
        subprocess.run(["uudecode", "-o", os.path.join(self.dir, "decoded"), self.out(name)], check=True)
        with open(os.path.join(self.dir, "decoded"), "rb") as f:
            return f.read()

    def test_a_set_beside_a_taken_name_is_joined_into_a_free_one(self):
        data = os.urandom(45 * 30 + 10)
        with open(self.out("x.uue"), "wb") as f:
            f.write(b"an earlier attachment\r\n")
        self.download((f"x.bin ({k + 1}/3)", p) for k, p in enumerate(uuparts(data, "x.bin", 3)))
        self.assertEqual(self.outdir(), ["x.uue", "x~1.uue"])
        with open(self.out("x.uue"), "rb") as f:
            self.assertEqual(f.read(), b"an earlier attachment\r\n")
        self.assertEqual(self.uudecode("x~1.uue"), data)

    def test_sets_that_arrive_over_two_downloads(self):
        uudata = os.urandom(45 * 40 + 7)
        uu = uuparts(uudata, "pic.jpg", 4)
        b64data = os.urandom(54 * 45)
        b64 = b64parts(b64data, "doc.pdf", 3)
        uuposts = [(f"pic.jpg ({k + 1}/4)", p) for k, p in enumerate(uu)]
        b64posts = [(f"Re: doc.pdf [{k + 1}/3]", p) for k, p in enumerate(b64)]

        self.download([uuposts[0], uuposts[2], b64posts[0], b64posts[2]])
        # Nothing is joined, every part is kept, and the index knows both sets.
        self.assertEqual(self.outdir(), ["doc.601", "doc.603", "pic.u01", "pic.u03", "zemplaro.set"])
        self.assertEqual(sorted(readlines(self.out("zemplaro.set"))[1:]),
                         ["6\t3\tdoc\tDOC.PDF []", "u\t4\tpic\tPIC.JPG ()"])

        self.download([uuposts[3], b64posts[1], uuposts[1]])
        self.assertEqual(self.outdir(), ["doc.64", "pic.uue"])
        self.assertEqual(self.uudecode("pic.uue"), uudata)
        self.assertEqual(b64body(readlines(self.out("doc.64"))), b64data)

    def test_parts_sixty_to_sixty_three_keep_their_text(self):
        # Parts 60 to 69 begin with the letter of BASE64 results: their text
        # stays, and the post of 63 parts is joined whole.
        data = os.urandom(45 * 248)  # 63 parts of 4 lines (begin, "`" and end among them)
        posts = [(f"big.bin ({k + 1}/63)", [f"part {k + 1} follows"] + p)
                 for k, p in enumerate(uuparts(data, "big.bin", 63))]
        self.download(posts)
        self.assertEqual(self.outdir(), ["big.uue"])
        self.assertEqual(self.uudecode("big.uue"), data)
        with open(os.path.join(self.dir, "g.dlu"), "rb") as f:
            group = f.read()
        for k in range(63):
            self.assertIn(b"part %d follows\r\n" % (k + 1), group)

    def test_a_later_part_that_comes_before_the_first(self):
        data = os.urandom(45 * 30 + 10)
        posts = [(f"pic.jpg ({k + 1}/3)", p) for k, p in enumerate(uuparts(data, "pic.jpg", 3))]
        self.download([posts[1]])
        # No set knows it yet: it takes the name of the result before it.
        self.assertEqual(self.outdir(), ["a.u02", "zemplaro.set"])
        self.download([posts[2], posts[0]])
        self.assertEqual(self.outdir(), ["pic.uue"])
        self.assertEqual(self.uudecode("pic.uue"), data)


if __name__ == "__main__":
    ZEMPLARO = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
