#!/usr/bin/env bash
# Installs what is missing, builds the program and its tests (not the benchmarks) and runs
# every test; then builds the tests again with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs every test that does not load the web engine under them (ROMARIS_SANITIZE=0 leaves
# that out). Prints each stage's time at the end, also when a stage failed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

stages=()
stage_start=$SECONDS
stage_name=""
stage() {
  if [ -n "$stage_name" ]; then stages+=("$(printf '%-22s %5d s' "$stage_name" $((SECONDS - stage_start)))"); fi
  stage_name="$1"; stage_start=$SECONDS
}
report() {
  local status=$?
  if [ -n "$stage_name" ]; then
    stages+=("$(printf '%-22s %5d s%s' "$stage_name" $((SECONDS - stage_start)) "$([ $status -ne 0 ] && echo '  (failed)')")")
  fi
  echo "test stages:"
  printf '  %s\n' "${stages[@]}"
  printf '  %-22s %5d s\n' total "$SECONDS"
}
trap report EXIT

stage setup
"$root/scripts/setup.sh"

stage build
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROMARIS_FUZZ=ON >/dev/null
cmake --build "$build"

stage tests
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure --timeout 600 -j2

if [ "${ROMARIS_SANITIZE:-1}" = 1 ]; then
  stage "sanitizer build"
  sanitized="${SANITIZE_BUILD_DIR:-$root/build-sanitize}"
  flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
  # Line tables only (-g1): the sanitizers' reports still name the file and line of every
  # frame, inlined ones included, and the compiler writes no description of variables and
  # types, which took a tenth to a quarter of the compile time and two thirds of the
  # objects' size.
  cmake -S "$root" -B "$sanitized" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROMARIS_BENCHMARKS=OFF \
    -DROMARIS_WEBENGINE_TESTS=OFF \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
    -DCMAKE_SHARED_LINKER_FLAGS="$flags" -DCMAKE_MODULE_LINKER_FLAGS="$flags" >/dev/null
  cmake --build "$sanitized"

  stage "sanitizer tests"
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$root/scripts/sanitizer-suppressions.txt:print_suppressions=0"
  cd "$sanitized"
  # The tests that load the web engine (label "webengine": the real browser, the window that
  # stays put, the browser under Wayland, printing into PDFs) are neither built nor run under
  # the sanitizers (ROMARIS_WEBENGINE_TESTS=OFF above; -LE keeps them out should they be
  # there). The Debian package is checked once, in the first pass.
  ctest --output-on-failure --timeout 900 -j2 -LE '^webengine$' -E '^debian_package$'
fi
stage ""
