#!/usr/bin/env bash
# Builds zemplaro and runs it on a fresh copy of examples/ (the repository's
# copy is never touched), in build/demo, which each run empties and fills
# anew; with --keep, in a new directory of its own that stays. Other
# arguments go to zemplaro, e.g. tools/demo.sh -qv
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
keep=0
args=()
for a in "$@"; do
  if [ "$a" = "--keep" ]; then keep=1; else args+=("$a"); fi
done

gen=()
# Ninja where there is one, unless build/ was configured already: CMake
# refuses to switch the generator of an existing build directory.
[ -f build/CMakeCache.txt ] || { command -v ninja >/dev/null && gen=(-G Ninja); } || true
log="$root/build/demo-build.log"
mkdir -p build
echo "demo: configuring the build in $root/build ..."
if ! cmake -S . -B build "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$log" 2>&1; then
  tail -n 30 "$log"; echo "demo: the configuration failed; all of it is in $log"; exit 1
fi
echo "demo: building zemplaro (the first time takes a minute) ..."
if ! cmake --build build -j"$(nproc)" --target zemplaro >>"$log" 2>&1; then
  tail -n 30 "$log"; echo "demo: the build failed; all of it is in $log"; exit 1
fi

if [ "$keep" -eq 1 ]; then
  work="$(mktemp -d "${TMPDIR:-/tmp}/zemplaro-demo-XXXXXX")"
else
  work="$root/build/demo"
  rm -rf "$work"
  mkdir -p "$work"
fi
cp -a examples/. "$work/"
# The output directory, the first line of zemplaro.cfg: it must exist.
outdir="$(head -n 1 "$work/zemplaro.cfg" | tr -d '\r' | tr '\\' '/')"
mkdir -p "$work/${outdir%/}"
echo "demo: running zemplaro${args[*]:+ ${args[*]}} in $work"
cd "$work"
status=0
"$root/build/zemplaro" "${args[@]}" || status=$?
echo
# (Without -qv zemplaro hands over to the reader's stand-in, whose status this is.)
echo "demo: the run ended with status $status"
echo "demo: the demo directory is $work; the results are in $work/${outdir%/}:"
ls -l "$work/${outdir%/}" | sed 1d
[ -s zemplaro.err ] && echo "demo: failures were logged in $work/zemplaro.err"
exit $status
