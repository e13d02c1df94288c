#!/usr/bin/env bash
# Installs the build into a scratch root as a package would (DESTDIR, prefix /usr) and checks
# the layout: every file in its Debian place and no other, the .desktop file and the AppStream
# metadata valid.   install_check.sh BUILD_DIR
set -euo pipefail
build="$1"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null

expected="usr/bin/romaris3
usr/lib/romaris3/romaris3-icmp
usr/lib/romaris3/romaris_chart.so
usr/lib/romaris3/romaris_gui.so
usr/lib/romaris3/romaris_webengine.so
usr/share/applications/jp.romaris.Romaris3.desktop
usr/share/doc/romaris3/README.md
usr/share/doc/romaris3/changelog.gz
usr/share/doc/romaris3/copyright
usr/share/icons/hicolor/scalable/apps/jp.romaris.Romaris3.svg
usr/share/lintian/overrides/romaris3
usr/share/man/ja/man1/romaris3.1.gz
usr/share/man/man1/romaris3.1.gz
usr/share/metainfo/jp.romaris.Romaris3.metainfo.xml
usr/share/romaris3/jpnic-whois.html
usr/share/romaris3/start.html"
actual="$(cd "$root" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)"
if [ "$actual" != "$expected" ]; then
  echo "installed files differ from the layout:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
[ -x "$root/usr/bin/romaris3" ] || { echo "the program is not executable"; exit 1; }
if find "$root" -perm /6000 | grep -q .; then
  echo "a setuid or setgid file was installed"; exit 1
fi

desktop-file-validate "$root/usr/share/applications/jp.romaris.Romaris3.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/jp.romaris.Romaris3.metainfo.xml"
grep -q '^Icon=jp.romaris.Romaris3$' "$root/usr/share/applications/jp.romaris.Romaris3.desktop"

# The installed program finds its parts from where it is installed: the command line runs,
# and the windows' module loads from lib/romaris3 (the main window's load sequence takes
# the single-instance lock).
program="$root/usr/bin/romaris3"
[ "$("$program" --version)" = "ロマリス３．０ Ver. 2. 3 11" ] || { echo "installed --version failed"; exit 1; }
runtime="$(mktemp -d)"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" "$program" >"$runtime/log" 2>&1 &
pid=$!
for _ in $(seq 100); do
  [ -e "$runtime/romaris3-$(id -u).lock" ] && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.2
done
started=0; [ -e "$runtime/romaris3-$(id -u).lock" ] && started=1
kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true
if [ $started != 1 ]; then echo "the installed program did not open its window:"; cat "$runtime/log"; rm -rf "$runtime"; exit 1; fi
rm -rf "$runtime"
echo "install layout: ok"
