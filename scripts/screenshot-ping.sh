#!/usr/bin/env bash
# Runs a real connection test of 127.0.0.1 in the program under a virtual display, as a
# user would with mouse and keyboard, and takes a screenshot of the window: OUT.png
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$(realpath -m "$1")"
exe="${BUILD_DIR:-$root/build}/bin/romaris3"
export XDG_RUNTIME_DIR="$(mktemp -d)"
xvfb-run -a -s '-screen 0 900x720x24' bash -c "
  set -e
  '$exe' & pid=\$!
  sleep 3
  win=\$(xdotool search --sync --name 'ロマリス３．０' | head -1)
  xdotool windowmove \$win 0 0; sleep 0.3
  eval \$(xdotool getwindowgeometry --shell \$win)
  menu=\$(( HEIGHT - 617 ))            # the menu bar stands above the client area
  at() { xdotool mousemove --sync \$(( X + \$1 / 15 + 5 )) \$(( Y + menu + \$2 / 15 + 8 )); }
  at 360 360; xdotool click 1; sleep 0.5; xdotool key Home Return; sleep 0.5     # コマンド選択: ping
  at 240 1080; xdotool click 1; sleep 0.5; xdotool key Home Return; sleep 0.5    # ホスト名選択: (IPアドレス)
  at 3360 1080; xdotool click 1; sleep 0.3; xdotool type --delay 60 '127.0.0.1'; sleep 0.3
  at 10920 1920; xdotool click 1; sleep 1                                         # スタート
  xdotool key Return; sleep 2                                                     # でよろしいですか？ OK
  import -window root '$out'
  kill \$pid"
convert "$out" -bordercolor black -border 1 -trim +repage "$out"
