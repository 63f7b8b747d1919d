#!/usr/bin/env python3
"""Kills at every step, and the order of the flushes.

A small whole run (single and multi-part UUENCODE and BASE64 posts, an
applefile pair and a MIME-format UUENCODE attachment for the two fix-ups, in
two group files) is killed with SIGKILL before, and after, each call that
changes a file or a name (the fault shim counts them). After each kill a
clean run must leave the tree one clean run leaves (group files, results,
and nothing else of the program's) and end with status 0.

The trace of a clean run then shows the order of data flushes, directory
flushes, renames and deletions: before a copy replaces its group file, the
copy and every result written since the last replacement were flushed after
their last write, and the output directory after its last new name; the
group file's directory is flushed after the replacement; before a part is
deleted, its joined file was flushed and took its name, and the output
directory was flushed after that.

    ZPROVE_STRIDE=n   tries every n-th kill point only (default 1: all)
"""
import os
import re
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zrun  # noqa: E402

STRIDE = int(os.environ.get("ZPROVE_STRIDE", "1"))
CHECKS = zrun.Checks("killpoints")


def mimeparts(n, subject, parts):
    b = f"=_p{n}"
    body = []
    for headers, lines in parts:
        body += ["--" + b] + headers + [""] + lines
    body += ["--" + b + "--"]
    return zrun.article(n, subject, body,
                        headers=["MIME-Version: 1.0", f'Content-Type: multipart/mixed; boundary="{b}"'])


def fixupgroup():
    """An applefile attachment (two BASE64 parts of one name: X.64, X.664)
    and UUENCODE text in a MIME part (X.64, X.u64)."""
    b64 = zrun.b64lines
    apple = mimeparts(1, "apple", [
        (["Content-Type: application/applefile", "Content-Transfer-Encoding: base64",
          'Content-Disposition: attachment; filename="doc.txt"'], b64(zrun.payload(71, 300))),
        (["Content-Type: application/octet-stream", "Content-Transfer-Encoding: base64",
          'Content-Disposition: attachment; filename="doc.txt"'], b64(zrun.payload(72, 2000)))])
    mimeuu = mimeparts(2, "tool", [
        (["Content-Type: application/octet-stream", 'Content-Disposition: attachment; filename="tool.bin"'],
         zrun.uulines(zrun.payload(73, 1500), "tool.bin"))])
    talk = zrun.article(3, "talk", ["just text"])
    return zrun.crlf(apple + mimeuu + talk)


GROUPS = {"comp.dlu": zrun.mixedgroup(seed=21, articles=8, size=1500, tag="K"), "misc.dlu": fixupgroup()}


def state(t):
    """What a run leaves: the group files, every file of the output
    directory, and the other names of the working directory."""
    return ({g: t.read(g) if t.exists(g) else None for g in GROUPS}, t.outfiles(),
            sorted(n for n in os.listdir(t.work) if n not in GROUPS))


def traced(trace):
    """The trace as (call, paths) with the paths normalised."""
    calls = []
    with open(trace, encoding="latin-1") as f:
        for line in f:
            what, _, rest = line.rstrip("\n").partition(" ")
            calls.append((what, [os.path.normpath(p) for p in rest.split(" ") if p]))
    return calls


def checkorder(calls, work, out):
    """The flushes come before what relies on them (see the module's text)."""
    lastwrite, flushed, created = {}, {}, {}
    syncfs = dirflush = -1
    dirflushed = {}
    since = set()  # results written since the last replacement of a group file
    problems = []

    def durable(path):
        return max(flushed.get(path, -1), syncfs) > lastwrite.get(path, -1)

    def dirdurable(d, after):
        return max(dirflushed.get(d, -1), syncfs if syncfs > after else -1) > after

    for i, (what, paths) in enumerate(calls):
        p = paths[0] if paths else ""
        if what in ("open", "write", "ftruncate"):
            lastwrite[p] = i
            if os.path.dirname(p) == out:
                since.add(p)
                created.setdefault(p, i)
        elif what in ("fdatasync", "fsync"):
            flushed[p] = i
            if what == "fsync":
                dirflushed[p] = i
        elif what == "syncfs":
            syncfs = i
        elif what == "rename":
            src, dst = paths
            if os.path.dirname(dst) == work and dst.endswith(".dlu"):
                if not durable(src):
                    problems.append(f"call {i}: the copy {os.path.basename(src)} replaced its group file unflushed")
                lost = [os.path.basename(r) for r in since if not durable(r)]
                if lost:
                    problems.append(f"call {i}: {os.path.basename(dst)} replaced before results were flushed: {lost}")
                newest = max((created[r] for r in since), default=-1)
                if since and not dirdurable(out, newest):
                    problems.append(f"call {i}: {os.path.basename(dst)} replaced before the output directory was flushed")
                tail = calls[i + 1:]
                if not any(w == "fsync" and q and q[0] == work for w, q in tail):
                    problems.append(f"call {i}: the working directory is never flushed after {os.path.basename(dst)}")
                since = set()
            else:
                lastwrite[dst] = lastwrite.get(src, -1)
                if src in flushed:
                    flushed[dst] = flushed[src]
                created[dst] = i
                if os.path.dirname(dst) == out:
                    since.add(dst)
        elif what == "unlink" and re.search(r"\.(u|6)\d\d$", p) and os.path.dirname(p) == out:
            base = os.path.basename(p).split(".")[0]
            joined = os.path.join(out, base + (".uue" if re.search(r"\.u\d\d$", p) else ".64"))
            if joined not in created:
                problems.append(f"call {i}: part {os.path.basename(p)} deleted with no joined file")
            elif not durable(joined):
                problems.append(f"call {i}: part {os.path.basename(p)} deleted before its joined file was flushed")
            elif not dirdurable(out, created[joined]):
                problems.append(f"call {i}: part {os.path.basename(p)} deleted before the joined name was flushed")
    return problems


def endswithoutscratch():
    """Every end of a run removes its listings and its copy, the end by a
    failure that cannot be logged too: the disk full at the first write (the
    working directory's listing), and a part that cannot be deleted while
    the error log cannot be written (the joins' listings in the output
    directory)."""
    for what, faults in (("disk full at the first write", {"ZFAULT_ENOSPC_AFTER": 0}),
                         ("unloggable failure in a join", {"ZFAULT_FAIL_UNLINK": "/out/Kmulti.u0",
                                                           "ZFAULT_PATH": "zemplaro.err",
                                                           "ZFAULT_ENOSPC_AFTER": 0})):
        CHECKS.scenario(what)
        t = zrun.Tree(GROUPS)
        try:
            status, _, err, _ = zrun.run(t, faults=faults)
            CHECKS.check(status == 3, f"ended with {status}, not 3: {err[:200]!r}")
            left = [n for d in (t.work, t.out) for n in os.listdir(d)
                    if n in ("zemplaro.tmp", "zemplaro.t2") or n.endswith(".$$$")]
            CHECKS.check(not left, f"left behind: {left}")
        finally:
            t.close()


def sweep(args, kills, clean, again, first=1):
    """Kills the run with `args` before and after each call from `first`
    to `kills`; the next run with them must leave what `clean` (one clean
    run) left, with its status."""
    for n in range(first, kills + 1, STRIDE):
        for after in (False, True):
            CHECKS.scenario(f"{' '.join(args)}: kill {'after' if after else 'before'} call {n}")
            t = zrun.Tree(GROUPS)
            try:
                faults = {"ZFAULT_KILL_AT": n}
                if after:
                    faults["ZFAULT_KILL_AFTER"] = 1
                status, _, _, _ = zrun.run(t, args, faults=faults)
                CHECKS.count("killed" if status == -9 else "ran to its end")
                status, _, err, _ = zrun.run(t, args)
                CHECKS.check(status == clean[3], f"the next run ended with {status}: {t.log()[:3]} {err[:200]!r}")
                got = state(t)
                bad = [g for g in GROUPS if got[0][g] not in (clean[0][g], again[g])]
                CHECKS.check(not bad, f"group files differ from a clean run's: {bad}")
                if got[1] != clean[1]:
                    extra = sorted(set(got[1]) - set(clean[1]))
                    missing = sorted(set(clean[1]) - set(got[1]))
                    changed = sorted(k for k in set(got[1]) & set(clean[1]) if got[1][k] != clean[1][k])
                    CHECKS.check(False, f"output directory differs: extra {extra}, missing {missing}, changed {changed}")
                CHECKS.check(got[2] == clean[2], f"working directory holds {got[2]}, a clean run leaves {clean[2]}")
            finally:
                t.close()


def decodesweep():
    """With -decode, kills from the first replacement of a group file on
    (the results are then the run's to decode): the next run decodes what
    the killed one had not, and none twice."""
    args = ("-qv", "-decode")
    trace = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"zkilld.{os.getpid()}.trace")
    t = zrun.Tree(GROUPS)
    try:
        status, _, err, _ = zrun.run(t, args, faults={"ZFAULT_TRACE": trace})
        clean = state(t) + (status,)
        calls = [(w, p) for w, p in traced(trace) if w not in ("fsync", "fdatasync", "syncfs")]
        zrun.run(t, args)
        again = state(t)[0]
    finally:
        t.close()
        if os.path.exists(trace):
            os.remove(trace)
    assert "tool.bin" in clean[1], f"the run decoded no tool.bin: {sorted(clean[1])}"
    first = next(n for n, (w, p) in enumerate(calls, 1) if w == "rename" and p[1].endswith(".dlu"))
    sweep(args, len(calls), clean, again, first)


def main():
    if not zrun.SHIM:
        print("[killpoints] no fault shim (ZFAULT_LIB)")
        return 1
    trace = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"zkill.{os.getpid()}.trace")
    t = zrun.Tree(GROUPS)
    try:
        status, _, err, _ = zrun.run(t, faults={"ZFAULT_TRACE": trace})
        assert status == 0, f"the clean run failed: {status} {err!r} {t.log()}"
        clean = state(t) + (status,)
        calls = traced(trace)
        # A kill after a group file was replaced leaves it for the next run
        # to read again: a second run's group file is as good.
        zrun.run(t)
        again = state(t)[0]
        work, out = os.path.normpath(os.path.realpath(t.work)), os.path.normpath(os.path.realpath(t.out))
    finally:
        t.close()
        if os.path.exists(trace):
            os.remove(trace)
    names = set(clean[1])
    for want in ("Kmulti.uue", "Kbmulti.64", "doc.64", "tool.uue"):
        assert want in names, f"the run lacks {want}: {sorted(names)}"
    changes = sum(1 for what, _ in calls if what not in ("fsync", "fdatasync", "syncfs"))
    print(f"[killpoints] {changes} calls change files; {len(calls) - changes} flushes", flush=True)

    endswithoutscratch()
    CHECKS.scenario("order of the flushes")
    for problem in checkorder(calls, work, out):
        CHECKS.check(False, problem)

    sweep(("-qv",), changes, clean, again)
    decodesweep()
    return CHECKS.report()


if __name__ == "__main__":
    sys.exit(main())
