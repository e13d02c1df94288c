#!/usr/bin/env bash
# Configures and builds into build/ (Release with debug information): the program, the
# tests and the benchmarks.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build"
if grep -q '^ROMARIS_BENCHMARKS:BOOL=ON' "$build/CMakeCache.txt"; then
  cmake --build "$build" --target benchmarks
fi
