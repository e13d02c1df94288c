#!/usr/bin/env bash
# Runs the start-up benchmark under a virtual X display (as a user's desktop would show
# the window) and, for comparison, on the offscreen platform.
set -euo pipefail
bin="${BUILD_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build}/bin/bench_startup"
echo "== X display (Xvfb)"
xvfb-run -a -s '-screen 0 1280x1024x24' env QT_QPA_PLATFORM=xcb "$bin" "${1:-7}"
echo "== offscreen"
QT_QPA_PLATFORM=offscreen "$bin" "${1:-7}"
