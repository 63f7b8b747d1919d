#!/bin/sh
# Times the subject presort on generated group files and prints its figures.
# The presort scans the group file and sorts; it writes nothing (the pass
# reads the sorted version where the articles lie).
#
# - 100,000 small articles in random order: the presort against a user-space
#   copy of the file (dd bs=1M), target at most 2; beside it the time until
#   the sorted version has been read through as well, as the pass reads it.
# - 100,000 articles in every order the sort may meet: shuffled, sorted,
#   sorted but for five new ones anywhere or behind, descending, organ pipe,
#   all one subject; each against the shuffled case, target at most 2.
# - a group file of about 300 MB (BASE64-sized lines): presort time against
#   the same copy, and the peak memory of the presort, target under 64 MB.
#
#   bench/presort.sh [MEGABYTES]   (default 300)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
mb=${1:-300}
build=${BUILD:-$root/build-presort}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEMPLARO_TESTS=OFF >/dev/null
ninja -C "$build" presort_bench >/dev/null
bench=$build/bench/presort/presort_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }
less() { [ "$(echo "$1 < $2" | bc)" = 1 ]; }
field() { echo "$2" | sed "s/.*$1 \([0-9.]*\).*/\1/"; }

# Best of three runs of the presort on $1 (it is not changed).
bestrun() {
  best=""
  for i in 1 2 3; do
    out=$(cd "$work" && "$bench" "$1")
    t=$(field seconds "$out")
    if [ -z "$best" ] || less "$t" "$best"; then best=$t; bestout=$out; fi
  done
}
# Best of three copies of $1 (dd bs=1M).
bestcopy() {
  copy=""
  for i in 1 2 3; do
    t0=$(now); dd if="$1" of="$work/copy.dlu" bs=1M 2>/dev/null; t1=$(now)
    rm -f "$work/copy.dlu"
    t=$(echo "$t1 - $t0" | bc)
    if [ -z "$copy" ] || less "$t" "$copy"; then copy=$t; fi
  done
}

python3 "$here/presort/gengroup.py" "$work/small.dlu" 100000 3
cat "$work/small.dlu" >/dev/null
bestcopy "$work/small.dlu"
bestrun small.dlu
echo "100000 articles, $(wc -c <"$work/small.dlu") bytes"
printf 'copy (dd bs=1M): %.3f s   presort: %.3f s   ratio presort / copy: %.2f (target: at most 2)\n' \
  "$copy" "$best" "$(echo "$best / $copy" | bc -l)"
printf 'presort and the sorted version read through: %.3f s   ratio: %.2f\n' \
  "$(field read "$bestout")" "$(echo "$(field read "$bestout") / $copy" | bc -l)"
rm -f "$work/small.dlu"

shuffled=""
for order in shuffled sorted nearly appended descending organ equal; do
  python3 "$here/presort/gengroup.py" "$work/order.dlu" 100000 3 "$order"
  bestrun order.dlu
  [ -n "$shuffled" ] || shuffled=$best
  printf 'order %-10s presort %.3f s   ratio to shuffled: %.2f (target: at most 2)\n' \
    "$order" "$best" "$(echo "$best / $shuffled" | bc -l)"
done
rm -f "$work/order.dlu"

# About 300 KB per article, as in a binary group.
articles=$((mb * 1000 / 300))
python3 "$here/presort/gengroup.py" "$work/big.dlu" "$articles" 5000
cat "$work/big.dlu" >/dev/null
bestcopy "$work/big.dlu"
bestrun big.dlu
echo "$articles articles, $(wc -c <"$work/big.dlu") bytes"
printf 'copy (dd bs=1M): %.3f s   presort: %.3f s   ratio presort / copy: %.2f\n' \
  "$copy" "$best" "$(echo "$best / $copy" | bc -l)"
printf 'presort and the sorted version read through: %.3f s   ratio: %.2f\n' \
  "$(field read "$bestout")" "$(echo "$(field read "$bestout") / $copy" | bc -l)"
printf 'peak memory of the presort: %.1f MB (target: under 64 MB)\n' "$(echo "$(field peak_kb "$bestout") / 1024" | bc -l)"
