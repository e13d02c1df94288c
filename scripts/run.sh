#!/usr/bin/env bash
# Installs what is missing, builds and starts the program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
exe="${BUILD_DIR:-$root/build}/bin/romaris3"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "ロマリス３．０: 画面（ディスプレイ）がありません。"
  echo "No display: DISPLAY and WAYLAND_DISPLAY are not set."
  echo "Start it under a virtual display instead:  xvfb-run -a -s '-screen 0 1280x1024x24' $exe"
  exit 1
fi
# A Wayland session without X needs Qt's Wayland plugin (Debian's qt6-wayland); without it
# the program cannot show its windows.
if [ -n "${WAYLAND_DISPLAY:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  plugins="$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)"
  if ! ls "$plugins"/platforms/libqwayland-*.so >/dev/null 2>&1; then
    echo "ロマリス３．０: Wayland 用の Qt の部品（qt6-wayland）がなく、X の画面（DISPLAY）もありません。"
    echo "Install it (sudo apt install qt6-wayland, or bash scripts/setup.sh) or start the program in an X session."
  fi
fi
exec "$exe"
