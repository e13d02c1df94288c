// ICMP echo packets: building requests and judging received bytes (plain C++, no Qt).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <time.h>

#include <linux/errqueue.h>

namespace icmp {

enum class Family : std::uint8_t { V4, V6 };

// Bytes of the random token each request carries at the start of its payload.
constexpr std::size_t tokenSize = 16;
// Payload length of a request: the token, then a fixed pattern (56 bytes, like most pings).
constexpr std::size_t payloadSize = 56;
constexpr std::size_t headerSize = 8;

// What one test expects of the packets it receives.
struct Expectation {
    Family family = Family::V4;
    bool raw = false;              // raw socket: IPv4 header present, identifier is ours
    std::uint16_t identifier = 0;  // checked on raw sockets only (the kernel rewrites it otherwise)
    std::uint16_t sequence = 0;
    std::uint8_t token[tokenSize] = {};
    std::uint8_t peer[16] = {};    // the address the request went to (4 bytes used for IPv4)
    bool answered = false;         // a matching reply was already seen: later ones are duplicates
};

// One recvmsg() result as the kernel gave it.
struct Received {
    const std::uint8_t *data = nullptr;
    std::size_t length = 0;         // bytes received (recvmsg's result), never the buffer size
    int flags = 0;                  // msg_flags
    const std::uint8_t *control = nullptr;
    std::size_t controlLength = 0;  // msg_controllen after the call
    const std::uint8_t *name = nullptr;
    std::size_t nameLength = 0;     // msg_namelen after the call
    bool errorQueue = false;        // read with MSG_ERRQUEUE
};

enum class Verdict : std::uint8_t { Ignore, EchoReply, IcmpError };

enum class Reason : std::uint8_t {
    None,
    Truncated,          // MSG_TRUNC or MSG_CTRUNC
    BadSourceName,      // missing or malformed source address
    UnexpectedSource,
    ShortPacket,
    BadIpHeader,
    NotIcmp,
    BadChecksum,
    OwnRequest,         // our own echo request, seen on a raw socket on loopback
    WrongType,
    WrongCode,
    ForeignIdentifier,
    WrongSequence,
    WrongToken,
    Duplicate,
    ShortInner,         // ICMP error quoting too little of the packet it is about
    ForeignInner,       // ICMP error about some other packet
    BadControl,         // control message malformed or error queue entry missing
};

const char *reasonName(Reason reason);

struct Outcome {
    Verdict verdict = Verdict::Ignore;
    Reason reason = Reason::None;
    int ttl = -1;                // 0..255 when known
    bool hasTime = false;        // kernel receive time stamp (CLOCK_REALTIME)
    std::int64_t timeNs = 0;
    int icmpType = -1;           // for IcmpError: type and code of the error
    int icmpCode = -1;
};

// What the control messages of one recvmsg() say; ok is false when one is malformed.
struct Control {
    bool ok = true;
    int ttl = -1;                // IP_TTL or IPV6_HOPLIMIT
    bool hasTime = false;        // SO_TIMESTAMPNS or SO_TIMESTAMP
    std::int64_t timeNs = 0;
    bool hasError = false;       // IP_RECVERR or IPV6_RECVERR
    sock_extended_err error{};
};

// Walks the control messages; every length is checked before anything is copied out.
Control readControl(const std::uint8_t *control, std::size_t length);

// The address in a sockaddr_in / sockaddr_in6 (4 or 16 bytes into out), or false when the
// name is missing, short or not of the family.
bool readName(Family family, const std::uint8_t *name, std::size_t length, std::uint8_t out[16]);

// Judges one received packet against the test's expectations.
Outcome parse(const Expectation &expect, const Received &received);

// The ICMP or ICMPv6 echo request (header and payload) for the expectation; the IPv4
// checksum is filled in, the ICMPv6 one is left to the kernel. The payload is the token
// (cut short when the payload is shorter), then a fixed pattern.
std::vector<std::uint8_t> buildEchoRequest(const Expectation &expect, std::size_t payload = payloadSize);

// Internet checksum (RFC 1071) of the bytes.
std::uint16_t checksum(const std::uint8_t *data, std::size_t length);

} // namespace icmp
