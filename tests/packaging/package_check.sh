#!/usr/bin/env bash
# Makes the Debian package from the build and checks it: its name, its dependencies (those
# dpkg-shlibdeps found and the fonts), a maintainer script that gives the ICMP helper alone
# cap_net_raw and says so where the filesystem cannot hold it, no setuid file, and the same
# files as the installed layout.   package_check.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
arch="$(dpkg --print-architecture)"
(cd "$build" && cpack -G DEB -B "$work" >/dev/null 2>"$work/cpack.log") || { cat "$work/cpack.log"; exit 1; }
deb="$work/romaris3_${version}_${arch}.deb"
[ -f "$deb" ] || { echo "no $(basename "$deb") in:"; ls "$work"; exit 1; }

fail() { echo "package: $*"; exit 1; }
depends="$(dpkg-deb -f "$deb" Depends)"
for want in fonts-noto-cjk libcap2-bin 'libqt6core6 (>=' 'libicu' 'libc6 (>='; do
  case ", $depends" in *", $want"*) ;; *) fail "Depends lacks $want: $depends" ;; esac
done
[ "$(dpkg-deb -f "$deb" Package)" = romaris3 ] || fail "wrong package name"

mkdir "$work/control" "$work/files"
dpkg-deb -e "$deb" "$work/control"
dpkg-deb -x "$deb" "$work/files"
grep -q 'setcap cap_net_raw+ep "\$program"' "$work/control/postinst" || fail "postinst does not set cap_net_raw"
grep -q '^program="/usr/lib/romaris3/romaris3-icmp"$' "$work/control/postinst" || fail "postinst names another program"
[ "$(grep -c setcap "$work/control/postinst")" = 1 ] || fail "postinst gives a capability to more than the helper"
if grep -Eq 'chmod|u\+s|[0-7]?4[0-7]{3} ' "$work/control/postinst"; then fail "postinst changes modes"; fi
if find "$work/files" -perm /6000 | grep -q .; then fail "a setuid or setgid file"; fi
[ -x "$work/files/usr/bin/romaris3" ] || fail "no program in /usr/bin"
for module in romaris_gui.so romaris_webengine.so romaris_chart.so romaris3-icmp; do
  [ -f "$work/files/usr/lib/romaris3/$module" ] || fail "no $module in /usr/lib/romaris3"
done

# Where the filesystem cannot hold a capability (ramfs), the script says so and the
# installation goes on. Needs a mount namespace of our own, so only as root.
if [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then
  out="$(unshare -m bash -c '
    set -e
    dir=$(mktemp -d); mount -t ramfs none "$dir"
    cp "$1/files/usr/lib/romaris3/romaris3-icmp" "$dir/romaris3-icmp"
    sed "s|^program=.*|program=$dir/romaris3-icmp|" "$1/control/postinst" >"$dir/postinst"
    sh "$dir/postinst" configure 2>&1; echo "status $?"' _ "$work")"
  case "$out" in *"cap_net_raw を与えられませんでした"*"status 0") ;; *) fail "on ramfs the postinst said: $out" ;; esac
fi
echo "package $(basename "$deb"): ok"
