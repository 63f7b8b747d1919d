#!/usr/bin/env python3
"""Writes a large group file of news articles: plain text, UUENCODE blocks,
MIME BASE64 parts, and multi-part posts whose later parts carry no header.

    gengroup.py FILE MEGABYTES [mixed|text]

"text" writes articles of plain text only (no result files at all).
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


def main():
    path, megabytes = sys.argv[1], float(sys.argv[2])
    textonly = len(sys.argv) > 3 and sys.argv[3] == "text"
    rng = random.Random(4)
    # A pool of distinct articles, written over and over with new numbers.
    pool = ["\r\n".join(article(rng, n, textonly)) + "\r\n" for n in range(200)]
    target = int(megabytes * 1024 * 1024)
    written = 0
    with open(path, "w", newline="", encoding="latin-1") as f:
        i = 0
        while written < target:
            # Every attachment has a name of its own, as in a real group.
            chunk = pool[i % len(pool)].replace("@NAME@", "f%07d" % i)
            f.write(chunk)
            written += len(chunk)
            i += 1


if __name__ == "__main__":
    main()
