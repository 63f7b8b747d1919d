#!/usr/bin/env python3
"""Writes a group file of generated articles.

    gengroup.py FILE ARTICLES BODYLINES [ORDER]

Each article has a header with a subject, and BODYLINES body lines of 61
characters, like the lines of an encoded attachment.

ORDER "mixed" (the default): about a third of the subjects are parts of
multi-part postings ("name.rar (k/n)"), a third are replies to a few hundred
threads, the rest single posts, all in random order. The other orders give
every article a subject of its own ("post NNNNNNN"), in the order named:
"shuffled", "sorted", "nearly" (sorted, with five new posts put in at random
places), "appended" (sorted, with five new posts behind), "descending",
"organ" (rising, then falling), "equal" (one subject for all).
"""
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
import groupfiles  # noqa: E402

path, count, bodylines = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
order = sys.argv[4] if len(sys.argv) > 4 else "mixed"
rng = random.Random(1)
pool = ["M" + "".join(rng.choice("!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_")
                      for _ in range(60)) for _ in range(997)]
subjects = []
if order == "mixed":
    while len(subjects) < count:
        kind = rng.random()
        if kind < 0.33:
            parts = rng.randint(2, 9)
            name = "post%06d.rar" % len(subjects)
            subjects += ["%s (%d/%d)" % (name, k, parts) for k in range(1, parts + 1)]
        elif kind < 0.66:
            subjects.append("Re: thread number %d" % rng.randint(1, 300))
        else:
            subjects.append("single post %d about things" % len(subjects))
    subjects = subjects[:count]
    rng.shuffle(subjects)
else:
    post = ["post %07d" % (2 * k) for k in range(count)]
    if order == "shuffled":
        subjects = post[:]
        rng.shuffle(subjects)
    elif order == "sorted":
        subjects = post
    elif order in ("nearly", "appended"):
        subjects = post[:count - 5]
        for _ in range(5):
            new = "post %07d" % (2 * rng.randrange(count) + 1)
            subjects.insert(rng.randrange(len(subjects) + 1) if order == "nearly" else len(subjects), new)
    elif order == "descending":
        subjects = post[::-1]
    elif order == "organ":
        subjects = post[0::2] + post[1::2][::-1]
    elif order == "equal":
        subjects = ["post 0000000"] * count
    else:
        sys.exit("gengroup.py: unknown order " + order)
with open(path, "wb") as f:
    for n, subject in enumerate(subjects, 1):
        start = rng.randrange(len(pool))
        body = [pool[(start + k) % len(pool)] for k in range(bodylines)]
        f.write(groupfiles.crlf(groupfiles.article(
            n, f"msg{n}@example.invalid", subject, body, sender=f"someone{n % 977}@example.invalid",
            before=["Newsgroups: alt.test"], messageid=False,
            headers=["Date: 1 Jan 2000 00:00:00 GMT", f"Message-ID: <msg{n}@example.invalid>", f"Lines: {bodylines}"])))
