#!/usr/bin/env bash
# Takes a screenshot of the running program under a virtual display: screenshot.sh OUT.png [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$(realpath -m "$1")"; wait="${2:-3}"
exe="${BUILD_DIR:-$root/build}/bin/romaris3"
export XDG_RUNTIME_DIR="$(mktemp -d)"
xvfb-run -a -s '-screen 0 900x720x24' bash -c "
  '$exe' & pid=\$!
  sleep $wait
  import -window root '$out'
  convert '$out' -bordercolor black -border 1 -trim +repage '$out'
  kill \$pid"
