#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour
# sanitizers) and runs each for a bounded time from the corpus in
# tests/fuzz/corpus/<target>. The repository's corpus is only read: new
# inputs go to a scratch copy. Crashes are kept in the build directory.
#
#   bash tools/fuzz.sh                 every target, FUZZ_SECONDS (20) each
#   FUZZ_SECONDS=60 bash tools/fuzz.sh getname pass
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
build=${FUZZ_BUILD:-$src/build-fuzz}
seconds=${FUZZ_SECONDS:-20}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(linetype subjectline getname pass decoders)

gen=()
command -v ninja >/dev/null && gen=(-G Ninja)
san="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S "$src" -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link $san" -DCMAKE_C_FLAGS="$san" \
  -DCMAKE_EXE_LINKER_FLAGS="$san" \
  -DZEMPLARO_TESTS=OFF -DZEMPLARO_FUZZ=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

status=0
total=0
for t in "${targets[@]}"; do
  work=$build/fuzz-work/$t
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/crashes"
  cp "$src/tests/fuzz/corpus/$t"/* "$work/corpus/" 2>/dev/null || true
  maxlen=4096
  [ "$t" = pass ] && maxlen=65536
  set +e
  (cd "$work" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=$maxlen \
      -print_final_stats=1 -artifact_prefix="$work/crashes/" \
      -dict="$src/tests/fuzz/zemplaro.dict" "$work/corpus" >"$work/log" 2>&1)
  rc=$?
  set -e
  # The last count: a failing input can make libFuzzer print its figures twice.
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/log" | grep -o '[0-9]*$' | tail -n 1 || true)
  total=$((total + ${runs:-0}))
  if [ $rc -ne 0 ]; then
    echo "fuzz_$t: FAILED after ${runs:-?} executions (exit $rc); input in $work/crashes/"
    grep -E 'ERROR|invariant|runtime error|SUMMARY' "$work/log" | head -5 || true
    status=1
  else
    echo "fuzz_$t: ${runs} executions in ${seconds} s, no failure"
  fi
done
echo "fuzz: $total executions in all"
exit $status
