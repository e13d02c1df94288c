#!/usr/bin/env bash
# Installs what is missing, builds the program and its tests (not the benchmarks) and runs
# every test; then builds the tests again with AddressSanitizer and UndefinedBehaviorSanitizer
# (beside the first tests, at the lowest priority) and runs every test that does not load the
# web engine under them (ROMARIS_SANITIZE=0 leaves that out). Prints each stage's time at the
# end, also when a stage failed.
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
  # A failed first pass leaves no build behind it.
  if [ -n "${sanitize_pid:-}" ]; then kill -- -"$sanitize_pid" 2>/dev/null || true; fi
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

# Both builds keep line tables only (-g1): failures and the sanitizers' reports still name the
# file and line of every frame, inlined ones included, and the compiler writes no description
# of variables and types, which took a tenth to a quarter of the compile time and two thirds
# of the objects' size. The program's code is optimised as always (-O2); the tests' own code,
# which only drives it, less (ROMARIS_TEST_COMPILE_OPTIONS). mold links the test programs.
linker="-fuse-ld=mold"
sanitize="${ROMARIS_SANITIZE:-1}"

stage build
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROMARIS_FUZZ=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DROMARIS_TEST_COMPILE_OPTIONS="-O1" \
  -DCMAKE_EXE_LINKER_FLAGS="$linker" -DCMAKE_SHARED_LINKER_FLAGS="$linker" \
  -DCMAKE_MODULE_LINKER_FLAGS="$linker" >/dev/null
cmake --build "$build"

# The sanitizer build compiles beside the first pass's tests, at the lowest priority: it takes
# only the processor time that the tests leave, most of which they spend waiting for replies,
# timers and other processes. Its output goes to a log, shown when it fails.
sanitized="${SANITIZE_BUILD_DIR:-$root/build-sanitize}"
sanitize_pid=""
if [ "$sanitize" = 1 ]; then
  flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
  cmake -S "$root" -B "$sanitized" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROMARIS_BENCHMARKS=OFF \
    -DROMARIS_WEBENGINE_TESTS=OFF \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DROMARIS_TEST_COMPILE_OPTIONS="-O0" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags $linker" \
    -DCMAKE_SHARED_LINKER_FLAGS="$flags $linker" -DCMAKE_MODULE_LINKER_FLAGS="$flags $linker" >/dev/null
  sanitize_log="$sanitized/build.log"
  # A session of its own, so that a failed first pass stops the whole build with it.
  setsid nice -n 19 cmake --build "$sanitized" >"$sanitize_log" 2>&1 &
  sanitize_pid=$!
fi

stage tests
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure --timeout 600 -j2

if [ "$sanitize" = 1 ]; then
  stage "sanitizer build (rest)"
  if ! wait "$sanitize_pid"; then
    sanitize_pid=""
    tail -n 60 "$sanitize_log"
    echo "test: the sanitizer build failed (the whole log: $sanitize_log)"
    exit 1
  fi
  sanitize_pid=""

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
