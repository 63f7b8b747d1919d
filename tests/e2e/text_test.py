#!/usr/bin/env python3
"""Text stays text: whole runs of the built program on generated group files
of mail and news as a server sends them (dot-stuffed bodies, PGP-signed and
forwarded mail, multipart mail of text and BASE64 parts, text lines that look
like the lines that end or start a result or an article). Every line is found
afterwards in the rewritten group file or in a result file, but for the MIME
header and boundary lines that are dropped; a second run changes no byte and
makes no file.

usage: text_test.py PATH-TO-ZEMPLARO"""
import base64
import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest
from email.mime.application import MIMEApplication
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import groupfiles  # noqa: E402

ZEMPLARO = None


def mail_lines(msg):
    return msg.as_bytes().decode("ascii").replace("\r\n", "\n").split("\n")


class Generated:
    """The articles of one group file, and which of their lines may go: a
    dropped line is a MIME header line of a header block or a boundary line
    of its article beginning "-----"."""

    def __init__(self, rng):
        self.rng = rng
        self.articles = []
        self.droppable = set()
        self.n = 0

    def tag(self):
        self.n += 1
        return f"[{self.n}]"

    def text(self, k):
        """Text lines that only look like something else, each one unique."""
        t = self.tag
        kinds = [
            lambda: f"plain words {t()}",
            lambda: f".TH PAGE 1 {t()}",          # stuffed to "..TH" by the server
            lambda: f"..and then {t()}",
            lambda: "end",
            lambda: f"220 volts {t()}",
            lambda: f"2200 metres {t()}",
            lambda: f"Subject: a quoted subject (1/2) {t()}",
            lambda: f">>> from x import y {t()}",
            lambda: f"+OK a doctest's answer {t()}",
            lambda: f"-----Original Message----- {t()}",
            lambda: f"------------ a ruler {t()}",
            lambda: f"Content-Type: text/plain; quoted in a how-to {t()}",
            lambda: f"Content-Transfer-Encoding: base64 {t()}",
            lambda: f"content-disposition: attachment {t()}",
            lambda: "",
            lambda: f"boundary=quoted {t()}",
        ]
        return [self.rng.choice(kinds)() for _ in range(k)]

    def add(self, subject, body, headers=()):
        for h in headers:
            if h.lower().startswith("content-") or h[:1] in (" ", "\t"):
                self.droppable.add(h)
        self.articles.append(groupfiles.article(len(self.articles) + 1, f"{len(self.articles) + 1}.text@test",
                                                subject, body, headers))

    def plain(self):
        self.add(f"talk {self.tag()}", self.text(self.rng.randint(1, 12)))

    def signed(self):
        body = ["-----BEGIN PGP SIGNED MESSAGE-----", "Hash: SHA256", ""] + self.text(5) + [
            "-----BEGIN PGP SIGNATURE-----", "", f"iQEzBAEBCAAdFiEE{self.tag()}", "=abcd",
            "-----END PGP SIGNATURE-----"]
        self.add(f"signed {self.tag()}", body)

    def forwarded(self):
        body = self.text(2) + ["---------- Forwarded message ----------", f"From: someone {self.tag()}",
                               f"Subject: the inner one {self.tag()}", "Content-Type: text/plain", ""] + self.text(4)
        self.add(f"Fwd: something {self.tag()}", body)

    def multipart(self, disposition):
        msg = MIMEMultipart()
        msg.attach(MIMEText("\n".join(l for l in self.text(4) if l != "") + "\n"))
        for k in range(2):
            part = MIMEApplication(os.urandom(self.rng.randint(100, 3000)))
            if disposition and k == 0:
                part.add_header("Content-Disposition", "attachment", filename=f"f{self.n}.bin")
            msg.attach(part)
        msg.attach(MIMEText(f"-- \nthe signature {self.tag()}\n"))
        lines = mail_lines(msg)
        end = lines.index("")
        headers, body = lines[:end], lines[end + 1:]
        boundary = msg.get_boundary()
        for l in body:
            if l.startswith("--" + boundary) and l.startswith("-----"):
                self.droppable.add(l)
            if l.lower().startswith("content-") or l.startswith("MIME-Version"):
                self.droppable.add(l)
        self.add(f"mail {self.tag()}", body, headers)

    def uuencoded(self):
        data = os.urandom(45 * self.rng.randint(0, 40) + 14)  # its last line begins "."
        self.add(f"a file {self.tag()}", ["See:", ""] + groupfiles.uuencode(data, f"u{self.n}.bin") + self.text(2))


class TextStaysText(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zemplaro-text-")
        os.makedirs(os.path.join(self.dir, "out"))

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def run_zemplaro(self):
        with open(os.path.join(self.dir, "zemplaro.cfg"), "wb") as f:
            f.write(b"out\\\r\ng.dlu\r\n")
        r = subprocess.run([ZEMPLARO, "-qv"], cwd=self.dir, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)

    def tree(self):
        files = {}
        for root, _, names in os.walk(self.dir):
            for n in names:
                p = os.path.join(root, n)
                with open(p, "rb") as f:
                    files[os.path.relpath(p, self.dir)] = f.read()
        return files

    def test_every_line_survives_and_a_second_run_changes_nothing(self):
        for seed in range(12):
            with self.subTest(seed=seed):
                shutil.rmtree(self.dir)
                os.makedirs(os.path.join(self.dir, "out"))
                rng = random.Random(seed)
                g = Generated(rng)
                for _ in range(30):
                    rng.choice([g.plain, g.plain, g.signed, g.forwarded, g.uuencoded,
                                lambda: g.multipart(True), lambda: g.multipart(False)])()
                rng.shuffle(g.articles)
                with open(os.path.join(self.dir, "g.dlu"), "wb") as f:
                    for a in g.articles:
                        f.write(groupfiles.crlf(a))
                self.run_zemplaro()
                after = self.tree()
                kept = set(after["g.dlu"].decode("latin-1").split("\r\n"))
                # A result holds the lines without the server's extra ".".
                inresults = set()
                for name, data in after.items():
                    if name.startswith("out" + os.sep):
                        inresults.update(data.decode("latin-1").split("\r\n"))
                for a in g.articles:
                    for l in a:
                        if l in kept or l in g.droppable:
                            continue
                        self.assertIn(l[1:] if l.startswith("..") else l, inresults, f"line lost: {l!r}")
                self.run_zemplaro()
                again = self.tree()
                self.assertEqual(sorted(again), sorted(after))
                for name in after:
                    self.assertTrue(again[name] == after[name], f"{name} changed in the second run")

    def test_mail_of_text_two_base64_parts_and_a_signature(self):
        msg = MIMEMultipart()
        msg["Subject"] = "two files"
        msg.attach(MIMEText("Here are the two files.\n.and a line that begins with a dot\n"))
        payloads = [os.urandom(5000), os.urandom(7000)]
        for p in payloads:
            part = MIMEApplication(p)  # no Content-Disposition
            msg.attach(part)
        msg.attach(MIMEText("-- \nA. Sender, the signature\n"))
        lines = mail_lines(msg)
        end = lines.index("")
        headers = [h for h in lines[:end] if not h.startswith("Subject:")]
        article = groupfiles.article(1, "1.text@test", "two files", lines[end + 1:], headers)
        with open(os.path.join(self.dir, "g.dlu"), "wb") as f:
            f.write(groupfiles.crlf(article))
        self.run_zemplaro()
        results = sorted(os.listdir(os.path.join(self.dir, "out")))
        self.assertEqual(len(results), 2, results)
        decoded = []
        for name in results:
            with open(os.path.join(self.dir, "out", name), "rb") as f:
                data = f.read().decode("ascii")
            body = data.split("\r\n\r\n", 1)[1]  # after its header lines
            decoded.append(subprocess.run(["base64", "-d"], input=body.replace("\r\n", "\n").encode(),
                                          stdout=subprocess.PIPE, check=True).stdout)
        self.assertEqual(sorted(decoded), sorted(payloads))
        with open(os.path.join(self.dir, "g.dlu"), "rb") as f:
            group = f.read().decode("latin-1").split("\r\n")
        for line in ("Here are the two files.", "..and a line that begins with a dot", "-- ",
                     "A. Sender, the signature"):
            self.assertIn(line, group)


if __name__ == "__main__":
    ZEMPLARO = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
