#!/bin/sh
# Peak memory of whole runs over a group file that is one line: memory must
# not grow with the length of a line (target: under 64 MB for 2 GB).
#
#   bench/longline.sh [MEGABYTES]   (default 2048)
#
# Two group files of that size, each a single line: NUL bytes (as a crash
# leaves a zero-filled file) and printable text with a subject header in
# front. Each is run with the presort ("-QV") and without it ("-QV -SORT");
# beside each run, its time and that of a user-space copy (dd bs=1M). The
# peak resident set size is the kernel's own count (/usr/bin/time -v).
# BUILD names the build directory.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
mb=${1:-2048}
build=${BUILD:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEMPLARO_TESTS=OFF >/dev/null
ninja -C "$build" zemplaro >/dev/null
bin=$build/zemplaro

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/out"
printf 'out\\\r\ngroup.dlu\r\n' >"$work/zemplaro.cfg"
now() { date +%s.%N; }

make_group() {
  case $1 in
    zeros) head -c "$((mb << 20))" /dev/zero >"$work/group.dlu" ;;
    text) { printf 'Subject: '; head -c "$((mb << 20))" /dev/zero | tr '\0' 'x'; } >"$work/group.dlu" ;;
  esac
}

for kind in zeros text; do
  for tail in "-QV -SORT" "-QV"; do
    make_group "$kind"
    size=$(wc -c <"$work/group.dlu")
    sync
    t0=$(now); dd if="$work/group.dlu" of="$work/copy.dlu" bs=1M 2>/dev/null; t1=$(now)
    rm -f "$work/copy.dlu"
    copy=$(echo "$t1 - $t0" | bc)
    # shellcheck disable=SC2086
    t0=$(now)
    (cd "$work" && /usr/bin/time -v "$bin" $tail </dev/null >/dev/null 2>"$work/time.txt") || {
      echo "run failed:"; cat "$work/time.txt"; exit 1; }
    t1=$(now)
    run=$(echo "$t1 - $t0" | bc)
    kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
    after=$(wc -c <"$work/group.dlu")
    printf '== %s, one line of %d bytes, %s: peak RSS %.1f MB (target: under 64)\n' "$kind" "$size" "$tail" \
      "$(echo "$kb / 1024" | bc -l)"
    printf '   run %.2f s, copy (dd bs=1M) %.2f s, ratio %.2f; group file afterwards %d bytes%s\n' "$run" "$copy" \
      "$(echo "$run / $copy" | bc -l)" "$after" "$([ -s "$work/zemplaro.err" ] && echo ", with an error log" || true)"
    rm -f "$work/group.dlu" "$work/zemplaro.err"
  done
done
