#!/bin/sh
# Builds a route of N routers (default 29) inside the network namespace this shell runs in,
# which must be a fresh one of its own (unshare -rnm): this namespace 192.0.2.1 - r1
# 192.0.2.2 - r2 198.18.2.2 - ... - rN 198.18.N.2 - the target 198.18.(N+1).2, so that
# the target is hop N+1. IPv4 only; nothing reaches any other network.
set -eu
PATH=/usr/sbin:/sbin:/usr/bin:/bin
routers=${1:-29}
mount -t tmpfs none /run
mkdir -p /run/netns
ip link set dev lo up
prev=-
i=1
while [ $i -le $((routers + 1)) ]; do
  ns=n$i
  ip netns add $ns
  ip -n $ns link set dev lo up
  if [ $i -eq 1 ]; then left=192.0.2.1/24; right=192.0.2.2/24; back=192.0.2.1
  else left=198.18.$i.1/24; right=198.18.$i.2/24; back=198.18.$i.1; fi
  if [ "$prev" = - ]; then
    ip link add name l${i}a type veth peer name l${i}b netns $ns
    ip link set dev l${i}a up
    ip addr add $left dev l${i}a
    ip route add default via 192.0.2.2
  else
    ip -n $prev link add name l${i}a type veth peer name l${i}b netns $ns
    ip -n $prev link set dev l${i}a up
    ip -n $prev addr add $left dev l${i}a
    ip -n $prev route add 198.18.0.0/16 via 198.18.$i.2
  fi
  ip -n $ns link set dev l${i}b up
  ip -n $ns addr add $right dev l${i}b
  ip -n $ns route add default via $back
  ip netns exec $ns sh -c 'echo 1 > /proc/sys/net/ipv4/ip_forward; echo 0 > /proc/sys/net/ipv4/icmp_ratelimit'
  prev=$ns
  i=$((i + 1))
done
