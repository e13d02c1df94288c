#!/usr/bin/env bash
# Installs what is missing, builds the program for installation under /usr with Debian's
# hardening flags (dpkg-buildflags, hardening=+all: fortified functions, stack protector,
# read-only relocations bound at start), makes its Debian package in the project folder,
# romaris3_<version>_<arch>.deb, and checks it with lintian --pedantic.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${PACKAGE_BUILD_DIR:-$root/build-deb}"
"$root/scripts/setup.sh"

# dpkg-buildflags maps the source folder to "." in the debug information, so it runs there.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags() { (cd "$root" && dpkg-buildflags --get "$1"); }
cppflags="$(flags CPPFLAGS)"
cxxflags="$(flags CXXFLAGS) $cppflags"
ldflags="$(flags LDFLAGS)"
# CMake takes C flags from the environment when a target in C first enables the language.
export CFLAGS="$(flags CFLAGS) $cppflags"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROMARIS_TESTS=OFF -DROMARIS_BENCHMARKS=OFF \
      -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
      -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build"
(cd "$build" && cpack -G DEB -B "$build/package" >/dev/null)
deb="$(ls -t "$build"/package/romaris3_*.deb | head -1)"
cp "$deb" "$root/"
echo "package: $root/$(basename "$deb")"
# The same check as the tests', here also for the hardening flags and the stripped files.
bash "$root/tests/packaging/package_check.sh" "$build" "$root/$(basename "$deb")"
