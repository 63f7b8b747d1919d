# Sourced by the benchmarks, with `root` set to the tree: a Release build of
# the targets named, in $root/build-bench (`build`), without the tests.
benchbuild() {
  build="$root/build-bench"
  local gen=()
  command -v ninja >/dev/null && gen=(-G Ninja)
  cmake -S "$root" -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DZEMPLARO_TESTS=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target "$@" >/dev/null
}
