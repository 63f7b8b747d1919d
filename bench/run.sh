#!/usr/bin/env bash
# Whole runs on a generated group file: time and peak memory of zemplaro with
# and without the presort, against a user-space copy of the same file. The
# pair runs on the file as generated (articles of one post interleaved with
# others) and on the same file already in subject order (the presort's
# sorted version written out); the presort's cost is the ratio of each pair.
#   bash bench/run.sh [SIZE_MB] [PROFILE]   (default 300, dense; see gen_group.py)
# Every figure is the best of RUNS runs (default 3). TMPDIR chooses the file
# system the runs take place on.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
size="${1:-300}"
profile="${2:-dense}"
. "$root/bench/build.sh"
benchbuild zemplaro presort_bench
work="$(mktemp -d "${TMPDIR:-/tmp}/zemplaro-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/gen_group.py" "$work/orig.dlu" "$size" 1 "$profile"
mkdir -p "$work/out"
printf 'out\\\r\ngroup.dlu\r\n' > "$work/zemplaro.cfg"

# Seconds and peak resident MB of one command, run in the work directory.
measure() {
  python3 - "$work" "$@" <<'PY'
import resource, subprocess, sys, time
cwd, cmd = sys.argv[1], sys.argv[2:]
t = time.perf_counter()
subprocess.run(cmd, cwd=cwd, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
dt = time.perf_counter() - t
print(f"{dt:.3f} {resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024:.1f}")
PY
}

run_case() {  # label, options[, group file]; the best of $RUNS runs
  secs=""
  for _ in $(seq "${RUNS:-3}"); do
    rm -rf "$work/out" && mkdir -p "$work/out"
    cp "$work/${3:-orig.dlu}" "$work/group.dlu"
    sync
    read -r s mem < <(measure "$build/zemplaro" -qv $2)
    if [ -z "$secs" ] || python3 -c "import sys; sys.exit(0 if $s < $secs else 1)"; then secs=$s; fi
  done
  ratio=$(python3 -c "print(f'{$secs/$copy:.2f}')")
  ratiomv=$(python3 -c "print(f'{$secs/$copymv:.2f}')")
  ratiosync=$(python3 -c "print(f'{$secs/$copysync:.2f}')")
  printf '%-28s %8.2f s  %6.1f MB peak  %5sx the copy  %5sx copy+mv  %5sx copy+sync  %d results\n' "$1" "$secs" \
    "$mem" "$ratio" "$ratiomv" "$ratiosync" "$(find "$work/out" -type f | wc -l)"
}

bytes=$(stat -c %s "$work/orig.dlu")
copy=""
for _ in $(seq "${RUNS:-3}"); do
  sync
  read -r s _ < <(measure dd if="$work/orig.dlu" of="$work/copy.dlu" bs=1M status=none)
  rm -f "$work/copy.dlu"
  if [ -z "$copy" ] || python3 -c "import sys; sys.exit(0 if $s < $copy else 1)"; then copy=$s; fi
done
# The program puts its copy in the group file's place with an atomic rename,
# which on some file systems (ext4) writes the new file's blocks out at once;
# a copy that does the same is the other reference.
copymv=""
for _ in $(seq "${RUNS:-3}"); do
  cp "$work/orig.dlu" "$work/replaced.dlu"
  sync
  read -r s _ < <(measure sh -c 'dd if=replaced.dlu of=replaced.new bs=1M status=none && mv replaced.new replaced.dlu')
  rm -f "$work/replaced.dlu"
  if [ -z "$copymv" ] || python3 -c "import sys; sys.exit(0 if $s < $copymv else 1)"; then copymv=$s; fi
done
# The program makes its results and the rewritten group file durable (it
# flushes them before the group file is replaced): the same bytes made
# durable by standard tools are a copy followed by one sync.
copysync=""
for _ in $(seq "${RUNS:-3}"); do
  sync
  read -r s _ < <(measure sh -c 'dd if=orig.dlu of=copy.dlu bs=1M status=none && sync')
  rm -f "$work/copy.dlu"
  if [ -z "$copysync" ] || python3 -c "import sys; sys.exit(0 if $s < $copysync else 1)"; then copysync=$s; fi
done
printf 'group file: %d bytes (%d MB), profile %s\n' "$bytes" $((bytes / 1048576)) "$profile"
printf '%-28s %8.2f s\n' "user-space copy (dd bs=1M)" "$copy"
printf '%-28s %8.2f s\n' "the same, then mv over" "$copymv"
printf '%-28s %8.2f s  (the program: at most 1.0x of it)\n' "the copy, then one sync" "$copysync"
run_case "zemplaro -sort (no presort)" "-sort"
nosort=$secs
run_case "zemplaro (with presort)" ""
shuffled=$(python3 -c "print(f'{$secs/$nosort:.2f}')")
shuffledmem=$mem
(cd "$work" && "$build/bench/presort/presort_bench" orig.dlu sorted.dlu >/dev/null && rm -f zemplaro.err)
run_case "-sort, in subject order" "-sort" sorted.dlu
nosort=$secs
run_case "presort, in subject order" "" sorted.dlu
insorted=$(python3 -c "print(f'{$secs/$nosort:.2f}')")
printf 'with presort / -sort: %s in subject order (target: at most 1.2), %s as generated (target: at most 1.6); peak %s MB and %s MB\n' \
  "$insorted" "$shuffled" "$mem" "$shuffledmem"
rm -f "$work/sorted.dlu"
# What the joins cost, beside the same file work done without the program:
# the pass alone leaves the part files; copying each complete set into one
# file and deleting its parts, in 1 MB blocks, is the least any join can do.
run_case "the pass alone (no joins)" "-sort -catuue -cat64"
read -r joinfloor < <(python3 - "$work/out" <<'PY'
import os, re, sys, time
from collections import defaultdict
os.chdir(sys.argv[1])
sets = defaultdict(list)
for name in os.listdir("."):
    m = re.fullmatch(r"(.*)\.(u|6)(\d\d)", name)
    if m:
        sets[(m.group(1), m.group(2))].append((int(m.group(3)), name))
t = time.perf_counter()
for (base, kind), parts in sets.items():
    parts.sort()
    if [n for n, _ in parts] != list(range(1, len(parts) + 1)):
        continue
    with open(base + (".uue" if kind == "u" else ".64"), "wb") as out:
        for _, name in parts:
            with open(name, "rb") as f:
                while block := f.read(1 << 20):
                    out.write(block)
    for _, name in parts:
        os.unlink(name)
print(f"{time.perf_counter() - t:.3f}")
PY
)
printf '%-28s %8.2f s  %5.2fx the copy\n' "joins' file work (python)" "$joinfloor" \
  "$(python3 -c "print(f'{$joinfloor/$copy:.2f}')")"
if command -v script >/dev/null; then
  # The same on a terminal: the screen must not change the figures much.
  # Both runs go through `script`; in the second the program's output goes
  # to /dev/null instead of the terminal, so the difference is the screen's.
  on_terminal() {  # command inside script; prints the best of $RUNS seconds
    best=""
    for _ in $(seq "${RUNS:-3}"); do
      rm -rf "$work/out" && mkdir -p "$work/out" && cp "$work/orig.dlu" "$work/group.dlu"
      sync
      t0=$(date +%s.%N)
      # A colour terminal and a UTF-8 locale, whatever the bench's own.
      (cd "$work" && TERM=xterm-256color LC_ALL=C.UTF-8 script -qfec "$1" /dev/null >/dev/null </dev/null)
      t1=$(date +%s.%N)
      s=$(python3 -c "print($t1-$t0)")
      if [ -z "$best" ] || python3 -c "import sys; sys.exit(0 if $s < $best else 1)"; then best=$s; fi
    done
    echo "$best"
  }
  screen=$(on_terminal "$build/zemplaro -qv -sort")
  noscreen=$(on_terminal "$build/zemplaro -qv -sort >/dev/null")
  python3 -c "s, n = $screen, $noscreen; print(f'%-28s %8.2f s  without the screen %.2f s: %+.0f %%' % ('-sort on a terminal (script)', s, n, (s - n) / n * 100))"
fi
