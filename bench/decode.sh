#!/usr/bin/env bash
# What -decode costs: whole runs on a generated group file with and without
# it, taken in turn (A B A B ...), each the best of RUNS runs (default 3),
# against a user-space copy of the same file; and the decoding's own speed,
# the bytes of the results it read over the time it added.
#   bash bench/decode.sh [SIZE_MB] [PROFILE]   (default 300, dense; see gen_group.py)
# TMPDIR chooses the file system the runs take place on.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
size="${1:-300}"
profile="${2:-dense}"
. "$root/bench/build.sh"
benchbuild zemplaro
work="$(mktemp -d "${TMPDIR:-/tmp}/zemplaro-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/gen_group.py" "$work/orig.dlu" "$size" 1 "$profile"
mkdir -p "$work/out"
printf 'out\\\r\ngroup.dlu\r\n' > "$work/zemplaro.cfg"

seconds() {  # command in the work directory; prints its seconds
  python3 - "$work" "$@" <<'PY'
import subprocess, sys, time
cwd, cmd = sys.argv[1], sys.argv[2:]
t = time.perf_counter()
# Status 1: failures were logged (a post whose last parts the file lacks
# is joined without its end line, and its check fails).
r = subprocess.run(cmd, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
if r.returncode not in (0, 1):
    sys.exit(f"{cmd} ended with status {r.returncode}")
print(f"{time.perf_counter() - t:.3f}")
PY
}
best() { python3 -c "import sys; print(min(float(a) for a in sys.argv[1:]))" "$@"; }

copy=()
for _ in $(seq "${RUNS:-3}"); do
  sync
  copy+=("$(seconds dd if="$work/orig.dlu" of="$work/copy.dlu" bs=1M status=none)")
  rm -f "$work/copy.dlu"
done
copy=$(best "${copy[@]}")

without=() with=()
for _ in $(seq "${RUNS:-3}"); do
  for opt in "" "-decode"; do
    rm -rf "$work/out" "$work/zemplaro.err" && mkdir -p "$work/out"
    cp "$work/orig.dlu" "$work/group.dlu"
    sync
    s=$(seconds "$build/zemplaro" -qv $opt)
    if [ -z "$opt" ]; then without+=("$s"); else with+=("$s"); fi
  done
done
without=$(best "${without[@]}")
with=$(best "${with[@]}")
# The last run was one with -decode: its results and what it decoded.
results=$(find "$work/out" -type f \( -name '*.uue' -o -name '*.64' -o -name '*.yen' \) -printf '%s\n' |
  awk '{ n++; b += $1 } END { printf "%d %d", n, b }')
read -r nresults rbytes <<<"$results"
# Decoded files: neither results nor numbered parts left unjoined.
decoded=$(find "$work/out" -type f ! \( -name '*.uue' -o -name '*.64' -o -name '*.yen' -o -name '*.[u6y][0-9][0-9]' -o -name 'zemplaro.*' \) |
  wc -l)
failed=0
[ -f "$work/zemplaro.err" ] && failed=$(wc -l <"$work/zemplaro.err")

bytes=$(stat -c %s "$work/orig.dlu")
printf 'group file: %d bytes (%d MB), profile %s; %d results (%d MB), %d decoded, %d failed their check\n' \
  "$bytes" $((bytes / 1048576)) "$profile" "$nresults" $((rbytes / 1048576)) "$decoded" "$failed"
python3 - "$copy" "$without" "$with" "$rbytes" <<'PY'
import sys
copy, without, with_, rbytes = map(float, sys.argv[1:])
print(f"{'user-space copy (dd bs=1M)':<28} {copy:8.2f} s")
print(f"{'zemplaro -qv':<28} {without:8.2f} s  {without / copy:5.2f}x the copy")
print(f"{'zemplaro -qv -decode':<28} {with_:8.2f} s  {with_ / copy:5.2f}x the copy")
added = with_ - without
speed = f"{rbytes / added / 1e6:.0f} MB/s of results" if added > 0 else "too small to tell"
print(f"with -decode / without: {with_ / without:.2f} (target: at most 1.3); the decoding: {speed}")
PY
