#!/bin/sh
# Times the subject presort on generated group files and prints its figures:
#
# - 100,000 small articles in random order, then the same file again, as it
#   is after that run (already in subject order): ratio sorted / random,
#   target at most 2;
# - a group file of about 300 MB (BASE64-sized lines): presort time against a
#   user-space copy of the same file (dd bs=1M), target at most 2.5, and the
#   peak memory of the presort, target under 64 MB. Beside it, the time of a
#   copy that also replaces the file as the presort does (dd to a new name,
#   then mv over the old one): a rename over an existing file makes the file
#   system allocate the new file's blocks and start writing them out, which
#   the plain copy does not pay within its time.
#
#   bench/presort.sh [MEGABYTES]   (default 300)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
mb=${1:-300}
build=${BUILD:-$root/build-presort}
cmake -S "$root" -B "$build" -G Ninja >/dev/null
ninja -C "$build" presort_bench >/dev/null
bench=$build/bench/presort/presort_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }
less() { [ "$(echo "$1 < $2" | bc)" = 1 ]; }
seconds() { echo "$1" | sed 's/^seconds \([0-9.]*\).*/\1/'; }
peak() { echo "$1" | sed 's/.*peak_kb \([0-9]*\).*/\1/'; }
released() { echo "$1" | sed 's/.*released \([0-9.]*\).*/\1/'; }

# Best of three runs of the presort on a fresh copy of $1.
bestrun() {
  best=""
  for i in 1 2 3; do
    cp "$1" "$work/run.dlu"
    out=$(cd "$work" && "$bench" run.dlu)
    t=$(seconds "$out")
    if [ -z "$best" ] || less "$t" "$best"; then best=$t; bestout=$out; fi
  done
}

python3 "$here/presort/gengroup.py" "$work/small.dlu" 100000 3
bestrun "$work/small.dlu"
random=$best
(cd "$work" && "$bench" small.dlu >/dev/null)   # now in subject order
bestrun "$work/small.dlu"
sorted=$best
echo "100000 articles, $(wc -c <"$work/small.dlu") bytes"
printf 'presort random order: %.3f s   already sorted: %.3f s   ratio sorted / random: %.2f (target: at most 2)\n' \
  "$random" "$sorted" "$(echo "$sorted / $random" | bc -l)"
rm -f "$work/small.dlu"

# About 300 KB per article, as in a binary group.
articles=$((mb * 1000 / 300))
python3 "$here/presort/gengroup.py" "$work/big.dlu" "$articles" 5000
cat "$work/big.dlu" >/dev/null
copy=""
for i in 1 2 3; do
  t0=$(now); dd if="$work/big.dlu" of="$work/copy.dlu" bs=1M 2>/dev/null; t1=$(now)
  rm -f "$work/copy.dlu"
  t=$(echo "$t1 - $t0" | bc)
  if [ -z "$copy" ] || less "$t" "$copy"; then copy=$t; fi
done
replacing=""
for i in 1 2 3; do
  cp "$work/big.dlu" "$work/run.dlu"
  t0=$(now); dd if="$work/run.dlu" of="$work/copy.dlu" bs=1M 2>/dev/null; mv "$work/copy.dlu" "$work/run.dlu"; t1=$(now)
  t=$(echo "$t1 - $t0" | bc)
  if [ -z "$replacing" ] || less "$t" "$replacing"; then replacing=$t; fi
done
bestrun "$work/big.dlu"
echo "$articles articles, $(wc -c <"$work/big.dlu") bytes"
printf 'copy (dd bs=1M): %.3f s   presort: %.3f s   ratio presort / copy: %.2f (target: at most 2.5)\n' \
  "$copy" "$best" "$(echo "$best / $copy" | bc -l)"
printf 'until the old version is released as well (the program goes on meanwhile): %.3f s   ratio: %.2f\n' \
  "$(released "$bestout")" "$(echo "$(released "$bestout") / $copy" | bc -l)"
printf 'copy that replaces the file (dd bs=1M, mv over it): %.3f s   ratio presort / that copy: %.2f\n' \
  "$replacing" "$(echo "$best / $replacing" | bc -l)"
printf 'peak memory of the presort: %.1f MB (target: under 64 MB)\n' "$(echo "$(peak "$bestout") / 1024" | bc -l)"
