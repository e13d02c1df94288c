#!/usr/bin/env bash
# Makes the Debian package from the build (or takes the one named) and checks it: its name,
# its dependencies (those dpkg-shlibdeps found and the fonts), a maintainer script that gives
# the ICMP helper alone cap_net_raw and says so where the filesystem cannot hold it, no setuid
# file, no postrm, the manual pages, and lintian --pedantic without an error or a warning
# (for a build made with Debian's hardening flags, as scripts/package.sh makes it, also
# without a hardening or stripping remark).   package_check.sh BUILD_DIR [PACKAGE.deb]
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
command -v lintian >/dev/null || { echo "package: lintian is missing (bash scripts/setup.sh installs it)"; exit 1; }
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
arch="$(dpkg --print-architecture)"
if [ $# -ge 2 ]; then
  deb="$2"
else
  (cd "$build" && cpack -G DEB -B "$work" >/dev/null 2>"$work/cpack.log") || { cat "$work/cpack.log"; exit 1; }
  deb="$work/romaris3_${version}_${arch}.deb"
fi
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

[ ! -e "$work/control/postrm" ] || fail "a postrm is shipped: $(cat "$work/control/postrm")"

# The manual pages, English and Japanese, compressed, each with an entry of its own (a tag
# at the left of the list) for every option of --help.
options="$("$work/files/usr/bin/romaris3" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)"
[ -n "$options" ] || fail "romaris3 --help names no option"
for page in usr/share/man/man1/romaris3.1.gz usr/share/man/ja/man1/romaris3.1.gz; do
  [ -f "$work/files/$page" ] || fail "no manual page $page"
  text="$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$work/files/$page" 2>&1)" || fail "man cannot show $page: $text"
  for option in $options; do
    grep -Eq -- "^ {7}$option( |\$)" <<<"$text" || fail "$page has no entry for $option"
  done
done

# lintian --pedantic: no error and no warning. Of its information, the hardening remarks count
# only for a build made with Debian's flags; every package is stripped, with no .comment.
lintian_status=0
LC_ALL=C.UTF-8 lintian --pedantic --display-info --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || lintian_status=$?
cat "$work/lintian.log"
[ "$lintian_status" = 0 ] || fail "lintian failed with status $lintian_status"
if grep -q '^[EW]: ' "$work/lintian.log"; then fail "lintian reports an error or a warning"; fi
if grep -Eq 'unstripped-binary-or-object|binary-has-unneeded-section' "$work/lintian.log"; then
  fail "a binary not stripped as Debian strips it"
fi
if grep -q -- '-D_FORTIFY_SOURCE=2' "$build/CMakeCache.txt"; then
  if grep -q 'hardening-no-' "$work/lintian.log"; then fail "built with Debian's flags, yet not hardened"; fi
else
  echo "package: the build did not use Debian's hardening flags (scripts/package.sh does); hardening not checked"
fi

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
