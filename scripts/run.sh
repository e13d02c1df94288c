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
exec "$exe"
