#!/usr/bin/env bash
# The installed program holds no capability in any of its processes, even with plugins of
# the user's own offered to it, while its ICMP helper alone has cap_net_raw on its file:
# installs the build into a scratch prefix, gives the helper the capability as the
# package's postinst does, and runs the program as the user nobody.
#   capability_check.sh BUILD_DIR PROBE_PLUGIN_DIR      (exit 77: skipped, with the reason)
set -euo pipefail
build="$1"
probe_build="$2"
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
[ "$(id -u)" = 0 ] || skip "needs root (setcap, and a second user to run the program as)"
for tool in setcap getcap setpriv; do command -v $tool >/dev/null || skip "$tool is not installed"; done

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
prefix="$work/usr"
# The probe plugins as a user's own folder would hold them: readable by the user the program
# runs as (the build folder may lie where that user cannot read, as under /root).
probes="$work/probes"
cp -r "$probe_build" "$probes"
chmod -R a+rX "$probes"
cmake --install "$build" --prefix "$prefix" >/dev/null
helper="$prefix/lib/romaris3/romaris3-icmp"
program="$prefix/bin/romaris3"
setcap cap_net_raw+ep "$helper" 2>/dev/null || skip "the filesystem of $work cannot hold a file capability"

# getcap names the helper alone.
caps="$(getcap -r "$work")"
[ "$(printf '%s\n' "$caps" | awk '{print $1}')" = "$helper" ] || fail "getcap -r names more or other than the helper: $caps"

home="$work/home"
mkdir -m 700 "$home"
chown 65534:65534 "$home"
records="$work/records"
mkdir -m 1777 "$records"
as_nobody() {
  exec setpriv --reuid=65534 --regid=65534 --clear-groups env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home" \
    LANG=C.UTF-8 "$@"
}

# Runs the program with the environment given until it exits or its plugin recorded itself.
run_probe() {
  local out="$1"; shift
  as_nobody CAPPROBE_OUT="$out" "$@" >"$out.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  for _ in $(seq 150); do
    [ -s "$out" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  sleep 0.3
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
# Every record shows no effective capability.
check_records() {
  local out="$1" required="$2"
  if [ ! -s "$out" ]; then
    [ "$required" = no ] && return 0
    fail "the probe plugin was not loaded ($out): $(cat "$out.log")"
  fi
  if grep -v 'CapEff:[[:space:]]*0000000000000000$' "$out"; then fail "a process of the program held a capability"; fi
  echo "$(basename "$out"): $(wc -l <"$out") record(s), CapEff 0"
}

run_probe "$records/style" QT_QPA_PLATFORM=offscreen QT_PLUGIN_PATH="$probes" QT_STYLE_OVERRIDE=capprobe "$program"
check_records "$records/style" yes
run_probe "$records/platform-env" QT_QPA_PLATFORM=capprobe QT_QPA_PLATFORM_PLUGIN_PATH="$probes/platforms" "$program"
check_records "$records/platform-env" yes
# The option: the program may refuse it as an unknown option before Qt sees it; where Qt
# loads the plugin, it runs without a capability.
run_probe "$records/platform-option" "$program" -platformpluginpath "$probes/platforms" -platform capprobe
check_records "$records/platform-option" no

# A connection test as nobody, through the helper: the program and the helper both hold no
# effective capability while the tests run.
as_nobody "$program" --monitor 127.0.0.1 --count 300 --interval 10 >"$work/monitor.log" 2>&1 &
monitor=$!
pids+=("$monitor")
child=""
for _ in $(seq 100); do
  # The program runs under setpriv/env, which exec: the pid is the program's.
  child="$(pgrep -P "$monitor" -x romaris3-icmp || true)"
  [ -n "$child" ] && break
  sleep 0.05
done
[ -n "$child" ] || fail "no helper started: $(cat "$work/monitor.log")"
grep -q 'CapEff:[[:space:]]*0000000000000000$' "/proc/$monitor/status" || fail "the program holds a capability"
grep -q 'CapEff:[[:space:]]*0000000000000000$' "/proc/$child/status" || fail "the helper kept a capability: $(grep Cap "/proc/$child/status")"
grep -q 'CapPrm:[[:space:]]*0000000000000000$' "/proc/$child/status" || fail "the helper kept a permitted capability"
[ "$(readlink "/proc/$child/exe")" = "$helper" ] || fail "the child is not the installed helper"
status=0
wait "$monitor" || status=$?
[ $status = 0 ] || fail "the repeated test failed as nobody (status $status): $(cat "$work/monitor.log")"
echo "monitor as nobody: $(tail -n 3 "$work/monitor.log" | tr '\n' ' ')"
ping_out="$(as_nobody "$program" --ping 127.0.0.1 2>&1)" || fail "the connection test failed as nobody: $ping_out"
echo "ping as nobody: $ping_out"
echo "capability check: ok"
