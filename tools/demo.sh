#!/usr/bin/env bash
# Builds zemplaro and runs it on a fresh copy of examples/ (the repo's copy is
# never touched). Pass options through, e.g. tools/demo.sh -qv
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
gen=()
command -v ninja >/dev/null && gen=(-G Ninja)
cmake -S . -B build "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target zemplaro >/dev/null
work="$(mktemp -d "${TMPDIR:-/tmp}/zemplaro-demo-XXXXXX")"
cp -a examples/. "$work/"
cd "$work"
status=0
"$root/build/zemplaro" "$@" || status=$?
echo
echo "zemplaro ended with status $status; the demo directory is $work"
exit $status
