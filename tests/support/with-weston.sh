#!/usr/bin/env bash
# with-weston.sh COMMAND...: runs COMMAND as a Wayland client of a weston compositor of its
# own, drawn into the X display that DISPLAY names (tests/support/with-xvfb.sh makes one).
# weston's X11 backend has a seat, as every desktop has (its headless backend has none, and
# Qt's Wayland client needs one). weston runs with --debug, so that weston-screenshooter can
# read what it shows. COMMAND sees WAYLAND_DISPLAY and no DISPLAY; weston ends afterwards.
set -euo pipefail
for tool in weston weston-screenshooter; do
  command -v "$tool" >/dev/null || { echo "with-weston: $tool is missing (scripts/setup.sh installs weston)"; exit 2; }
done
[ -n "${DISPLAY:-}" ] || { echo "with-weston: no X display for weston's window"; exit 2; }
runtime=$(mktemp -d)
chmod 700 "$runtime"
socket="romaris-weston-$$"
XDG_RUNTIME_DIR="$runtime" weston --backend=x11-backend.so --use-pixman --width=1200 --height=900 \
  --socket="$socket" --debug --idle-time=0 --no-config >"$runtime/weston.log" 2>&1 & weston=$!
trap 'kill $weston 2>/dev/null || true; wait $weston 2>/dev/null || true; rm -rf "$runtime"' EXIT
for _ in $(seq 200); do
  [ -S "$runtime/$socket" ] && break
  kill -0 $weston 2>/dev/null || { cat "$runtime/weston.log"; echo "with-weston: weston did not start"; exit 2; }
  sleep 0.05
done
[ -S "$runtime/$socket" ] || { cat "$runtime/weston.log"; echo "with-weston: no Wayland socket"; exit 2; }
export XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket"
unset DISPLAY
set +e
"$@"
status=$?
[ $status -eq 0 ] || tail -20 "$runtime/weston.log"
exit $status
