#!/usr/bin/env python3
"""Whole runs of the built program on group files whose attachments were made
by encoders of other hands: uuencode (sharutils), base64 (coreutils) and
Python's email package. Every joined result must decode to the original
bytes, and every text line must still be in the rewritten group file.

usage: e2e_test.py PATH-TO-ZEMPLARO"""
import base64
import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest
from email.message import EmailMessage

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import groupfiles  # noqa: E402

ZEMPLARO = None


def uuencode(data, name):
    lines = groupfiles.uuencode(data, name)
    encoded(lines[1:-1])  # the lines between "begin" and "end"
    return lines


def uudecode(path, outdir):
    subprocess.run(["uudecode", "-o", os.path.join(outdir, "decoded"), path], check=True, cwd=outdir)
    with open(os.path.join(outdir, "decoded"), "rb") as f:
        return f.read()


def b64body(lines):
    """The encoded lines of a MIME part saved as it stood: after the first
    blank line, up to the next blank or boundary line."""
    start = lines.index("") + 1
    body = []
    for l in lines[start:]:
        if l == "" or l.startswith("--"):
            break
        body.append(l)
    return base64.b64decode("".join(body))


ENCODED = set()  # every encoded line made for a test: not text


def encoded(lines):
    ENCODED.update(lines)
    ENCODED.update(groupfiles.dotstuffed(l) for l in lines)  # as the server stores them
    return lines


class Article:
    count = 0

    def __init__(self, subject, body, headers=()):
        Article.count += 1
        n = Article.count
        self.text = groupfiles.article(n, f"{n}.e2e@news.test", subject, body, headers,
                                       sender="someone@test.invalid", before=["Newsgroups: alt.binaries.test"])
        self.plain = [l for l in self.text if not l.startswith("Content-")]


def readlines(path):
    with open(path, "rb") as f:
        data = f.read().decode("latin-1")
    assert data.endswith("\r\n") or data == ""
    return data.split("\r\n")[:-1]


class EndToEnd(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zemplaro-e2e-")
        os.makedirs(os.path.join(self.dir, "out"))
        self.rng = random.Random(20261222)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def run_zemplaro(self, groups, options="-qv"):
        with open(os.path.join(self.dir, "zemplaro.cfg"), "wb") as f:
            f.write(("out\\\r\n" + "".join(g + "\r\n" for g in groups)).encode())
        r = subprocess.run([ZEMPLARO] + options.split(), cwd=self.dir, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r

    def write_group(self, name, articles):
        with open(os.path.join(self.dir, name), "wb") as f:
            for a in articles:
                f.write(groupfiles.crlf(a.text))

    def out(self, name):
        return os.path.join(self.dir, "out", name)

    def assert_text_kept(self, group, articles):
        rewritten = readlines(os.path.join(self.dir, group))
        remaining = set(rewritten)
        for a in articles:
            for l in a.plain:
                if l.startswith("begin ") or l == "end" or l.startswith("--"):
                    continue
                if l in ENCODED:
                    continue
                self.assertIn(l, remaining, f"text line lost: {l!r}")
        self.assertEqual(sum(1 for l in rewritten if l.startswith("220 ")), len(articles))

    def test_uuencode_single_and_multipart_shuffled(self):
        single = os.urandom(3000)
        big = os.urandom(12 * 2000)
        small = os.urandom(5000)
        articles = [Article("Hello there", ["Just talking.", "Nothing attached."])]
        articles.append(Article("single.dat", ["Here it comes:", ""] + uuencode(single, "single.dat")))
        for name, data, parts in (("twelve.bin", big, 12), ("pair.bin", small, 2)):
            lines = uuencode(data, name)
            per = -(-len(lines) // parts)
            for k in range(parts):
                chunk = lines[k * per:(k + 1) * per]
                intro = [f"This is part {k + 1} of {parts}.", ""]
                articles.append(Article(f"{name} ({k + 1}/{parts})", intro + chunk))
        articles.append(Article("Re: Hello there", ["> Just talking.", "Me too."]))
        self.rng.shuffle(articles)
        self.write_group("alt.dlu", articles)
        self.run_zemplaro(["alt.dlu"])

        self.assertEqual(uudecode(self.out("single.uue"), self.dir), single)
        self.assertEqual(uudecode(self.out("twelve.uue"), self.dir), big)
        self.assertEqual(uudecode(self.out("pair.uue"), self.dir), small)
        leftover = sorted(n for n in os.listdir(os.path.join(self.dir, "out")) if ".u" in n and not n.endswith(".uue"))
        self.assertEqual(leftover, [])
        self.assert_text_kept("alt.dlu", articles)

    def test_mime_base64_single_and_multipart(self):
        payload = os.urandom(4000)
        msg = EmailMessage()
        msg["Subject"] = "chart.png"
        msg.set_content("The chart is attached.\n")
        msg.add_attachment(payload, maintype="image", subtype="png", filename="chart.png")
        lines = msg.as_bytes().decode("ascii").replace("\r\n", "\n").split("\n")
        encoded(base64.encodebytes(payload).decode().splitlines())
        head_end = lines.index("")
        headers = [h for h in lines[:head_end] if not h.startswith("Subject:")]
        articles = [Article("chart.png", lines[head_end + 1:], headers)]

        # A BASE64 attachment posted in three articles, in 72-character lines.
        data = os.urandom(9000)
        enc = subprocess.run(["base64", "-w", "72"], input=data, stdout=subprocess.PIPE,
                             check=True).stdout.decode().splitlines()
        encoded(enc)
        per = -(-len(enc) // 3)
        first = ["Content-Type: application/octet-stream", "Content-Transfer-Encoding: base64",
                 'Content-Disposition: attachment; filename="multi.bin"', ""] + enc[:per]
        articles.append(Article("multi.bin (1/3)", ["------=_NextPart_1"] + first + ["------=_NextPart_1--"],
                                ["MIME-Version: 1.0", 'Content-Type: multipart/mixed; boundary="----=_NextPart_1"']))
        articles.append(Article("multi.bin (2/3)", enc[per:2 * per]))
        articles.append(Article("multi.bin (3/3)", enc[2 * per:]))
        articles.append(Article("no attachments", ["plain words"]))
        self.rng.shuffle(articles)
        self.write_group("mime.dlu", articles)
        self.run_zemplaro(["mime.dlu"])

        self.assertEqual(b64body(readlines(self.out("chart.64"))), payload)
        joined = readlines(self.out("multi.64"))
        self.assertEqual(joined[:3], first[:3])  # the part's header lines
        self.assertEqual(b64body(joined), data)
        self.assertFalse(any(n.startswith("multi.6") and n != "multi.64" for n in os.listdir(self.out(""))))
        self.assert_text_kept("mime.dlu", articles)

    def test_encoded_lines_that_look_like_an_articles_start_or_end(self):
        # A UUENCODE line for 14 bytes begins with its length character ".":
        # the last line of every payload of 45 k + 14 bytes.
        uu = {f"p{k}.bin": os.urandom(45 * k + 14) for k in (0, 1, 7, 300)}
        articles = [Article(name, ["See:", ""] + uuencode(data, name)) for name, data in uu.items()]
        self.assertTrue(all(a.text[-4].startswith(".") for a in articles))  # before "`", "end", "."
        # BASE64 data with lines beginning "220", in a MIME part (76 characters
        # to a line) and in a part of a multi-part post (72).
        start = base64.b64decode("2200")
        single = bytearray(os.urandom(57 * 40))
        for line in (0, 13, 39):
            single[57 * line:57 * line + 3] = start
        msg = EmailMessage()
        msg["Subject"] = "table.dat"
        msg.set_content("The table.\n")
        msg.add_attachment(bytes(single), maintype="application", subtype="octet-stream", filename="table.dat")
        lines = msg.as_bytes().decode("ascii").replace("\r\n", "\n").split("\n")
        head_end = lines.index("")
        b64 = encoded(base64.encodebytes(bytes(single)).decode().splitlines())
        self.assertEqual(sum(l.startswith("220") for l in b64), 3)
        articles.append(Article("table.dat", lines[head_end + 1:],
                                [h for h in lines[:head_end] if not h.startswith("Subject:")]))
        multi = bytearray(os.urandom(54 * 60))
        for line in (0, 30, 31):
            multi[54 * line:54 * line + 3] = start
        enc = encoded(subprocess.run(["base64", "-w", "72"], input=bytes(multi), stdout=subprocess.PIPE,
                                     check=True).stdout.decode().splitlines())
        articles.append(Article("multi.bin (1/2)", enc[:30], ["Content-Transfer-Encoding: base64",
                                                              'Content-Disposition: attachment; filename="multi.bin"']))
        articles.append(Article("multi.bin (2/2)", enc[30:]))
        self.rng.shuffle(articles)
        self.write_group("g.dlu", articles)
        self.run_zemplaro(["g.dlu"])

        for name, data in uu.items():
            self.assertEqual(uudecode(self.out(name.replace(".bin", ".uue")), self.dir), data, name)
        self.assertEqual(b64body(readlines(self.out("table.64"))), bytes(single))
        self.assertEqual(b64body(readlines(self.out("multi.64"))), bytes(multi))
        self.assert_text_kept("g.dlu", articles)

    def test_mime_parts_without_content_disposition(self):
        from email.mime.application import MIMEApplication
        from email.mime.image import MIMEImage
        from email.mime.multipart import MIMEMultipart
        from email.mime.text import MIMEText
        payloads = {"pic": os.urandom(3000), "doc": os.urandom(7000), "UNK_1": os.urandom(500)}
        # Named only in Content-Type, after a text part.
        pic = MIMEMultipart()
        pic.attach(MIMEText("Here is the picture.\n"))
        pic.attach(MIMEImage(payloads["pic"], "gif", name="pic.gif"))
        # An attachment whose Content-Disposition is taken away again, written
        # with its header lines in lower case.
        doc = EmailMessage()
        doc.set_content("The document.\n")
        doc.add_attachment(payloads["doc"], maintype="application", subtype="pdf", filename="doc.pdf")
        part = doc.get_payload()[1]
        del part["Content-Disposition"]
        part.set_param("name", "doc.pdf")
        # A message that is itself BASE64, with no name at all.
        bare = MIMEApplication(payloads["UNK_1"])
        articles = []
        for n, (msg, lower) in enumerate(((pic, False), (doc, True), (bare, False))):
            lines = msg.as_string().split("\n")
            if lower:
                lines = [l.lower() if l.startswith("Content-") else l for l in lines]
            self.assertFalse(any(l.lower().startswith("content-disposition") for l in lines))
            head_end = lines.index("")
            articles.append(Article(f"article {n}", lines[head_end + 1:], lines[:head_end]))
        for p in payloads.values():
            encoded(base64.encodebytes(p).decode().splitlines())
        self.write_group("m.dlu", articles)
        self.run_zemplaro(["m.dlu"], "-qv -sort")

        for name, data in payloads.items():
            self.assertEqual(b64body(readlines(self.out(name + ".64"))), data, name)
        self.assertEqual(sorted(os.listdir(self.out(""))), sorted(n + ".64" for n in payloads))
        rewritten = readlines(os.path.join(self.dir, "m.dlu"))
        self.assertEqual(sum("BASE64 content written to:" in l for l in rewritten), 3)
        self.assertIn("Here is the picture.", rewritten)
        self.assertIn("The document.", rewritten)

    def test_second_run_changes_nothing_more(self):
        data = os.urandom(2000)
        articles = [Article("x.bin", uuencode(data, "x.bin")), Article("talk", ["words"])]
        self.write_group("g.dlu", articles)
        self.run_zemplaro(["g.dlu"])
        with open(os.path.join(self.dir, "g.dlu"), "rb") as f:
            once = f.read()
        self.run_zemplaro(["g.dlu"])
        with open(os.path.join(self.dir, "g.dlu"), "rb") as f:
            self.assertEqual(f.read(), once)
        self.assertEqual(uudecode(self.out("x.uue"), self.dir), data)


HELP = (b"ZEMPLARO command line options:\r\n"
        b"help     This message only.\r\n"
        b"-cat64   Do not concatentate multi-part BASE64 results.\r\n"
        b"-catuue  Do not concatentate multi-part UUENCODE results.\r\n"
        b"-catyenc Do not concatenate multi-part yEnc results.\r\n"
        b"-decode  Also decode the results into the files they carry.\r\n"
        b"-fix664  Do not fix applefile results.\r\n"
        b"-fixu64  Do not fix MIME format UUENCODE results.\r\n"
        b"-qv      Do not return to Quo-vanda.\r\n"
        b"-sort    Do not presort message files.\r\n")


class Binary(unittest.TestCase):
    """The program as a user starts it: options, exit status, messages."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zemplaro-bin-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def run_it(self, *args):
        return subprocess.run([ZEMPLARO, *args], cwd=self.dir, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)

    def test_help_prints_the_options_byte_for_byte(self):
        for args in (["help"], ["--Help"], ["c:\\xhelpx"], ["-qv", "HeLp"]):
            r = self.run_it(*args)
            self.assertEqual((r.returncode, r.stdout, r.stderr), (0, HELP, b""), args)
        self.assertEqual(os.listdir(self.dir), [])

    def test_version_and_h_only_as_whole_arguments(self):
        r = self.run_it("--version")
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"zemplaro 3.2\n", b""))
        r = self.run_it("-h")
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, HELP, b""))
        self.assertEqual(os.listdir(self.dir), [])
        # Inside a longer argument they are text like any other: a run.
        for args in (["-qv", "--versions"], ["-qv", "x-h"], ["-qv", "-hx"]):
            r = self.run_it(*args)
            self.assertEqual((r.returncode, r.stdout), (1, b""), args)  # no zemplaro.cfg: logged
            self.assertEqual(os.listdir(self.dir), ["zemplaro.err"], args)
            os.remove(os.path.join(self.dir, "zemplaro.err"))

    def test_no_configuration(self):
        r = self.run_it("-qv")
        self.assertEqual(r.returncode, 1, r.stderr)  # the failure to open it was logged
        self.assertIn(b"zemplaro.cfg", r.stderr)
        self.assertEqual(r.stderr.count(b"\n"), 1, r.stderr)
        with open(os.path.join(self.dir, "zemplaro.err"), "rb") as f:
            self.assertEqual(f.read().split(b"\r\n")[0], b"Code  53 File not found in currdir")
        self.assertEqual(sorted(os.listdir(self.dir)), ["zemplaro.err"])

    def test_reader_that_cannot_be_started(self):
        with open(os.path.join(self.dir, "zemplaro.cfg"), "wb") as f:
            f.write(b"out\\\r\n")
        os.makedirs(os.path.join(self.dir, "out"))
        r = self.run_it()
        self.assertNotEqual(r.returncode, 0)
        self.assertIn(b"zemplaro.rbo", r.stderr)
        self.assertEqual(r.stderr.count(b"\n"), 1, r.stderr)
        self.assertNotIn(b"(in ", r.stderr)  # the file at fault, no procedure name
        with open(os.path.join(self.dir, "zemplaro.rbo"), "wb") as f:
            f.write(b"reader\r\n")
        with open(os.path.join(self.dir, "zemplaro.chn"), "wb") as f:
            f.write(b"a\r\nb\r\n")
        os.makedirs(os.path.join(self.dir, "reader"))
        r = self.run_it()
        self.assertNotEqual(r.returncode, 0)
        self.assertIn(b"reader.exe", r.stderr)
        with open(os.path.join(self.dir, "reader", "reader.exe"), "w") as f:
            f.write("#!/bin/sh\necho started\n")
        r = self.run_it()  # not executable
        self.assertNotEqual(r.returncode, 0)
        self.assertIn(b"reader.exe", r.stderr)
        os.chmod(os.path.join(self.dir, "reader", "reader.exe"), 0o755)
        r = self.run_it()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(r.stdout.endswith(b"started\n"), r.stdout)


if __name__ == "__main__":
    ZEMPLARO = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
