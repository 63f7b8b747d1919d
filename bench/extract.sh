#!/bin/sh
# Times the extraction over large generated group files against a user-space
# copy of the same file (dd bs=1M reads and writes every byte through a
# buffer) and prints lines per second and the ratio of the two times.
#
#   bench/extract.sh [MEGABYTES]   (default 300)
#
# Three group files: "mixed" (plain articles, UUENCODE and BASE64 attachments,
# two-part posts: one small result file per attachment, some 8,500 in all),
# "text" (plain articles of short lines only: one output file, as for the
# copy) and "binaries" (the whole-run benchmark's profile of a binary group:
# mostly talk, attachments of hundreds of KB), and "yenc" and "base64": a
# binary group of posts in 20 parts of 200-400 KB, in yEnc lines of 128
# bytes and in MIME BASE64 parts of 76-column lines, whose costs per byte
# compare the two kinds of line (KINDS chooses the group files). BUILD names the build
# directory; POSITION=1 also writes the read position to the screen after
# every line; RUNS sets how many runs the best is taken of (default 5).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
mb=${1:-300}
build=${BUILD:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEMPLARO_TESTS=OFF >/dev/null
ninja -C "$build" extract_bench >/dev/null
driver=$build/bench/extract/extract_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }
less() { [ "$(echo "$1 < $2" | bc)" = 1 ]; }

for kind in ${KINDS:-mixed text binaries yenc base64}; do
  if [ "$kind" = binaries ]; then
    python3 "$here/gen_group.py" "$work/group.txt" "$mb" 1 binaries
  else
    python3 "$here/extract/gengroup.py" "$work/group.txt" "$mb" "$kind"
  fi
  cat "$work/group.txt" >/dev/null   # into the page cache
  best_copy=""
  best_run=""
  for i in $(seq "${RUNS:-5}"); do
    sync
    t0=$(now); dd if="$work/group.txt" of="$work/copy.txt" bs=1M 2>/dev/null; t1=$(now)
    rm -f "$work/copy.txt"
    t=$(echo "$t1 - $t0" | bc)
    if [ -z "$best_copy" ] || less "$t" "$best_copy"; then best_copy=$t; fi

    rm -rf "$work/out"; mkdir "$work/out"; sync
    t0=$(now); out=$(cd "$work" && "$driver" "$work/group.txt" "$work/out" ${POSITION:+-position}); t1=$(now)
    rm -f "$work/group.txt.\$\$\$"
    t=$(echo "$t1 - $t0" | bc)
    if [ -z "$best_run" ] || less "$t" "$best_run"; then best_run=$t; fi
  done
  lines=$(echo "$out" | sed 's/^lines \([0-9]*\).*/\1/')
  size=$(wc -c <"$work/group.txt")
  echo "== $kind group file: $size bytes, $lines lines"
  echo "   $out"
  printf '   copy (dd bs=1M): %.3f s   extraction: %.3f s\n' "$best_copy" "$best_run"
  printf '   lines per second: %.0f   ns per byte: %.2f\n' "$(echo "$lines / $best_run" | bc -l)" \
    "$(echo "$best_run * 1000000000 / $size" | bc -l)"
  printf '   ratio extraction / copy: %.2f (target: at most 2)\n' "$(echo "$best_run / $best_copy" | bc -l)"
  if [ "$(ls "$work/out" | wc -l)" -gt 0 ]; then
    # The least the file system asks for the results: the same files, each
    # created and its bytes copied into it in 1 MB blocks.
    floor=$(python3 - "$work/out" "$work/out2" <<'PY'
import os, sys, time
src, dst = sys.argv[1], sys.argv[2]
os.mkdir(dst)
names = os.listdir(src)
t = time.perf_counter()
for name in names:
    with open(os.path.join(src, name), "rb") as f, open(os.path.join(dst, name), "wb") as g:
        while block := f.read(1 << 20):
            g.write(block)
print(f"{time.perf_counter() - t:.3f}")
PY
)
    rm -rf "$work/out2"
    printf '   the %d result files alone, copied one by one (python): %.3f s = %.2f x the copy\n' \
      "$(ls "$work/out" | wc -l)" "$floor" "$(echo "$floor / $best_copy" | bc -l)"
  fi
done
