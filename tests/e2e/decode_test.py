#!/usr/bin/env python3
"""Whole runs of the built program with -decode on attachments made by
encoders of other hands: uuencode (sharutils), base64 (coreutils), Python's
email package, mpack, uuenview -y and Python's yenc and sabyenc3 modules.
Every decoded file must be byte for byte the file that was encoded; a
damaged result is logged and decoded into nothing.

usage: decode_test.py PATH-TO-ZEMPLARO"""
import base64
import hashlib
import os
import random
import runpy
import shutil
import subprocess
import sys
import tempfile
import unittest
from email.header import Header
from email.message import EmailMessage

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
import groupfiles  # noqa: E402

# The yEnc modules come with the system's Python (python3-yenc, python3-sabyenc).
sys.path.append("/usr/lib/python3/dist-packages")
try:
    import sabyenc3  # noqa: E402
    import yenc  # noqa: E402
except ImportError:
    if sys.executable == "/usr/bin/python3" or not os.path.exists("/usr/bin/python3"):
        raise
    os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)

ZEMPLARO = None


def lines_of(data):
    """Encoder output as lines of bytes, without their line ends."""
    out = data.split(b"\n")
    if out and out[-1] == b"":
        out.pop()
    return [l[:-1] if l.endswith(b"\r") else l for l in out]


def article(n, subject, body, headers=()):
    """An article as a news server sends it: status line, headers, the body
    with every line beginning "." given one more in front, the "." line."""
    head = [f"220 {n} <{n}.decode@news.test> article", "From: someone@test.invalid",
            "Newsgroups: alt.binaries.test", f"Subject: {subject}", f"Message-ID: <{n}.decode@news.test>"]
    out = [h.encode("latin-1") for h in head] + [h.encode("latin-1") if isinstance(h, str) else h for h in headers]
    out.append(b"")
    for l in body:
        l = l.encode("latin-1") if isinstance(l, str) else l
        out.append(b"." + l if l.startswith(b".") else l)
    out.append(b".")
    return b"".join(l + b"\r\n" for l in out)


def uuencode(data, name):
    return lines_of(subprocess.run(["uuencode", name], input=data, stdout=subprocess.PIPE, check=True).stdout)


def mimeparts(msg):
    """The header lines (but Subject) and body lines of an email message."""
    lines = lines_of(msg.as_bytes())
    end = lines.index(b"")
    return [h for h in lines[:end] if not h.startswith(b"Subject:")], lines[end + 1:]


def uuenview(data, name, tmp, lines=0):
    """uuenview -y of a file `name` holding `data`: one text, or with
    `lines` the texts of its parts."""
    path = os.path.join(tmp, name)
    with open(path, "wb") as f:
        f.write(data)
    if not lines:
        return [subprocess.run(["uuenview", "-y", name], cwd=tmp, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               check=True).stdout]
    outdir = os.path.join(tmp, "parts")
    os.makedirs(outdir, exist_ok=True)
    subprocess.run(["uuenview", "-y", f"-{lines}", "-od", outdir, name], cwd=tmp, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    parts = []
    for p in sorted(os.listdir(outdir)):
        with open(os.path.join(outdir, p), "rb") as f:
            parts.append(f.read())
        os.remove(os.path.join(outdir, p))
    return parts


class Decode(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zemplaro-decode-")
        self.tmp = tempfile.mkdtemp(prefix="zemplaro-decode-src-")
        os.makedirs(os.path.join(self.dir, "out"))
        self.rng = random.Random(20261225)
        self.n = 0

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def data(self, size):
        return self.rng.randbytes(size)

    def article(self, subject, body, headers=()):
        self.n += 1
        return article(self.n, subject, body, headers)

    def run_zemplaro(self, articles, options="-qv -decode"):
        with open(os.path.join(self.dir, "alt.dlu"), "wb") as f:
            f.write(b"".join(articles))
        with open(os.path.join(self.dir, "zemplaro.cfg"), "wb") as f:
            f.write(b"out\\\r\nalt.dlu\r\n")
        r = subprocess.run([ZEMPLARO] + options.split(), cwd=self.dir, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        return r.returncode, self.log()

    def log(self):
        path = os.path.join(self.dir, "zemplaro.err")
        if not os.path.exists(path):
            return []
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace").split("\r\n")[:-1]

    def out(self):
        d = os.path.join(self.dir, "out")
        files = {}
        for n in os.listdir(d):
            with open(os.path.join(d, n), "rb") as f:
                files[n] = f.read()
        return files

    def test_every_encoder_gives_the_original_back(self):
        originals, articles = {}, []

        def keep(name, size):
            originals[name] = self.data(size)
            return originals[name]

        # uuencode: one article, and three articles of one post.
        articles.append(self.article("photo.jpg", [b"Here:", b""] + uuencode(keep("photo.jpg", 20000), "photo.jpg")))
        uu = uuencode(keep("big file.bin", 45 * 300 + 14), "big file.bin")
        per = -(-len(uu) // 3)
        for k in range(3):
            articles.append(self.article(f"big file.bin ({k + 1}/3)", uu[k * per:(k + 1) * per]))

        # base64 in a MIME part, its data over three articles in 72-character lines.
        enc = lines_of(subprocess.run(["base64", "-w", "72"], input=keep("multi.bin", 9000), stdout=subprocess.PIPE,
                                      check=True).stdout)
        per = -(-len(enc) // 3)
        first = [b"------=_Part_1", b"Content-Type: application/octet-stream", b"Content-Transfer-Encoding: base64",
                 b'Content-Disposition: attachment; filename="multi.bin"', b""] + enc[:per] + [b"------=_Part_1--"]
        articles.append(self.article("multi.bin (1/3)", first,
                                     ["MIME-Version: 1.0", 'Content-Type: multipart/mixed; boundary="----=_Part_1"']))
        articles.append(self.article("multi.bin (2/3)", enc[per:2 * per]))
        articles.append(self.article("multi.bin (3/3)", enc[2 * per:]))

        # Python's email package: RFC 2231 names, short and continued; an RFC 2047 one.
        for name in ("r\u00e9sum\u00e9 2026.pdf", "\u65e5\u672c\u8a9e\u306e\u3068\u3066\u3082\u9577\u3044"
                     "\u540d\u524d\u306e\u30d5\u30a1\u30a4\u30eb\u3067\u3059\u3088\u3002.bin"):
            msg = EmailMessage()
            msg["Subject"] = "see attached"
            msg.set_content("Attached.\n")
            msg.add_attachment(keep(name, 3000), maintype="application", subtype="octet-stream", filename=name)
            headers, body = mimeparts(msg)
            articles.append(self.article("see attached", body, headers))
        old = "f\u00e4llt.png"
        word = Header(old, "utf-8").encode()
        b64 = base64.encodebytes(keep(old, 2000)).decode().splitlines()
        articles.append(self.article("old mail", b64, ["Content-Type: image/png", "Content-Transfer-Encoding: base64",
                                                       f'Content-Disposition: attachment; filename="{word}"']))

        # mpack: a name with blanks.
        src = os.path.join(self.tmp, "my file.bin")
        with open(src, "wb") as f:
            f.write(keep("my file.bin", 5000))
        subprocess.run(["mpack", "-s", "my file", "-o", "mpack.msg", "my file.bin"], cwd=self.tmp, check=True)
        with open(os.path.join(self.tmp, "mpack.msg"), "rb") as f:
            mp = f.read()
        headers, body = [], lines_of(mp)
        end = body.index(b"")
        headers, body = [h for h in body[:end] if not h.startswith(b"Subject:")], body[end + 1:]
        articles.append(self.article("my file", body, headers))

        # yEnc: uuenview -y whole and in three parts, the yenc and sabyenc3 modules.
        articles.append(self.article("clip.avi", lines_of(uuenview(keep("clip.avi", 30000), "clip.avi", self.tmp)[0])))
        parts = uuenview(keep("movie.mkv", 100000), "movie.mkv", self.tmp, lines=300)
        self.assertEqual(len(parts), 3)
        for k, p in enumerate(parts):
            articles.append(self.article(f"movie.mkv ({k + 1}/3) yEnc", lines_of(p)))
        e = yenc.Encoder()
        e.feed(keep("module.dat", 7000))
        e.terminate()
        articles.append(self.article("module.dat", [b"=ybegin line=128 size=7000 name=module.dat"] +
                                     lines_of(e.getEncoded()) + [b"=yend size=7000 crc32=" + e.getCrc32().encode()]))
        data = keep("saby.dat", 6000)
        encoded, crc = sabyenc3.encode(data)
        articles.append(self.article("saby.dat", [b"=ybegin line=128 size=6000 name=saby.dat"] + lines_of(encoded) +
                                     [b"=yend size=6000 crc32=%08x" % crc]))

        articles.append(self.article("just talk", [b"no attachments"]))
        self.rng.shuffle(articles)
        status, log = self.run_zemplaro(articles)
        self.assertEqual((status, log), (0, []))
        out = self.out()
        for name, data in originals.items():
            self.assertIn(name, out)
            self.assertEqual(hashlib.sha256(out[name]).hexdigest(), hashlib.sha256(data).hexdigest(), name)

    def test_names_and_names_taken(self):
        # (The result takes its name from the text before the first ".", which must
        # name no directory; the decoded file from the last component.)
        given = {"report.d/../../etc/passwd": "passwd", "win.txt\\..\\C:autoexec.bat": "autoexec.bat",
                 "bell\x07and\x1b[31mred.txt": "bell_and_[31mred.txt", " blanks around .txt ": "blanks around .txt",
                 "zemplaro.cfg": "zemplaro~1.cfg", "pic.u01": "pic.u01.bin"}
        articles = []
        for name in given:
            articles.append(self.article("file", [b""] + uuencode(name.encode(), name)))
        twice = [self.data(100), self.data(200)]
        for d in twice:
            articles.append(self.article("same.txt", uuencode(d, "same.txt")))
        status, log = self.run_zemplaro(articles)
        self.assertEqual((status, log), (0, []))
        out = self.out()
        for name, decoded in given.items():
            self.assertEqual(out.get(decoded), name.encode(), decoded)
        self.assertEqual(sorted([out["same.txt"], out["same~1.txt"]]), sorted(twice))
        self.assertEqual(sorted(os.listdir(self.dir)), ["alt.dlu", "out", "zemplaro.cfg"])

    def test_damaged_results_are_logged_and_decode_into_nothing(self):
        uu = uuencode(self.data(4500), "short.bin")
        uu[5] = uu[5][:-1]
        b64 = base64.encodebytes(self.data(3000)).decode().splitlines()
        b64[3] = b64[3][:10] + "*" + b64[3][11:]
        e = yenc.Encoder()
        e.feed(self.data(3000))
        e.terminate()
        crc = "%08x" % (int(e.getCrc32(), 16) ^ 0x10)
        articles = [self.article("short.bin", uu),
                    self.article("pic", b64, ["Content-Transfer-Encoding: base64",
                                              'Content-Disposition: attachment; filename="pic.png"']),
                    self.article("y.dat", [b"=ybegin line=128 size=3000 name=y.dat"] + lines_of(e.getEncoded()) +
                                 [b"=yend size=3000 crc32=" + crc.encode()])]
        status, log = self.run_zemplaro(articles)
        self.assertEqual(status, 1)
        self.assertEqual(len(log), 3, log)
        self.assertTrue(log[0].startswith("Code  13 Type mismatch in decode pic.64: line 7: "), log)
        self.assertTrue(log[1].startswith("Code  59 Bad record length in decode short.uue: line 6: "), log)
        self.assertTrue(log[2].startswith(f"Code  13 Type mismatch in decode y.yen: line "), log)
        self.assertTrue(log[2].endswith(f"=yend says crc32={crc}"), log)
        self.assertEqual(sorted(self.out()), ["pic.64", "short.uue", "y.yen"])

    def test_second_run_decodes_nothing_again_and_without_the_option_nothing_is_decoded(self):
        articles = [self.article("a.bin", uuencode(self.data(1000), "a.bin"))]
        self.assertEqual(self.run_zemplaro(articles, "-qv"), (0, []))
        self.assertEqual(sorted(self.out()), ["a.uue"])
        # The group file now holds the notice; a result of an earlier run is not decoded.
        with open(os.path.join(self.dir, "alt.dlu"), "rb") as f:
            rewritten = f.read()
        self.assertEqual(self.run_zemplaro([rewritten]), (0, []))
        self.assertEqual(sorted(self.out()), ["a.uue"])
        articles = [self.article("b.bin", uuencode(self.data(1000), "b.bin"))]
        self.assertEqual(self.run_zemplaro(articles), (0, []))
        self.assertEqual(sorted(self.out()), ["a.uue", "b.bin", "b.uue"])
        with open(os.path.join(self.dir, "alt.dlu"), "rb") as f:
            rewritten = f.read()
        self.assertEqual(self.run_zemplaro([rewritten]), (0, []))
        self.assertEqual(sorted(self.out()), ["a.uue", "b.bin", "b.uue"])

    def test_the_demo_gives_its_original_files_back(self):
        examples = runpy.run_path(os.path.join(HERE, "..", "..", "tools", "make-examples.py"))
        demo = os.path.join(self.dir, "demo")
        examples["write"](demo)
        r = subprocess.run([ZEMPLARO, "-qv", "-decode"], cwd=demo, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        out = os.path.join(demo, "out")
        self.assertEqual(sorted(os.listdir(out)), sorted([".keep", "chart.64", "notes.uue", "photo.uue"] +
                                                         list(examples["ORIGINALS"])))
        for name, data in examples["ORIGINALS"].items():
            with open(os.path.join(out, name), "rb") as f:
                self.assertEqual(f.read(), data, name)


if __name__ == "__main__":
    ZEMPLARO = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
