#!/usr/bin/env python3
"""Writes a large group file of generated articles for the benchmarks:
plain text, single UUENCODE attachments, multi-part UUENCODE posts and MIME
BASE64 parts, articles of one post interleaved with others.

usage: gen_group.py OUT SIZE_MB [SEED] [PROFILE]

PROFILE "dense" (the default) packs many small attachments (a few KB each,
some 30,000 results in 300 MB); "binaries" has fewer, larger ones (tens to
hundreds of KB, as in binary groups)."""
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
import groupfiles  # noqa: E402

out, size_mb = sys.argv[1], float(sys.argv[2])
rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
binaries = len(sys.argv) > 4 and sys.argv[4] == "binaries"
scale = 40 if binaries else 1  # attachment lines per article, relative to "dense"
target = int(size_mb * 1024 * 1024)
pool = os.urandom(45 * 4096 * 2)
uu = groupfiles.uulines(pool, backtick=False)
b64 = groupfiles.b64lines(pool[:57 * 3000])
words = "the quick brown fox jumps over a lazy dog while news servers hum along".split()


def text(n):
    return [" ".join(rng.choice(words) for _ in range(rng.randint(3, 12))) for _ in range(n)]


def article(n, subject, body):
    return groupfiles.article(n, f"{n}@bench.test", subject, body, sender="bench@test.invalid")


written = 0
n = 0
pending = []  # later parts of multi-part posts, posted a little later
with open(out, "wb", buffering=1 << 20) as f:
    while written < target:
        n += 1
        kind = rng.random()
        if pending and rng.random() < 0.3:
            lines = pending.pop(0)(n)
        elif kind < (0.97 if binaries else 0.70):
            lines = article(n, f"discussion {rng.randint(1, 5000)}", text(rng.randint(5, 40)))
        elif kind < (0.985 if binaries else 0.85):
            k = rng.randint(0, len(uu) - 150 * scale)
            name = f"f{n}.bin"
            lines = article(n, name, text(3) + [f"begin 644 {name}"] + uu[k:k + rng.randint(50, 150) * scale] + ["`", "end"])
        elif kind < (0.995 if binaries else 0.95):
            parts = rng.randint(2, 5)
            name = f"p{n}.bin"
            for p in range(1, parts + 1):
                k = rng.randint(0, len(uu) - 120 * scale)
                body = uu[k:k + 120 * scale]
                if p == 1:
                    body = [f"begin 644 {name}"] + body
                if p == parts:
                    body = body + ["`", "end"]
                subject = f"{name} ({p}/{parts})"
                make = (lambda s, b: (lambda m: article(m, s, b)))(subject, body)
                if p == 1:
                    lines = make(n)
                else:
                    pending.append(make)
        else:
            k = rng.randint(0, len(b64) - 100 * min(scale, 20))
            name = f"m{n}.dat"
            lines = article(n, name, ["------=_Part_1", "Content-Type: application/octet-stream",
                                      "Content-Transfer-Encoding: base64",
                                      f'Content-Disposition: attachment; filename="{name}"', ""]
                            + b64[k:k + 100 * min(scale, 20)] + ["------=_Part_1--"])
        data = groupfiles.crlf(lines)
        f.write(data)
        written += len(data)
