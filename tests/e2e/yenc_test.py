#!/usr/bin/env python3
"""Whole runs of the built program on group files of yEnc posts made by real
encoders (uuenview -y, Python's sabyenc3 and yenc modules), stored as a news
server sends them (dot-stuffed). Every joined X.yen must decode back byte for
byte with uudeview and with the Python decoder, its CRC32 as "=yend" says.

usage: yenc_test.py PATH-TO-ZEMPLARO   (run by a Python that has sabyenc3)"""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zlib

import sabyenc3
import yenc

ZEMPLARO = None


def article(n, subject, body):
    """The lines (bytes) of article `n` as the server sends them: the
    response line, headers, the body dot-stuffed, the closing period."""
    head = [f"220 {n} <{n}.yenc@news.test> article", "From: poster@test.invalid",
            "Newsgroups: alt.binaries.test", f"Subject: {subject}", f"Message-ID: <{n}.yenc@news.test>", ""]
    lines = [l.encode("latin-1") for l in head]
    lines += [b"." + l if l.startswith(b".") else l for l in body]
    return lines + [b"."]


def crlf(lines):
    return b"".join(l + b"\r\n" for l in lines)


def splitlines(data):
    """The lines of an encoder's output, whatever its line ends."""
    return data.replace(b"\r\n", b"\n").split(b"\n")


def yencode(data, line):
    """yEnc data lines of `line` characters (an escape pair never split),
    escaping only NUL, LF, CR and "=": a line may begin with "." or a blank,
    as with encoders that escape no more."""
    out, cur = [], bytearray()
    for b in data:
        e = (b + 42) % 256
        if e in (0, 10, 13, 61):
            cur += bytes((61, (e + 64) % 256))
        else:
            cur.append(e)
        if len(cur) >= line:
            out.append(bytes(cur))
            cur = bytearray()
    if cur:
        out.append(bytes(cur))
    return out


def sabparts(data, name, parts, total=True):
    """A post of `data` in `parts` parts, encoded by sabyenc3 (128-byte lines)."""
    per = -(-len(data) // parts)
    posts = []
    for k in range(parts):
        chunk = data[k * per:(k + 1) * per]
        encoded, crc = sabyenc3.encode(chunk)
        t = f" total={parts}" if total else ""
        body = [f"=ybegin part={k + 1}{t} line=128 size={len(data)} name={name}".encode(),
                f"=ypart begin={k * per + 1} end={k * per + len(chunk)}".encode()]
        body += [l for l in splitlines(encoded) if l]
        end = f"=yend size={len(chunk)} part={k + 1} pcrc32={crc:08x}"
        if k == parts - 1:
            end += f" crc32={zlib.crc32(data):08x}"
        posts.append(body + [end.encode()])
    return posts


def keyword(line, key):
    m = re.search(rb"(?:^| )" + key + rb"=(\S+)", line)
    return m.group(1) if m else None


def pydecode(path):
    """The bytes of a result file decoded part by part with sabyenc3 (and the
    yenc module), each
    part's CRC checked by it and placed where its "=ypart" says; and the
    whole file's CRC32 as the last "=yend" line gives it (crc32=, or pcrc32=
    of a single part without one)."""
    with open(path, "rb") as f:
        lines = f.read().split(b"\r\n")
    starts = [i for i, l in enumerate(lines) if l.startswith(b"=ybegin ")]
    whole, crc = bytearray(), None
    for i, s in enumerate(starts):
        block = lines[s:(starts[i + 1] if i + 1 < len(starts) else len(lines))]
        # sabyenc3 decodes an article as the server sends it: dot-stuffed.
        data, _, ok = sabyenc3.decode_usenet_chunks([crlf(b"." + l if l.startswith(b".") else l for l in block)])
        assert ok, f"part {i + 1} of {path}: CRC does not match"
        begin = keyword(block[1], b"begin") if block[1].startswith(b"=ypart ") else b"1"
        assert int(begin) == len(whole) + 1, "parts out of order"
        whole += data
        yend = next(l for l in block if l.startswith(b"=yend"))
        crc = keyword(yend, b"crc32") or keyword(yend, b"pcrc32")
    # The other Python decoder agrees on the first part's data.
    block = lines[starts[0]:]
    datalines = [l for l in block[1:] if not l.startswith((b"=ypart ", b"=yend", b"=ybegin "))]
    dec = yenc.Decoder()
    dec.feed(b"".join(datalines[:len(datalines) if len(starts) == 1 else 1]))
    assert bytes(whole).startswith(dec.getDecoded())
    return bytes(whole), int(crc, 16)


class Yenc(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zemplaro-yenc-")
        os.makedirs(os.path.join(self.dir, "out"))
        self.rng = random.Random(20261225)
        self.n = 0

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def articles(self, posts):
        """(subject, body) pairs as numbered articles."""
        out = []
        for subject, body in posts:
            self.n += 1
            out.append(article(self.n, subject, body))
        return out

    def run_zemplaro(self, articles, options=()):
        with open(os.path.join(self.dir, "zemplaro.cfg"), "wb") as f:
            f.write(b"out\\\r\ng.dlu\r\n")
        with open(os.path.join(self.dir, "g.dlu"), "wb") as f:
            f.write(b"".join(crlf(a) for a in articles))
        r = subprocess.run([ZEMPLARO, "-qv", *options], cwd=self.dir, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "zemplaro.err")))
        with open(os.path.join(self.dir, "g.dlu"), "rb") as f:
            return f.read()

    def outdir(self):
        return sorted(os.listdir(os.path.join(self.dir, "out")))

    def assert_decodes(self, name, data, uudeview=True):
        path = os.path.join(self.dir, "out", name)
        decoded, crc = pydecode(path)
        self.assertEqual(decoded, data, name)
        self.assertEqual(zlib.crc32(data), crc, name)
        if not uudeview:
            return
        dec = tempfile.mkdtemp(dir=self.dir)
        subprocess.run(["uudeview", "-i", "-q", "-p", dec + "/", path], check=True, cwd=self.dir,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        (got,) = os.listdir(dec)
        with open(os.path.join(dec, got), "rb") as f:
            self.assertEqual(f.read(), data, f"uudeview on {name}")

    def test_uuenview_single_and_split_shuffled(self):
        work = tempfile.mkdtemp(dir=self.dir)
        small, big = os.urandom(3000), os.urandom(60000)
        for fname, data in (("my pic.jpg", small), ("big file.bin", big)):
            with open(os.path.join(work, fname), "wb") as f:
                f.write(data)
        single = subprocess.run(["uuenview", "-y", "my pic.jpg"], cwd=work, stdout=subprocess.PIPE,
                                check=True).stdout
        subprocess.run(["uuenview", "-y", "-200", "-od", work, "big file.bin"], cwd=work, check=True,
                       stdout=subprocess.DEVNULL)
        parts = sorted(f for f in os.listdir(work) if re.fullmatch(r"big file\.\d{3}", f))
        self.assertEqual(len(parts), 3)
        posts = [("Talk", [b"Nothing attached.", b"=ybegin without a name is text"]),
                 ("my pic.jpg yEnc", splitlines(single))]
        for k, p in enumerate(parts):
            with open(os.path.join(work, p), "rb") as f:
                posts.append((f'"big file.bin" yEnc ({k + 1}/3)', splitlines(f.read())))
        shutil.rmtree(work)
        self.rng.shuffle(posts)
        group = self.run_zemplaro(self.articles(posts))
        self.assertEqual(self.outdir(), ["big file.yen", "my pic.yen"])
        self.assert_decodes("my pic.yen", small)
        self.assert_decodes("big file.yen", big)
        # A notice per part, the text kept.
        self.assertEqual(group.count(b"YENC content written to: out\\my pic.yen by ZEMPLARO.\r\n"), 1)
        for k in range(1, 4):
            self.assertEqual(group.count(b"YENC content written to: out\\big file.y%02d by ZEMPLARO.\r\n" % k), 1)
        self.assertIn(b"\r\n=ybegin without a name is text\r\n", group)
        self.assertEqual(group.count(b"\r\n.\r\n"), 5)

    def test_every_byte_in_lines_of_128_and_256_dot_stuffed(self):
        # Every byte value, and lines that begin "Subject:", ".", "..", "begin 644 x", "220 1" and "-----".
        every = bytes(range(256)) * 40
        # Each begins a line of its own: the bytes that encode to it, then filler.
        tricky = [bytes((c - 42) % 256 for c in t) + b"\x37" * 200 for t in
                  (b"Subject: x", b".", b"..", b". x", b"begin 644 x", b"220 1 <a@b>", b"-----", b"Content-Type:")]
        data256 = every + b"".join(tricky)
        body256 = [f"=ybegin line=256 size={len(data256)} name=all bytes here.bin".encode()]
        for piece in [every] + tricky:
            body256 += yencode(piece, 256)
        body256.append(f"=yend size={len(data256)} crc32={zlib.crc32(data256):08x}".encode())
        stuffed = [l for l in body256 if l.startswith(b".")]
        self.assertTrue(any(l.startswith(b"..") for l in stuffed) and any(l.startswith(b"Subject:") for l in body256))
        data128 = every + os.urandom(5000)
        posts = [("all bytes here.bin", body256)]
        posts += [(f"every byte.bin ({k + 1}/2)", p) for k, p in enumerate(sabparts(data128, "every byte.bin", 2))]
        group = self.run_zemplaro(self.articles(posts))
        # Base names keep their last 8 characters.
        self.assertEqual(self.outdir(), ["ery byte.yen", "tes here.yen"])
        # uudeview takes the data line "begin 644 x" for the start of UUENCODE text.
        self.assert_decodes("tes here.yen", data256, uudeview=False)
        self.assert_decodes("ery byte.yen", data128)
        # The yEnc lines are gone from the group file, stuffed or not.
        self.assertNotIn(b"Subject: x", group)
        self.assertNotIn(b"=ybegin", group)

    def test_shuffled_twenty_part_post_sorted_and_joined(self):
        data = os.urandom(20 * 3000 + 77)
        posts = [(f"[1/1] - \"file.rar\" yEnc ({k + 1}/20)", p)
                 for k, p in enumerate(sabparts(data, "file.rar", 20))]
        # Part 7 of another post is missing, and part 2 was cut short before its "=yend".
        other = os.urandom(9000)
        oposts = sabparts(other, "other.rar", 3)
        posts += [("other.rar (1/3)", oposts[0]), ("other.rar (3/3)", oposts[2])]
        short = sabparts(other, "short.rar", 2)
        posts += [("short.rar (1/2)", short[0]), ("short.rar (2/2)", short[1][:-3])]
        self.rng.shuffle(posts)
        group = self.run_zemplaro(self.articles(posts))
        # The index keeps the two sets not yet joined for a later run.
        self.assertEqual(self.outdir(), ["file.yen", "other.y01", "other.y03", "short.y01", "short.y02",
                                         "zemplaro.set"])
        with open(os.path.join(self.dir, "out", "zemplaro.set"), "rb") as f:
            self.assertEqual(sorted(f.read().splitlines()[1:]),
                             [b"y\t2\tshort\t=YBEGIN SIZE=9000 NAME=short.rar",
                              b"y\t3\tother\t=YBEGIN SIZE=9000 NAME=other.rar"])
        self.assert_decodes("file.yen", data)
        # Presorted: the post's articles follow one another, a notice each.
        notices = re.findall(rb"YENC content written to: out\\(\w+)\.y(\d\d) by ZEMPLARO\.\r\n", group)
        mine = [i for i, (base, _) in enumerate(notices) if base == b"file"]
        self.assertEqual(mine, list(range(mine[0], mine[0] + 20)))
        self.assertEqual(sorted(notices[i][1] for i in mine), [b"%02d" % k for k in range(1, 21)])
        # Joined again without the presort, they come out the same; -catyenc leaves the parts.
        for f in os.listdir(os.path.join(self.dir, "out")):
            os.remove(os.path.join(self.dir, "out", f))
        self.run_zemplaro(self.articles(posts), ["-catyenc"])
        self.assertEqual(len([f for f in self.outdir() if f.startswith("file.y")]), 20)

    def test_posts_of_sixty_four_parts_and_more(self):
        # Part 64 of a yEnc post is a part as any other (X.y64), and the
        # articles of parts 60 to 69 keep every header line.
        for parts in (70, 99):
            data = os.urandom(parts * 400 + 11)
            posts = [(f"big{parts}.iso yEnc ({k + 1}/{parts})", p)
                     for k, p in enumerate(sabparts(data, f"big{parts}.iso", parts))]
            self.rng.shuffle(posts)
            group = self.run_zemplaro(self.articles(posts))
            self.assertEqual(self.outdir(), [f"big{parts}.yen"])
            self.assert_decodes(f"big{parts}.yen", data, uudeview=parts == 70)
            self.assertEqual(group.count(b"\r\nMessage-ID: <"), parts)
            os.remove(os.path.join(self.dir, "out", f"big{parts}.yen"))

    def test_subjects_of_posting_tools_over_two_downloads(self):
        # A release's files as posting tools name them: the file counter and
        # the part designation ('[2/3] - "a.rar" yEnc (4/5)'), or parts in
        # three digits; half of each post today, the rest tomorrow.
        files = {f"a.part{v}.rar": os.urandom(5 * 900 + v) for v in (1, 2, 3)}
        posts = []
        for v, (name, data) in enumerate(files.items(), 1):
            for k, p in enumerate(sabparts(data, name, 5), 1):
                subject = f'[{v}/3] - "{name}" yEnc ({k}/5)' if v < 3 else f"{name} ({k:03d}/005)"
                posts.append((subject, p))
        self.rng.shuffle(posts)
        self.run_zemplaro(self.articles(posts[:8]))
        self.run_zemplaro(self.articles(posts[8:]))
        joined = self.outdir()
        self.assertEqual(len(joined), 3, joined)
        got = sorted(pydecode(os.path.join(self.dir, "out", f))[0] for f in joined)
        self.assertEqual(got, sorted(files.values()))

    def test_volumes_of_one_release_over_three_downloads(self):
        # "movie.part01.rar" to "movie.part03.rar" share the base name "movie";
        # their parts arrive over three downloads, and no part takes another
        # volume's place or set.
        vols = {v: os.urandom(3000 + v) for v in (1, 2, 3)}
        posts = {(v, k + 1): (f'"movie.part{v:02d}.rar" yEnc ({k + 1}/2)', p)
                 for v, data in vols.items() for k, p in enumerate(sabparts(data, f"movie.part{v:02d}.rar", 2))}
        for day in ([(1, 1), (3, 2)], [(2, 1), (2, 2)], [(1, 2), (3, 1)]):
            self.run_zemplaro(self.articles(posts[p] for p in day))
        joined = self.outdir()
        self.assertEqual(len(joined), 3, joined)
        got = sorted(pydecode(os.path.join(self.dir, "out", f))[0] for f in joined)
        self.assertEqual(got, sorted(vols.values()))

    def test_post_over_two_downloads(self):
        # The reader downloads every day: half the parts today, the rest tomorrow.
        data = os.urandom(8 * 2500 + 5)
        posts = [(f"holiday.mkv yEnc ({k + 1}/8)", p) for k, p in enumerate(sabparts(data, "holiday.mkv", 8))]
        self.rng.shuffle(posts)
        self.run_zemplaro(self.articles(posts[:4]))
        self.assertEqual(len([f for f in self.outdir() if f.startswith("holiday.y")]), 4)
        self.run_zemplaro(self.articles(posts[4:]))
        self.assertEqual([f for f in self.outdir() if f.startswith("holiday")], ["holiday.yen"])
        self.assert_decodes("holiday.yen", data)


if __name__ == "__main__":
    ZEMPLARO = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
