// The route trace's answers: which probe an ICMP packet or an error-queue message answers,
// and what it says (a hop, an unreachable destination, the target). Plain C++, no Qt.
#pragma once

#include "components/ping/icmp_packet.h"

#include <cstddef>
#include <cstdint>

namespace route_trace {

// What every probe of one trace shares.
struct ProbeSocket {
    icmp::Family family = icmp::Family::V4;
    // raw: the packet as a raw socket gives it (the IPv4 header first; ICMPv6 without its
    // header). Otherwise what the ICMP datagram socket gives: the ICMP message alone, or its
    // error queue.
    bool raw = false;
    // Ours on a raw socket; the kernel's choice on a datagram socket (its bound "port").
    std::uint16_t identifier = 0;
    std::uint8_t target[16] = {};   // 4 bytes used for IPv4
    std::uint8_t token[icmp::tokenSize] = {};
};

enum class AnswerKind : std::uint8_t {
    None,         // not an answer to one of our probes
    Hop,          // time exceeded: a router on the way
    Unreachable,  // destination unreachable: the trace ends at this hop
    Reply,        // the target's echo reply
};

struct Answer {
    AnswerKind kind = AnswerKind::None;
    icmp::Reason reason = icmp::Reason::None; // why it was ignored
    std::uint16_t sequence = 0;               // of the probe it answers
    std::uint8_t from[16] = {};               // who answered (4 bytes used for IPv4)
    int icmpType = -1, icmpCode = -1;
    int ttl = -1;                             // TTL or hop limit of the answer, -1 unknown
    bool hasTime = false;                     // kernel receive time (CLOCK_REALTIME)
    std::int64_t timeNs = 0;
};

// Judges one received packet or error-queue message. Only echo replies from the target and
// time exceeded / unreachable quoting an echo request of ours (our identifier, the target
// as destination, the token where quoted) are answers; everything else is None.
Answer parseAnswer(const ProbeSocket &socket, const icmp::Received &received);

// The kind for an ICMP error type, or None when the type is no hop or end of a route.
AnswerKind errorKind(icmp::Family family, int icmpType);

} // namespace route_trace
