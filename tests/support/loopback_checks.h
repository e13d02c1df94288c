// What the loopback tests of the ping control need of this machine: an ICMP socket this
// user may open, and IPv6 on loopback. Where either is missing the tests skip and say why.
#pragma once

#include <QString>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Why this user may open no ICMP socket here; empty when a datagram or raw one is allowed.
inline QString icmpBlocked()
{
    for (const int type : {SOCK_DGRAM, SOCK_RAW}) {
        const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd >= 0) {
            ::close(fd);
            return {};
        }
    }
    return QStringLiteral("this user may open neither datagram nor raw ICMP sockets here "
                          "(net.ipv4.ping_group_range, CAP_NET_RAW); the namespace tests cover that case");
}

// Whether this machine has IPv6 on loopback (a UDP connect sends nothing).
inline bool hasIpv6Loopback()
{
    const int fd = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    address.sin6_port = htons(7);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

#define REQUIRE_ICMP() \
    do { \
        if (!icmpBlocked().isEmpty()) \
            QSKIP(qPrintable(icmpBlocked())); \
    } while (0)
