"""What the whole-program checks share: group files made here from the
pieces of tests/groupfiles.py (UUENCODE and BASE64 by Python), a fresh working tree
per run, and running the real binary bounded in time and memory, optionally
with the fault shim preloaded.

A tree has  work                  the working directory (zemplaro.cfg, group files)
            work/out              the output directory
            watch                 a sibling that nothing may touch
"""
import os
import random
import resource
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import groupfiles  # noqa: E402
from groupfiles import b64lines, crlf  # noqa: E402  (crlf: the checks take it from here)

BIN = os.environ.get("ZEMPLARO_BIN", "zemplaro")
SHIM = os.environ.get("ZFAULT_LIB", "")
RUN_TIMEOUT = 60          # seconds a single run may take
MEMORY_CAP = 1 << 30      # address space of one run (bytes)


def sanitized(path=None):
    """Whether the binary is built with a sanitizer (AddressSanitizer,
    ThreadSanitizer): they reserve terabytes of address space for their
    shadow memory at start, so no cap on the address space can hold for
    them (their own checks stand in for it)."""
    path = path or BIN
    if path not in _SANITIZED:
        try:
            with open(path if os.sep in path else shutil.which(path) or path, "rb") as f:
                data = f.read()
            _SANITIZED[path] = any(m in data for m in (b"__asan_init", b"__tsan_init", b"__msan_init"))
        except OSError:
            _SANITIZED[path] = False
    return _SANITIZED[path]


_SANITIZED = {}


def uulines(data, name, mode="644"):
    return groupfiles.uublock(data, name, mode)


def article(n, subject, body, headers=()):
    return groupfiles.article(n, f"{n}.t@news.test", subject, body, headers, status="article retrieved")


def mimearticle(n, subject, filename, data):
    b = "=_b" + str(n)
    return article(n, subject, [
        "--" + b, 'Content-Type: text/plain; charset="us-ascii"', "", "see attached", "",
        "--" + b, "Content-Type: application/octet-stream", "Content-Transfer-Encoding: base64",
        f'Content-Disposition: attachment; filename="{filename}"', ""] + b64lines(data) + ["", "--" + b + "--"],
        headers=["MIME-Version: 1.0", f'Content-Type: multipart/mixed; boundary="{b}"'])


def payload(seed, size):
    return random.Random(seed).randbytes(size)


def mixedgroup(seed=1, articles=12, size=4000, tag="K"):
    """A group file with plain articles, single UUENCODE and BASE64
    attachments, a two-part BASE64 and a three-part UUENCODE post, in shuffled
    order. Every attachment's name begins with `tag`."""
    r = random.Random(seed)
    arts = []
    n = 0
    for i in range(articles):
        n += 1
        kind = i % 4
        if kind == 0:
            arts.append(article(n, f"talk {i}", [f"line {j} of talk {i}" for j in range(r.randint(1, 20))]))
        elif kind == 1:
            arts.append(article(n, f"{tag}f{i}.bin", ["here:"] + uulines(payload(seed * 100 + i, size), f"{tag}f{i}.bin")))
        elif kind == 2:
            arts.append(mimearticle(n, f"{tag}p{i}.jpg", f"{tag}p{i}.jpg", payload(seed * 100 + i, size)))
        else:
            arts.append(article(n, f"Re: talk {i - 3}", ["> quoted", "reply"]))
    b64 = b64lines(payload(seed + 7, size * 2), 72)
    half = len(b64) // 2
    for p, body in enumerate((b64[:half], b64[half:])):
        n += 1
        if p == 0:
            arts.append(article(n, f"{tag}bmulti.dat (1/2)", [
                "--=_m", "Content-Type: application/octet-stream", "Content-Transfer-Encoding: base64",
                f'Content-Disposition: attachment; filename="{tag}bmulti.dat"', ""] + body,
                headers=["MIME-Version: 1.0", 'Content-Type: multipart/mixed; boundary="=_m"']))
        else:
            arts.append(article(n, f"{tag}bmulti.dat (2/2)", body + ["", "--=_m--"]))
    uu = uulines(payload(seed, size * 3), f"{tag}multi.bin")
    cut = [1, 1 + (len(uu) - 1) // 3, 1 + 2 * (len(uu) - 1) // 3, len(uu)]
    for p in range(3):
        n += 1
        body = uu[cut[p]:cut[p + 1]] if p else uu[:cut[1]]
        arts.append(article(n, f"{tag}multi.bin ({p + 1}/3)", body))
    r.shuffle(arts)
    return crlf([l for a in arts for l in a])


class Tree:
    """A fresh working tree under a temp directory, removed by close()."""

    def __init__(self, groups, cfg=None, outdir="out\\", base=None):
        self.root = tempfile.mkdtemp(prefix="zt.", dir=base)
        self.work = os.path.join(self.root, "work")
        self.out = os.path.join(self.work, "out")
        self.watch = os.path.join(self.root, "watch")
        for d in (self.work, self.out, self.watch):
            os.makedirs(d)
        with open(os.path.join(self.watch, "keep.txt"), "wb") as f:
            f.write(b"untouched\r\n")
        for name, content in groups.items():
            self.write(name, content)
        if cfg is None:
            cfg = crlf([outdir] + list(groups))
        self.write("zemplaro.cfg", cfg)

    def path(self, name):
        return os.path.join(self.work, name)

    def write(self, name, content):
        with open(self.path(name), "wb") as f:
            f.write(content)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def exists(self, name):
        return os.path.exists(self.path(name))

    def log(self):
        return self.read("zemplaro.err").decode("latin-1").split("\r\n")[:-1] if self.exists("zemplaro.err") else []

    def status(self):
        """The exit status a -qv run that went on to its end gives: 1 when it
        logged a failure, 0 when not."""
        return 1 if self.log() else 0

    def outfiles(self):
        return {n: open(os.path.join(self.out, n), "rb").read() for n in sorted(os.listdir(self.out))
                if os.path.isfile(os.path.join(self.out, n))}

    def snapshot(self):
        """Every path of the tree outside the working directory."""
        seen = set()
        for top, dirs, files in os.walk(self.root):
            if top == self.work or top.startswith(self.work + os.sep):
                continue
            for n in dirs + files:
                seen.add(os.path.join(top, n))
        return seen

    def close(self):
        subprocess.run(["chmod", "-R", "u+rwX", self.root], check=False)
        shutil.rmtree(self.root, ignore_errors=True)


def limits(memory):
    if sanitized():
        memory = None

    def apply():
        if memory:
            resource.setrlimit(resource.RLIMIT_AS, (memory, memory))
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    return apply


def run(tree, args=("-qv",), faults=None, timeout=RUN_TIMEOUT, memory=MEMORY_CAP, argv=None):
    """Runs the binary in the tree's working directory. Returns
    (status, stdout, stderr, seconds); status None when it had to be killed."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("ZFAULT_")}
    env.pop("LD_PRELOAD", None)
    if faults:
        env["LD_PRELOAD"] = SHIM
        env.update({k: str(v) for k, v in faults.items()})
    start = time.monotonic()
    try:
        p = subprocess.run(argv or [BIN, *args], cwd=tree.work, env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout,
                           preexec_fn=limits(memory))
        status, out, err = p.returncode, p.stdout, p.stderr
    except subprocess.TimeoutExpired as e:
        status, out, err = None, e.stdout or b"", e.stderr or b""
    return status, out, err, time.monotonic() - start


class Checks:
    """Collects failures by scenario; report() prints them and gives the
    exit status."""

    def __init__(self, suite):
        self.suite = suite
        self.failures = []
        self.scenarios = 0
        self.figures = {}

    def scenario(self, name):
        self.scenarios += 1
        self.current = name

    def check(self, ok, what):
        if not ok:
            self.failures.append(f"{self.current}: {what}")
            print(f"FAIL [{self.suite}] {self.current}: {what}", flush=True)
        return ok

    def count(self, figure, n=1):
        self.figures[figure] = self.figures.get(figure, 0) + n

    def report(self):
        figs = ", ".join(f"{k} {v}" for k, v in self.figures.items())
        print(f"[{self.suite}] scenarios {self.scenarios}" + (f", {figs}" if figs else "")
              + f", failures {len(self.failures)}", flush=True)
        return 1 if self.failures else 0


def faultcount(logfile):
    if not os.path.exists(logfile):
        return 0
    with open(logfile, "rb") as f:
        return sum(1 for _ in f)
