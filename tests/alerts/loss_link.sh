#!/bin/sh
# Runs a command beside a target behind a veth pair, inside the network namespace this
# shell runs in, which must be a fresh one of its own (unshare -rnm), then makes the target
# deaf to echo requests for a while with nftables, and hears again. Nothing reaches any
# other network: the target is 198.18.7.2 (a benchmarking address) in a namespace "t" of
# this one's own.
# Usage: loss_link.sh START_MS DROP_MS COMMAND ARGUMENTS...
set -eu
PATH=/usr/sbin:/sbin:/usr/bin:/bin
start=$1
drop=$2
shift 2
mount -t tmpfs none /run
mkdir -p /run/netns
ip link set dev lo up
ip netns add t
ip -n t link set dev lo up
ip link add name lossl type veth peer name lossr netns t
ip link set dev lossl up
ip addr add 198.18.7.1/24 dev lossl
ip -n t link set dev lossr up
ip -n t addr add 198.18.7.2/24 dev lossr
# The program may use the unprivileged datagram socket in this namespace.
echo "$(id -g) $(id -g)" > /proc/sys/net/ipv4/ping_group_range
"$@" &
program=$!
sleep "$(awk "BEGIN { print $start / 1000 }")"
ip netns exec t nft -f - <<'NFT'
table inet deaf {
  chain input { type filter hook input priority 0; icmp type echo-request drop; }
}
NFT
echo "loss_link: dropping" >&2
sleep "$(awk "BEGIN { print $drop / 1000 }")"
ip netns exec t nft delete table inet deaf
echo "loss_link: answering" >&2
wait $program
