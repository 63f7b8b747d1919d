#!/usr/bin/env bash
# What the flushes cost. The program flushes a pass's results with one flush
# of the file system (syncfs), its rewritten copy and the joined files each
# with fdatasync, and the directories whose names changed. Each group file
# is run as the program is built, then with every flush made a no-op (the
# fault shim's ZFAULT_NO_SYNC), and with a flush of every file it writes on
# top (ZFAULT_SYNC_EACH: what a flush per result would cost), and with
# none but one sync after the run (the same bytes made durable once), all
# under the shim; beside them dd bs=1M of the same bytes, alone and followed
# by one sync.
#   bash bench/flush.sh [SIZE_MB]   (default 300: the dense bench of run.sh;
#                                    and always 100,000 small articles)
# Every figure is the best of RUNS runs (default 3). TMPDIR chooses the file
# system.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
size="${1:-300}"
. "$root/bench/build.sh"
benchbuild zemplaro
work="$(mktemp -d "${TMPDIR:-/tmp}/zemplaro-flush-XXXXXX")"
trap 'rm -rf "$work"' EXIT
shim="$work/zfault.so"
cc -shared -fPIC -O2 -o "$shim" "$root/tests/fault/zfault.c" -ldl -lpthread
printf 'out\\\r\ngroup.dlu\r\n' > "$work/zemplaro.cfg"

python3 "$root/bench/gen_group.py" "$work/dense.dlu" "$size" 1 dense
# 100,000 small articles, 40 % of them with a small UUENCODE attachment.
python3 - "$work/small.dlu" "$root/tests" <<'PY'
import os, random, sys
sys.path.insert(0, sys.argv[2])
import groupfiles
r = random.Random(5)
data = os.urandom(45 * 40)
with open(sys.argv[1], "wb", buffering=1 << 20) as f:
    for n in range(1, 100001):
        if n % 5 < 2:
            body = ["see attached"] + groupfiles.uublock(data[: r.randint(200, 1800)], f"f{n}.bin")
            subject = f"f{n}.bin"
        else:
            body = [f"line {i} of a short talk" for i in range(r.randint(3, 15))]
            subject = f"talk {n}"
        f.write(groupfiles.crlf(groupfiles.article(n, f"{n}@bench.test", subject, body)))
PY

best() {  # the best of $RUNS: seconds of "$@" run in the work directory after a fresh copy of $group
  local b=""
  for _ in $(seq "${RUNS:-3}"); do
    rm -rf "$work/out" && mkdir -p "$work/out" && cp "$work/$group" "$work/group.dlu" && rm -f "$work/zemplaro.err"
    sync
    local t0 t1
    t0=$(date +%s.%N)
    (cd "$work" && "$@" >/dev/null </dev/null)
    t1=$(date +%s.%N)
    local s
    s=$(python3 -c "print($t1-$t0)")
    if [ -z "$b" ] || python3 -c "import sys; sys.exit(0 if $s < $b else 1)"; then b=$s; fi
  done
  echo "$b"
}

for group in dense.dlu small.dlu; do
  bytes=$(stat -c %s "$work/$group")
  copy=$(best dd if=group.dlu of=copy.dlu bs=1M status=none)
  copysync=$(best sh -c 'dd if=group.dlu of=copy.dlu bs=1M status=none && sync')
  built=$(best env LD_PRELOAD="$shim" "$build/zemplaro" -qv)
  nosync=$(best env LD_PRELOAD="$shim" ZFAULT_NO_SYNC=1 "$build/zemplaro" -qv)
  nosyncsync=$(best sh -c "LD_PRELOAD='$shim' ZFAULT_NO_SYNC=1 '$build/zemplaro' -qv; sync")
  each=$(best env LD_PRELOAD="$shim" ZFAULT_SYNC_EACH=1 "$build/zemplaro" -qv)
  results=$(find "$work/out" -type f | wc -l)
  python3 - "$group" "$bytes" "$results" "$copy" "$copysync" "$built" "$nosync" "$each" "$nosyncsync" <<'PY'
import sys
g, b, n = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
copy, copysync, built, nosync, each, nosyncsync = map(float, sys.argv[4:])
print(f"{g}: {b / 1048576:.0f} MB, {n} results")
print(f"  dd bs=1M                       {copy:7.2f} s")
print(f"  dd bs=1M, then sync            {copysync:7.2f} s")
print(f"  zemplaro, no flushes           {nosync:7.2f} s  {nosync / copy:5.2f}x dd")
print(f"  zemplaro, no flushes, then sync {nosyncsync:6.2f} s  {nosyncsync / copysync:5.2f}x dd+sync")
print(f"  zemplaro as built (flushes)    {built:7.2f} s  {built / copy:5.2f}x dd  {built / copysync:5.2f}x dd+sync"
      f"  {built / nosync:5.2f}x no flushes  {built / nosyncsync:5.2f}x no flushes+sync")
print(f"  zemplaro, a flush per file     {each:7.2f} s  {each / copy:5.2f}x dd  {each / nosync:5.2f}x no flushes")
PY
done
