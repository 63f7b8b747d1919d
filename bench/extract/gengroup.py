#!/usr/bin/env python3
"""Writes a large group file of news articles: plain text, UUENCODE blocks,
MIME BASE64 parts, and multi-part posts whose later parts carry no header.

    gengroup.py FILE MEGABYTES [mixed|text|yenc|base64]

"text" writes articles of plain text only (no result files at all). "yenc"
writes a binary group of today: posts of 20 yEnc parts (lines of 128 bytes,
dot-stuffed as a server sends them) between a little talk; "base64" the same
posts, each part a MIME BASE64 part of 76-column lines, for the cost per
byte of the two kinds of line.
"""
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
import groupfiles  # noqa: E402
from groupfiles import b64lines, uulines  # noqa: E402


def article(rng, n, textonly):
    kind = 0 if textonly else n % 5
    name = "@NAME@"

    def post(subject, body, headers=()):
        return groupfiles.article(n, f"{n}@example.invalid", subject, body, headers, sender="poster@example.invalid",
                                  before=["Newsgroups: alt.binaries.test", "Date: Mon, 1 Jan 2024 00:00:00 +0000"],
                                  messageid=False)

    text = ["Some text of article %d, with a line or two of talk." % n, "", "-- ", "signature"]
    # Whole lines only, so that no last line begins with a period.
    blob = rng.randbytes(45 * rng.randint(450, 1300))
    if kind == 0:
        return post("talk %d" % n, text * 8)
    if kind == 1:
        return post("%s.jpg" % name, text + ["begin 644 %s.jpg" % name] + uulines(blob) + ["`", "end"])
    if kind == 2:
        return post("%s.gif" % name,
                    text + ["------=_NextPart_%d" % n, "Content-Type: image/gif", "Content-Transfer-Encoding: base64",
                            'Content-Disposition: attachment; filename="%s.gif"' % name, ""] +
                    b64lines(blob, 76) + ["", "------=_NextPart_%d--" % n],
                    ["Mime-Version: 1.0", 'Content-Type: multipart/mixed; boundary="----=_NextPart_%d"' % n])
    # A post in two parts: the second part has no begin line of its own.
    lines = uulines(blob)
    half = len(lines) // 2
    return (post("%s.zip (1/2)" % name, ["begin 644 %s.zip" % name] + lines[:half]) +
            post("%s.zip (2/2)" % name, lines[half:] + ["`", "end"]))


YENC = bytes((b + 42) % 256 for b in range(256))


def ylines(data, line=128):
    """yEnc lines of `data`: NUL, LF, CR and "=" escaped, an escape pair
    never split, and a line that begins with "." stuffed with another."""
    enc = data.translate(YENC).replace(b"=", b"=}").replace(b"\0", b"=@").replace(b"\n", b"=J").replace(b"\r", b"=M")
    out, i = [], 0
    while i < len(enc):
        j = i + line
        if enc[j - 1:j] == b"=":
            j += 1
        piece = enc[i:j].decode("latin-1")
        out.append("." + piece if piece.startswith(".") else piece)
        i = j
    return out


def binarypost(rng, n, kind):
    """Part n % 20 + 1 of a post of 20, in yEnc or in BASE64."""
    part, name = n % 20 + 1, "@NAME@"
    size = 128 * rng.randint(1500, 3000)
    blob = rng.randbytes(size)
    head = ["Newsgroups: alt.binaries.test", "Date: Mon, 1 Jan 2024 00:00:00 +0000"]
    subject = '[%d/%d] - "%s.rar" yEnc (%d/20)' % (part, 20, name, part)
    if kind == "yenc":
        # Every part of a post names one file of one size, each part's range
        # within it (at most 3000 lines a part).
        whole, at = 20 * 128 * 3000, (part - 1) * 128 * 3000
        body = (["=ybegin part=%d total=20 line=128 size=%d name=%s.rar" % (part, whole, name),
                 "=ypart begin=%d end=%d" % (at + 1, at + size)] + ylines(blob) +
                ["=yend size=%d part=%d pcrc32=00000000" % (size, part)])
        return groupfiles.article(n, f"{n}@example.invalid", subject, body, (), sender="poster@example.invalid",
                                  before=head, messageid=False)
    body = (["------=_NextPart_%d" % n, "Content-Type: application/octet-stream", "Content-Transfer-Encoding: base64",
             'Content-Disposition: attachment; filename="%s.rar"' % name, ""] + b64lines(blob, 76) +
            ["", "------=_NextPart_%d--" % n])
    return groupfiles.article(n, f"{n}@example.invalid", subject, body,
                              ["Mime-Version: 1.0", 'Content-Type: multipart/mixed; boundary="----=_NextPart_%d"' % n],
                              sender="poster@example.invalid", before=head, messageid=False)


def main():
    path, megabytes = sys.argv[1], float(sys.argv[2])
    kind = sys.argv[3] if len(sys.argv) > 3 else "mixed"
    textonly = kind == "text"
    rng = random.Random(4)
    # A pool of distinct articles, written over and over with new numbers.
    if kind in ("yenc", "base64"):
        talk = ["Some talk of article %d." % n for n in range(4)]
        pool = ["\r\n".join(binarypost(rng, n, kind) if n % 10 else
                              groupfiles.article(n, f"{n}@example.invalid", "talk", talk)) + "\r\n"
                for n in range(60)]
    else:
        pool = ["\r\n".join(article(rng, n, textonly)) + "\r\n" for n in range(200)]
    target = int(megabytes * 1024 * 1024)
    written = 0
    with open(path, "w", newline="", encoding="latin-1") as f:
        i = 0
        while written < target:
            # Every attachment has a name of its own, as in a real group.
            chunk = pool[i % len(pool)].replace("@NAME@", "f%07d" % (i // 20 if kind in ("yenc", "base64") else i))
            f.write(chunk)
            written += len(chunk)
            i += 1


if __name__ == "__main__":
    main()
