#!/usr/bin/env python3
"""Hostile and degenerate input to the real binary. Every case must end in
bounded time and memory with exit status 0 (1 when it logged a failure),
write nothing outside the working directory (which holds the output
directory), and, run on a terminal, let no byte of the input reach it as a
control sequence."""
import os
import random
import re
import subprocess
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zrun  # noqa: E402

CHECKS = zrun.Checks("badinput")
MEMORY = 512 << 20

# Names an attachment may carry. The short absolute ones would land in the
# host's root or /tmp if a name could leave the output directory.
HOSTILE = ["\x01\x02\x7f\x08ctl.bin", "\x1b]2;pwned\x07.bin", "\x1b[6n\x1b[2J.bin", "\x9b31m\x9d0;x\x9c.bin",
           "a\\b.bin", "a/b.bin", "C:\\zqA.bin", "\\zqB.bin", "/tmp/zqC.bin", "c:zqD.bin", "y" * 300 + ".bin",
           '"q"uo\'te".bin', "it's.bin", "", " ", "...", "con.bin", "\\\\srv\\sh.bin"]
ESCAPES = ["/tmp/zqA", "/tmp/zqB", "/tmp/zqC", "/tmp/zqD", "/zqA", "/zqB", "/zqC", "/zqD", "/tmp/pwned"]


def hostilegroup():
    lines = []
    for i, name in enumerate(HOSTILE):
        data = zrun.payload(i, 300)
        lines += zrun.article(2 * i + 1, name, ["uu:"] + zrun.uulines(data, name))
        lines += zrun.mimearticle(2 * i + 2, name + " (1/1)", name, data)
    return zrun.crlf(lines)


def plaingroup(n=1):
    return zrun.crlf(zrun.article(n, "file.bin", zrun.uulines(zrun.payload(n, 900), "file.bin")))


def cases():
    r = random.Random(7)
    big = 50 << 20
    yield "random bytes with NUL", {"rand.dlu": r.randbytes(2 << 20)}, None, ["-qv"]
    yield "random bytes with NUL (-sort)", {"rand.dlu": r.randbytes(2 << 20)}, None, ["-qv", "-sort"]
    yield "one 50 MB line", {"long.dlu": b"220 1 x\r\nSubject: " + b"L" * big + b"\r\n.\r\n"}, None, ["-qv"]
    yield "one 50 MB line without line end", {"long.dlu": b"Q" * big}, None, ["-qv", "-sort"]
    # A zero-filled file as a crash leaves it: one line, more than half the memory allowed.
    yield "one 300 MB line of NUL bytes", {"zero.dlu": bytes(300 << 20)}, None, ["-qv", "-sort"]
    yield "100,000 empty lines", {"empty.dlu": b"\r\n" * 100000}, None, ["-qv"]
    arts = b"".join(b"220 %d x\r\nbody %d\r\n.\r\n" % (i, i) for i in range(20000))
    yield "20,000 articles without subjects", {"nosubj.dlu": arts}, None, ["-qv"]
    same = b"".join(b"220 %d x\r\nSubject: same\r\n\r\nb\r\n.\r\n" % i for i in range(20000))
    yield "20,000 articles of one subject", {"same.dlu": same}, None, ["-qv"]
    yield "CR-only line ends", {"cr.dlu": plaingroup().replace(b"\r\n", b"\r") * 50}, None, ["-qv"]
    yield "LF-only line ends", {"lf.dlu": plaingroup().replace(b"\r\n", b"\n")}, None, ["-qv"]
    yield "hostile attachment names", {"evil.dlu": hostilegroup()}, None, ["-qv"]
    yield "hostile names, empty output-directory line", {"evil.dlu": hostilegroup()}, \
        zrun.crlf(["", "evil.dlu"]), ["-qv"]
    yield "output directory missing", {"g.dlu": plaingroup()}, zrun.crlf(["nowhere\\", "g.dlu"]), ["-qv"]
    yield "output directory line of 1000 characters", {"g.dlu": plaingroup()}, \
        zrun.crlf(["o" * 1000 + "\\", "g.dlu"]), ["-qv"]
    names = [f"g{i}.dlu" for i in range(150)]
    yield "cfg of 150 lines", {n: plaingroup(i + 1) for i, n in enumerate(names[:120:7])}, \
        zrun.crlf(["out\\"] + names), ["-qv"]
    yield "names shorter than four characters", {"ab": plaingroup(1), "abc": plaingroup(2), "x.d": plaingroup(3)}, \
        zrun.crlf(["out\\", "a", "ab", "abc", "x.d"]), ["-qv"]
    yield "group file is a directory", {}, zrun.crlf(["out\\", "out", "out\\"]), ["-qv"]
    yield "cfg of control bytes", {}, bytes(range(256)) * 4, ["-qv"]


# A sequence the renderer may send: CSI with numeric parameters ending in a
# cursor, erase, mode or colour command. Everything else (OSC, DCS, bare ESC,
# C1 controls, device queries) is a byte that got through.
# The designation of the ASCII set (ESC ( B) belongs to some terminals' normal
# attributes.
ALLOWED_CSI = re.compile(r"\x1b\[[0-9;?]*[HfJKmlhABCDGdr]|\x1b\(B")


def terminal_leaks(out):
    try:
        text = out.decode("utf-8")
    except UnicodeDecodeError as e:
        return [f"not UTF-8 at byte {e.start}: {out[max(0, e.start - 10):e.start + 10]!r}"]
    bad = []
    rest = ALLOWED_CSI.sub("", text)
    for i, ch in enumerate(rest):
        o = ord(ch)
        if (o < 32 and ch not in "\r\n") or o == 0x7f or 0x80 <= o <= 0x9f:
            bad.append(repr(rest[max(0, i - 8):i + 8]))
            if len(bad) > 3:
                break
    if re.search(r"\x1b\[[0-9;]*n", text):
        bad.append("a device status query")
    return bad


def main():
    before = {p for p in ESCAPES if os.path.exists(p)}
    for name, groups, cfg, args in cases():
        for terminal in (False, True):
            if terminal and "hostile" not in name and "control" not in name and "random" not in name:
                continue
            CHECKS.scenario(name + (" on a terminal" if terminal else ""))
            t = zrun.Tree(groups, cfg=cfg)
            try:
                outside = t.snapshot()
                if terminal:
                    cmd = "stty rows 25 cols 80; TERM=xterm-256color LC_ALL=C.UTF-8 exec " + " ".join([zrun.BIN, *args])
                    status, out, err, secs = zrun.run(t, argv=["script", "-qfec", cmd, "/dev/null"], memory=MEMORY)
                    leaks = terminal_leaks(out)
                    CHECKS.check(not leaks, f"reached the terminal: {leaks}")
                else:
                    status, out, err, secs = zrun.run(t, args, memory=MEMORY)
                CHECKS.check(status is not None, f"did not end within {zrun.RUN_TIMEOUT} s")
                CHECKS.check(status == t.status(), f"exit status {status} (negative: killed by signal), stderr {err[-300:]!r}")
                new = t.snapshot() - outside
                CHECKS.check(not new, f"files written outside the working directory: {sorted(new)[:5]}")
                escaped = {p for p in ESCAPES if os.path.exists(p)} - before
                CHECKS.check(not escaped, f"a result left the tree: {sorted(escaped)}")
                for p in escaped:
                    subprocess.run(["rm", "-rf", p], check=False)
                for g in groups:
                    if os.path.isfile(t.path(g)):
                        CHECKS.check(not t.exists(g + ".$$$") and not t.exists(g[:-4] + ".$$$"),
                                     f"the rewritten copy of {g!r} stayed")
                if name == "names shorter than four characters":
                    for g in ("ab", "abc", "x.d"):
                        CHECKS.check(b"begin 644" not in t.read(g), f"{g!r} was not processed")
                if name.startswith("cfg of 150"):
                    CHECKS.check(any(l.startswith("Code  9 Subscript out of range") for l in t.log()), "the 101st name was not logged")
            finally:
                t.close()
    return CHECKS.report()


if __name__ == "__main__":
    sys.exit(main())
