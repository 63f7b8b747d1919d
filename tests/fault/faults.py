#!/usr/bin/env python3
"""Fault injection through the shim: the disk fills while the rewritten copy,
a result file or a joined result is written;
renames, deletes and opens are refused. After every run: the program ended
in bounded time, each group file is its original or a complete rewrite, no
attachment is lost (what left the group file is in the output directory,
as parts or joined), and the failure is logged with its code."""
import os
import re
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zrun  # noqa: E402

TAGS = {"comp.dlu": "K", "misc.dlu": "Q"}  # each group's attachment names begin with its tag
GROUPS = {"comp.dlu": zrun.mixedgroup(seed=3, articles=14, tag="K"),
          "misc.dlu": zrun.mixedgroup(seed=5, articles=6, tag="Q")}
CHECKS = zrun.Checks("faults")


def reference(args, faults=None):
    """Group files and output files of a run without faults (or with the
    given ones)."""
    t = zrun.Tree(GROUPS)
    try:
        status, _, err, _ = zrun.run(t, args, faults=faults)
        assert status == t.status(), f"reference run {args} {faults} failed: {status} {err!r}"
        return {g: t.read(g) for g in GROUPS}, t.outfiles()
    finally:
        t.close()


PARTEXT = re.compile(r"^(.*)\.(u\d\d|6\d\d)$")


def attachments_kept(outfiles, parts, joined):
    """Every result the extraction writes is in the output directory: as the
    file itself, or (a part) inside its joined result."""
    missing = []
    for name, data in parts.items():
        if outfiles.get(name) == data:
            continue
        m = PARTEXT.match(name)
        whole = m and m.group(1) + (".uue" if m.group(2).startswith("u") else ".64")
        if whole and whole in joined and outfiles.get(whole) == joined[whole]:
            continue
        missing.append(name)
    return missing


def main():
    # What a run gives: final (sorted) and final without presort; the
    # results before any join. The presort alone changes no group file: when
    # the pass cannot create its copy, each stays as it was.
    final, joined = reference(["-qv"])
    final_nosort, joined_nosort = reference(["-qv", "-sort"])
    presort_only, _ = reference(["-qv"], {"ZFAULT_FAIL_OPEN": ".$$$", "ZFAULT_OPEN_WRITE_ONLY": "1"})
    _, parts = reference(["-qv", "-catuue", "-cat64"])
    _, parts_nosort = reference(["-qv", "-sort", "-catuue", "-cat64"])
    for g in GROUPS:
        assert presort_only[g] == GROUPS[g], "the presort alone should leave " + g + " as it was"
    assert any(n.endswith(".uue") for n in joined) and any(n.endswith(".64") for n in joined)
    assert any(PARTEXT.match(n) for n in parts)

    copyhalf = len(final_nosort["comp.dlu"]) // 2
    S, N = ["-qv", "-sort"], ["-qv"]
    # name, args, faults, what each group file must be, log pattern, exit
    # status ("ok" or "fails"), whether the rewritten copy may stay.
    scenarios = []
    for n in (0, 700, copyhalf):
        scenarios += [(f"copy fills at {n} (-sort)", S, {"ZFAULT_PATH": ".$$$", "ZFAULT_ENOSPC_AFTER": n},
                       "original", r"Code  61 Disk full in ", "ok", False),
                      (f"copy fills at {n} (presort)", N, {"ZFAULT_PATH": ".$$$", "ZFAULT_ENOSPC_AFTER": n},
                       "original", r"Code  61 Disk full in ", "ok", False)]
    for n in (0, 3000):
        for label, args, want in (("-sort", S, "original"), ("presort", N, "original")):
            scenarios.append((f"result fills at {n} ({label})", args, {"ZFAULT_PATH": "/out/", "ZFAULT_ENOSPC_AFTER": n},
                              want, r"Code  61 Disk full in ", "ok", False))
    for n in (0, 5000):
        scenarios += [(f"UUENCODE join fills at {n}", N, {"ZFAULT_PATH": "Kmulti.uue", "ZFAULT_ENOSPC_AFTER": n},
                       "final", r"Code  61 Disk full in uucat ", "ok", False),
                      (f"BASE64 join fills at {n}", N, {"ZFAULT_PATH": "Kbmulti.64", "ZFAULT_ENOSPC_AFTER": n},
                       "final", r"Code  61 Disk full in cat64 ", "ok", False)]
    for n in (0, 30000):
        scenarios.append((f"whole disk fills at {n}", N, {"ZFAULT_ENOSPC_AFTER": n}, "original", None,
                          "fails", True))
    scenarios += [
        ("group rename refused (-sort)", S, {"ZFAULT_FAIL_RENAME": ".dlu"}, "original", r"Code  70 ", "ok", True),
        ("group rename refused (presort)", N, {"ZFAULT_FAIL_RENAME": ".dlu"}, "original", r"Code  70 ", "ok", True),
        ("part delete refused", N, {"ZFAULT_FAIL_UNLINK": "/out/Kmulti.u0"}, "final", r"Code  70 [^\r]*in uucat ",
         "ok", False),
        ("BASE64 part delete refused", N, {"ZFAULT_FAIL_UNLINK": "/out/Kbmulti.6"}, "final",
         r"Code  70 [^\r]*in cat64 ", "ok", False),
        ("output directory refuses new files (-sort)", S, {"ZFAULT_FAIL_OPEN": "/out/", "ZFAULT_OPEN_WRITE_ONLY": "1"},
         "original", r"Code  70 Permission denied in ", "ok", False),
        ("copy cannot be created (-sort)", S, {"ZFAULT_FAIL_OPEN": ".$$$"}, "original",
         r"Code  70 Permission denied in ", "ok", False),
        ("group file cannot be read", N, {"ZFAULT_FAIL_OPEN": "comp.dlu"}, {"comp.dlu": "original"}, None, "ok", False),
    ]

    faultlog = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"zfault.{os.getpid()}.log")
    for name, args, faults, want, logpat, exitwant, copy_may_stay in scenarios:
        CHECKS.scenario(name)
        if os.path.exists(faultlog):
            os.remove(faultlog)
        t = zrun.Tree(GROUPS)
        try:
            status, _, err, secs = zrun.run(t, args, faults=dict(faults, ZFAULT_LOG=faultlog))
            injected = zrun.faultcount(faultlog)
            CHECKS.count("faults injected", injected)
            CHECKS.check(injected > 0, "no fault was injected")
            CHECKS.check(status is not None, f"did not end within {zrun.RUN_TIMEOUT} s")
            if exitwant == "ok":
                CHECKS.check(status == t.status(), f"exit status {status}, stderr {err!r}")
            else:
                CHECKS.check(status not in (0, None) and err.count(b"\n") == 1,
                             f"want a non-zero status and one line on stderr, got {status} {err!r}")
            nosort = "-sort" in args
            fin = final_nosort if nosort else final
            for g, orig in GROUPS.items():
                got = t.read(g) if t.exists(g) else None
                states = {"original": orig, "final": fin[g], "unsorted final": final_nosort[g]}
                named = [k for k, v in states.items() if v == got]
                CHECKS.check(named, f"{g} is neither the original nor a complete rewrite"
                             + (" (it is gone)" if got is None else f" ({len(got)} bytes)"))
                allowed = (want.get(g, "final") if isinstance(want, dict) else want).split(" or ")
                ok = any(k in allowed for k in named)
                CHECKS.check(ok, f"{g} should be {' or '.join(allowed)}, is {' / '.join(named) or 'other'}")
                if not copy_may_stay:
                    CHECKS.check(not t.exists(g[:-4] + ".$$$"), f"the rewritten copy of {g} was left behind")
            if not copy_may_stay:
                strays = [n for n in os.listdir(t.work) if n.startswith("zzzzzzzz.")]
                CHECKS.check(not strays, f"presort scratch left behind: {strays}")
            out = t.outfiles()
            if "join fills" in name:
                whole = faults["ZFAULT_PATH"]
                CHECKS.check(whole not in out, f"the incomplete {whole} was left behind")
                CHECKS.check(all(n in out for n in parts if n.startswith(whole.split(".")[0] + ".")),
                             f"a part of {whole} is gone")
            for g in GROUPS:
                state = [k for k, v in (("final", final), ("unsorted final", final_nosort)) if t.exists(g)
                         and t.read(g) == v[g]]
                if not state:
                    continue  # the group file still holds every attachment
                p, j = (parts, joined) if state[0] == "final" else (parts_nosort, joined_nosort)
                mine = lambda d: {n: v for n, v in d.items() if n.startswith(TAGS[g])}  # noqa: E731
                lost = attachments_kept(out, mine(p), mine(j))
                CHECKS.check(not lost, f"attachments of {g} lost: {lost}")
            log = "\r\n".join(t.log())
            if logpat:
                CHECKS.check(re.search(logpat, log, re.M), f"log lacks {logpat!r}: {t.log()[:4]}")
        finally:
            t.close()
    if os.path.exists(faultlog):
        os.remove(faultlog)
    return CHECKS.report()


if __name__ == "__main__":
    sys.exit(main())
