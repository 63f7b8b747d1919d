#!/usr/bin/env python3
"""Kills at random moments: the program is killed with SIGKILL at many
moments of a run over a large group file, with the presort and without.
After every kill the group file's name holds the original or a complete
rewrite (the pass's: the presort writes nothing), never nothing and never a
torn file."""
import os
import random
import shutil
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zrun  # noqa: E402

KILLS = int(os.environ.get("ZPROVE_KILLS", "24"))  # per mode
CHECKS = zrun.Checks("crash")


def biggroup():
    # Many articles with attachments: some tens of MB.
    return zrun.mixedgroup(seed=11, articles=3600, size=12000)


def reference(group, args, faults=None):
    t = zrun.Tree({"big.dlu": group})
    try:
        status, _, err, secs = zrun.run(t, args, faults=faults, timeout=300)
        assert status == t.status(), f"reference {args} failed: {status} {err!r}"
        return t.read("big.dlu"), secs
    finally:
        t.close()


def reset(t, group):
    for n in os.listdir(t.work):
        p = t.path(n)
        if n in ("zemplaro.cfg",):
            continue
        if os.path.isdir(p):
            shutil.rmtree(p)
        else:
            os.remove(p)
    os.makedirs(t.out)
    t.write("big.dlu", group)


def main():
    group = biggroup()
    final, t_sort = reference(group, ["-qv"])
    final_nosort, t_nosort = reference(group, ["-qv", "-sort"])
    assert len({group, final, final_nosort}) == 3, "the references should all differ"
    print(f"[crash] group file {len(group)} bytes; run {t_sort:.2f} s with presort, {t_nosort:.2f} s without",
          flush=True)
    r = random.Random(int(os.environ.get("ZPROVE_SEED", "1")))
    t = zrun.Tree({"big.dlu": group})
    try:
        for mode, args, span, states in (
                ("presort", ["-qv"], t_sort, {"original": group, "final": final}),
                ("-sort", ["-qv", "-sort"], t_nosort, {"original": group, "final": final_nosort})):
            for i in range(KILLS):
                delay = r.uniform(0.0, span * 1.1)
                CHECKS.scenario(f"{mode} kill {i + 1} after {delay:.3f} s")
                reset(t, group)
                p = subprocess.Popen([zrun.BIN, *args], cwd=t.work, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                time.sleep(delay)
                running = p.poll() is None
                if running:
                    p.send_signal(signal.SIGKILL)
                p.wait(timeout=60)
                CHECKS.count("kills while running" if running else "runs ended before the kill")
                got = t.read("big.dlu") if t.exists("big.dlu") else None
                named = [k for k, v in states.items() if v == got]
                if CHECKS.check(named, "the group file is " + ("gone" if got is None else
                                f"torn or unknown ({len(got)} bytes)")):
                    CHECKS.count("state " + named[0])
    finally:
        t.close()
    return CHECKS.report()


if __name__ == "__main__":
    sys.exit(main())
