#!/bin/sh
# Costs of the screen on a real terminal:
#  - the CPU time spent waiting at the closing box for 5 seconds (target:
#    under 0.05 s), in an 80 x 25 tmux pane;
#  - 1,000,000 writes of the position field drawn on a pseudo terminal
#    (under script, and in tmux), against the same writes on a screen model
#    alone, and a user-space copy (dd bs=1M) of 100 MB for scale.
#
#   bench/screen.sh [WAIT_SECONDS] [WRITES]   (defaults 5 and 1000000)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
secs=${1:-5}
writes=${2:-1000000}
build=${BUILD:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEMPLARO_TESTS=OFF >/dev/null
ninja -C "$build" screen_bench >/dev/null
bench=$build/bench/screen/screen_bench

# A colour terminal and a UTF-8 locale, whatever the bench's own.
export TERM=xterm-256color LC_ALL=C.UTF-8
work=$(mktemp -d)
sock=zemplaro-bench-$$
tmux() { command tmux -L "$sock" -f /dev/null -u "$@"; }
trap 'tmux kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

waitfor() {  # a result file, up to 60 s
  i=0
  while [ ! -s "$1" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done
}

# The closing box's wait.
tmux new-session -d -x 80 -y 25 -s wait "$bench wait $work/wait.txt"
sleep "$secs"
tmux send-keys -t wait x
waitfor "$work/wait.txt"
read -r wwall wcpu <"$work/wait.txt"
printf 'closing box wait: %.2f s wall, %.4f s CPU (target: under 0.05 s)\n' "$wwall" "$wcpu"

# Position-field writes.
"$bench" position "$writes" "$work/model.txt" model >/dev/null
read -r mwall mcpu <"$work/model.txt"
script -qfc "$bench position $writes $work/pty.txt" /dev/null >/dev/null
read -r pwall pcpu <"$work/pty.txt"
tmux new-session -d -x 80 -y 25 -s pos "$bench position $writes $work/tmux.txt"
waitfor "$work/tmux.txt"
read -r twall tcpu <"$work/tmux.txt"
"$bench" position "$writes" "$work/pipe.txt" | cat >/dev/null
read -r nwall ncpu <"$work/pipe.txt"

dd if=/dev/zero of="$work/zero" bs=1M count=100 2>/dev/null
t0=$(date +%s.%N); dd if="$work/zero" of="$work/copy" bs=1M 2>/dev/null; t1=$(date +%s.%N)
copy=$(echo "$t1 - $t0" | bc)

echo "$writes position-field writes (wall s, CPU s):"
printf '  screen model alone       %.3f  %.3f\n' "$mwall" "$mcpu"
printf '  terminal console, pipe   %.3f  %.3f\n' "$nwall" "$ncpu"
printf '  terminal console, pty    %.3f  %.3f   (under script)\n' "$pwall" "$pcpu"
printf '  terminal console, tmux   %.3f  %.3f\n' "$twall" "$tcpu"
printf 'ratio pty / model: %.2f   tmux / model: %.2f\n' \
  "$(echo "$pwall / $mwall" | bc -l)" "$(echo "$twall / $mwall" | bc -l)"
printf 'copy of 100 MB (dd bs=1M): %.3f s\n' "$copy"
