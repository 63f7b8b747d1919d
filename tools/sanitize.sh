#!/usr/bin/env bash
# Builds the program and its tests with the sanitizers and runs the tests:
#
#   build-asan  AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer:
#               every test
#   build-tsan  ThreadSanitizer: the terminal, thread and whole-run tests (the
#               program's helper threads, signals, job control, real runs)
#
# Each sanitizer report is written to <build>/sanitizer/ and fails the run,
# whether or not the test that met it noticed. Memory errors and undefined
# behaviour end the program at once (abort); a data race is reported and the
# program then ends with status 66.
#
#   bash tools/sanitize.sh          both
#   bash tools/sanitize.sh asan     one of them (asan, tsan)
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(asan tsan)

jobs=$(nproc)

# The tests that run helper threads, signals or the real program: the
# terminal and the keyboard, the file layer's transfer and releasing threads,
# whole runs (fixtures, real encoders, tmux, fault injection, hostile input).
# The kills at random moments (prove_crash) run under the other sanitizers
# only: some fifty runs of a large group file, each cut short, take minutes here.
tsan_tests='^(Terminal|Releaser|HelperThreads|DosFilesTest.LargeFiles|WholeRun|RunTest|OddFiles|SortedPass)'
tsan_tests+='|^(tmux_|e2e_|prove_faults|prove_badinput)'
tsan_targets=(zemplaro zfault screen_demo platform_test screen_test cases_test run_test
  oddfiles_test)

status=0
for kind in "${kinds[@]}"; do
  build=$src/build-$kind
  case $kind in
    asan) flags="-fsanitize=address,undefined -fno-sanitize-recover=all" ;;
    tsan) flags="-fsanitize=thread" ;;
    *) echo "sanitize: no such kind '$kind' (asan, tsan)"; exit 2 ;;
  esac
  flags="$flags -fno-omit-frame-pointer -g"
  start=$SECONDS
  # Ninja where there is one, unless the directory was configured already:
  # CMake refuses to switch the generator of an existing build directory.
  gen=()
  [ -f "$build/CMakeCache.txt" ] || { command -v ninja >/dev/null && gen=(-G Ninja); } || true
  # C++ only: the fault shim (C) is preloaded into scripts and shells too,
  # and stays uninstrumented.
  # -O1, as the sanitizers advise: it builds faster than -O2 and runs
  # about as fast under them.
  cmake -S "$src" -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
  reports=$build/sanitizer
  rm -rf "$reports"
  mkdir -p "$reports"
  # The fault shim comes before the sanitizer's runtime in LD_PRELOAD; it
  # only wraps file calls and passes them on, so the order does no harm.
  export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:verify_asan_link_order=0:log_path=$reports/asan"
  if [ -f "$src/tools/lsan.supp" ]; then
    export LSAN_OPTIONS="suppressions=$src/tools/lsan.supp:print_suppressions=0"
  fi
  export UBSAN_OPTIONS="print_stacktrace=1:log_path=$reports/ubsan"
  export TSAN_OPTIONS="second_deadlock_stack=1:log_path=$reports/tsan"
  # Fewer kills at random moments than the plain run's 24 a mode: each run
  # of the large group file takes some times longer here.
  export ZPROVE_KILLS=${ZPROVE_KILLS:-8}
  # ... and a kill at every fourth call that changes a file, not at each.
  export ZPROVE_STRIDE=${ZPROVE_STRIDE:-4}
  select=()
  if [ "$kind" = tsan ]; then
    cmake --build "$build" -j"$jobs" --target "${tsan_targets[@]}" >"$build/build.log" 2>&1 ||
      { tail -40 "$build/build.log"; exit 1; }
    select=(-R "$tsan_tests")
  else
    cmake --build "$build" -j"$jobs" >"$build/build.log" 2>&1 || { tail -40 "$build/build.log"; exit 1; }
  fi
  built=$((SECONDS - start))
  # Where the kernel spreads mappings over more of the address space than
  # the sanitizer's layout leaves free, it starts only without that
  # randomisation (the children of setarch -R inherit it).
  runner=()
  if ! "$build/zemplaro" --version >/dev/null 2>&1; then
    if setarch "$(uname -m)" -R "$build/zemplaro" --version >/dev/null 2>&1; then
      runner=(setarch "$(uname -m)" -R)
      rm -f "$reports"/*  # the failed start's own
    else
      echo "sanitize $kind: the sanitized program does not start:"
      "$build/zemplaro" --version 2>&1 | head -5 || true
      cat "$reports"/* 2>/dev/null | head -5
      exit 1
    fi
  fi
  set +e
  "${runner[@]}" ctest --test-dir "$build" --output-on-failure -j"$jobs" "${select[@]}" >"$build/ctest.log" 2>&1
  rc=$?
  set -e
  grep -E '^[0-9]+% tests passed|tests failed|\*\*\*(Failed|Timeout|Exception)' "$build/ctest.log" || true
  found=$(find "$reports" -type f | wc -l)
  if [ "$found" -gt 0 ]; then
    echo "sanitize $kind: $found report(s) in $reports:"
    for f in "$reports"/*; do
      grep -m 3 -E 'ERROR|WARNING|runtime error|SUMMARY' "$f" | sed 's/^/  /'
    done
    status=1
  fi
  if [ $rc -ne 0 ]; then
    echo "sanitize $kind: tests failed, see $build/ctest.log"
    status=1
  fi
  echo "sanitize $kind: built in ${built} s, tested in $((SECONDS - start - built)) s, $found report(s)"
done
exit $status
