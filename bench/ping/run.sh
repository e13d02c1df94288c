#!/usr/bin/env bash
# Runs the ping bench as it is (through the ICMP helper as root), then in a network namespace
# where datagram ICMP sockets are allowed, so both ways are measured.
set -euo pipefail
bench="${1:-${BUILD_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build}/bin/bench_ping}"
"$bench"
if unshare -rn true 2>/dev/null; then
  echo
  unshare -rn sh -c 'ip link set lo up && echo "$(id -g) $(id -g)" > /proc/sys/net/ipv4/ping_group_range && exec "$0"' "$bench"
fi
