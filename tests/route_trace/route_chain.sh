#!/bin/sh
# Builds a route of three routers inside the network namespace this shell runs in, which
# must be a fresh one of its own (unshare -rnm): this namespace (the host) - r1 - r2 - r3 -
# the target, with documentation and benchmarking addresses only. Nothing reaches any
# other network. Scenario words after the script's name:
#   silent       r2 sends no ICMP errors (its hop stays silent)
#   unreachable  r3 answers "unreachable" for the target (hop 3 ends the route)
#   loss         r2 drops every second probe that arrives from r1
# Target: 198.18.0.2 and 2001:db8:d::2. Hops: 192.0.2.2, 192.0.2.6, 192.0.2.10, the target
# (IPv6: 2001:db8:a::2, 2001:db8:b::2, 2001:db8:c::2).
set -eu
PATH=/usr/sbin:/sbin:/usr/bin:/bin
mount -t tmpfs none /run
mkdir -p /run/netns
# No duplicate address detection: every address, link-local ones too, works at once.
nodad='echo 0 > /proc/sys/net/ipv6/conf/default/accept_dad; echo 0 > /proc/sys/net/ipv6/conf/all/accept_dad'
sh -c "$nodad"
ip link set dev lo up
for ns in r1 r2 r3 t; do
  ip netns add $ns
  ip netns exec $ns sh -c "$nodad"
  ip -n $ns link set dev lo up
done
# link NAME LEFT-NS RIGHT-NS V4-LEFT V4-RIGHT V6-PREFIX (LEFT is "-" for this namespace)
link() {
  if [ "$2" = - ]; then
    ip link add name $1l type veth peer name $1r netns $3
    ip link set dev $1l up
    ip addr add $4 dev $1l
    ip -6 addr add $6::1/64 dev $1l nodad
  else
    ip -n $2 link add name $1l type veth peer name $1r netns $3
    ip -n $2 link set dev $1l up
    ip -n $2 addr add $4 dev $1l
    ip -n $2 -6 addr add $6::1/64 dev $1l nodad
  fi
  ip -n $3 link set dev $1r up
  ip -n $3 addr add $5 dev $1r
  ip -n $3 -6 addr add $6::2/64 dev $1r nodad
}
link a - r1 192.0.2.1/30 192.0.2.2/30 2001:db8:a
link b r1 r2 192.0.2.5/30 192.0.2.6/30 2001:db8:b
link c r2 r3 192.0.2.9/30 192.0.2.10/30 2001:db8:c
link d r3 t 198.18.0.1/24 198.18.0.2/24 2001:db8:d

ip route add default via 192.0.2.2
ip -6 route add default via 2001:db8:a::2
ip -n r1 route add 198.18.0.0/24 via 192.0.2.6
ip -n r1 route add 192.0.2.8/30 via 192.0.2.6
ip -n r1 -6 route add 2001:db8::/32 via 2001:db8:b::2
ip -n r2 route add default via 192.0.2.5
ip -n r2 route add 198.18.0.0/24 via 192.0.2.10
ip -n r2 -6 route add default via 2001:db8:b::1
ip -n r2 -6 route add 2001:db8:d::/64 via 2001:db8:c::2
ip -n r3 route add default via 192.0.2.9
ip -n r3 -6 route add default via 2001:db8:c::1
ip -n t route add default via 198.18.0.1
ip -n t -6 route add default via 2001:db8:d::1

for ns in r1 r2 r3 t; do
  # Forwarding on the routers, and no rate limit on their ICMP errors: every probe counts.
  ip netns exec $ns sh -c '
    echo 1 > /proc/sys/net/ipv4/ip_forward
    echo 1 > /proc/sys/net/ipv6/conf/all/forwarding
    echo 0 > /proc/sys/net/ipv4/icmp_ratelimit
    echo 0 > /proc/sys/net/ipv6/icmp/ratelimit'
done

for word in "$@"; do
  case $word in
    silent)
      ip netns exec r2 nft -f - <<'NFT'
table inet quiet {
  chain out { type filter hook output priority 0; icmp type time-exceeded drop; icmpv6 type time-exceeded drop; }
}
NFT
      ;;
    unreachable)
      ip netns exec r3 nft -f - <<'NFT'
table inet closed {
  chain onward { type filter hook prerouting priority 0; ip daddr 198.18.0.2 reject with icmp type host-unreachable; ip6 daddr 2001:db8:d::2 reject with icmpv6 type no-route; }
}
NFT
      ;;
    loss)
      ip netns exec r2 nft -f - <<'NFT'
table inet lossy {
  chain pre { type filter hook prerouting priority 0; iifname "br" icmp type echo-request numgen inc mod 2 == 0 drop; iifname "br" icmpv6 type echo-request numgen inc mod 2 == 0 drop; }
}
NFT
      ;;
    *) echo "unknown scenario word: $word" >&2; exit 2 ;;
  esac
done
