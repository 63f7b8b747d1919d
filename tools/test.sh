#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
gen=()
# Ninja where there is one, unless build/ was configured already: CMake
# refuses to switch the generator of an existing build directory.
[ -f build/CMakeCache.txt ] || { command -v ninja >/dev/null && gen=(-G Ninja); } || true
cmake -S . -B build "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
