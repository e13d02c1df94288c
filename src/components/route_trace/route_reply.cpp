// The route trace's answers: which probe an ICMP packet or an error-queue message answers.
#include "components/route_trace/route_reply.h"

#include <cstring>

#include <netinet/in.h>
#include <sys/socket.h>

#include <linux/errqueue.h>

namespace route_trace {
namespace {

// ICMP and ICMPv6 number the same messages differently, so every check below picks the value for
// the socket's family.
constexpr std::uint8_t v4EchoReply = 0, v4EchoRequest = 8, v4Unreachable = 3, v4TimeExceeded = 11;
constexpr std::uint8_t v6EchoReply = 129, v6EchoRequest = 128, v6Unreachable = 1, v6TimeExceeded = 3;
// v4MinHeader is an IPv4 header without options (IHL 5). v6Header is the fixed IPv6 header;
// extension headers are not skipped.
constexpr std::size_t v4MinHeader = 20, v6Header = 40;

// Reads a big-endian field: bytes 0x12, 0x34 give 0x1234.
std::uint16_t read16(const std::uint8_t *p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// How many bytes of target and from take part in a comparison.
std::size_t addressSize(icmp::Family family)
{
    return family == icmp::Family::V4 ? 4 : 16;
}

// Every rejection returns one of these: kind None, with the reason it was ignored.
Answer ignore(icmp::Reason reason)
{
    Answer answer;
    answer.reason = reason;
    return answer;
}

// The echo request at p (length bytes from its ICMP header) as one of our probes: its
// sequence, or a reason.
icmp::Reason matchProbe(const ProbeSocket &socket, const std::uint8_t *p, std::size_t length, std::uint16_t &sequence)
{
    // The identifier (bytes 4–5) and sequence (bytes 6–7) lie inside the ICMP header, so a shorter
    // quote cannot be matched.
    if (length < icmp::headerSize)
        return icmp::Reason::ShortInner;
    const std::uint8_t request = socket.family == icmp::Family::V4 ? v4EchoRequest : v6EchoRequest;
    if (p[0] != request || p[1] != 0)
        return icmp::Reason::ForeignInner;
    if (read16(p + 4) != socket.identifier)
        return icmp::Reason::ForeignIdentifier;
    // Old routers quote only eight bytes of the probe; where the token was quoted it counts.
    const std::size_t quoted = length - icmp::headerSize;
    // When only the ICMP header was quoted, quoted is 0 and the zero-byte comparison always
    // matches, so the probe is matched by identifier alone.
    const std::size_t compare = quoted < icmp::tokenSize ? quoted : icmp::tokenSize;
    if (std::memcmp(p + icmp::headerSize, socket.token, compare) != 0)
        return icmp::Reason::WrongToken;
    // sequence is written only when every check passed.
    sequence = read16(p + 6);
    return icmp::Reason::None;
}

// The packet an ICMP error quotes on a raw socket: the IP header, then our probe.
icmp::Reason matchQuoted(const ProbeSocket &socket, const std::uint8_t *inner, std::size_t length,
                         std::uint16_t &sequence)
{
    if (socket.family == icmp::Family::V4) {
        if (length < v4MinHeader)
            return icmp::Reason::ShortInner;
        // The low nibble counts 32-bit words: 0x45 gives 20 bytes. A header longer than the quote
        // is rejected before the inner ICMP is read.
        const std::size_t ihl = std::size_t(inner[0] & 0x0f) * 4;
        if ((inner[0] >> 4) != 4 || ihl < v4MinHeader || ihl > length)
            return icmp::Reason::ShortInner;
        // Byte 9 is the protocol and bytes 16–19 the destination, which must be our target.
        if (inner[9] != IPPROTO_ICMP || std::memcmp(inner + 16, socket.target, 4) != 0)
            return icmp::Reason::ForeignInner;
        return matchProbe(socket, inner + ihl, length - ihl, sequence);
    }
    // Byte 6 is the next header and bytes 24–39 the destination. A quote with an extension header
    // after the fixed header counts as foreign.
    if (length < v6Header || (inner[0] >> 4) != 6)
        return icmp::Reason::ShortInner;
    if (inner[6] != IPPROTO_ICMPV6 || std::memcmp(inner + 24, socket.target, 16) != 0)
        return icmp::Reason::ForeignInner;
    return matchProbe(socket, inner + v6Header, length - v6Header, sequence);
}

// The error-queue entry's control message: the extended error and the address of the
// router that sent it (the "offender" that follows the entry).
bool readOffender(icmp::Family family, const std::uint8_t *control, std::size_t length, std::uint8_t out[16])
{
    if (!control)
        return false;
    const int wantedLevel = family == icmp::Family::V4 ? SOL_IP : SOL_IPV6;
    const int wantedType = family == icmp::Family::V4 ? IP_RECVERR : IPV6_RECVERR;
    std::size_t offset = 0;
    // Each header is copied out with memcpy, so the buffer need not be aligned for cmsghdr.
    while (length - offset >= sizeof(cmsghdr)) {
        cmsghdr header;
        std::memcpy(&header, control + offset, sizeof header);
        const std::size_t messageLength = header.cmsg_len;
        // A length shorter than an empty message, or one running past the buffer, ends the walk as
        // a failure instead of reading beyond it.
        if (messageLength < CMSG_LEN(0) || messageLength > length - offset)
            return false;
        if (header.cmsg_level == wantedLevel && header.cmsg_type == wantedType) {
            // The payload is the extended error followed by the offender's address. Anything too
            // short for the error struct has no offender.
            const std::size_t dataLength = messageLength - CMSG_LEN(0);
            if (dataLength < sizeof(sock_extended_err))
                return false;
            const std::uint8_t *name = control + offset + CMSG_LEN(0) + sizeof(sock_extended_err);
            return icmp::readName(family, name, dataLength - sizeof(sock_extended_err), out);
        }
        // The last message may carry no padding after it, so a rounded step past the end stops the
        // walk.
        const std::size_t step = CMSG_ALIGN(messageLength);
        if (step > length - offset)
            break;
        offset += step;
    }
    return false;
}

// Checks run in this order: error origin, ICMP type, probe destination, offender, then the quoted
// probe. Any failure returns the first reason met.
Answer parseErrorQueue(const ProbeSocket &socket, const icmp::Received &received, const icmp::Control &control)
{
    if (!control.hasError)
        return ignore(icmp::Reason::BadControl);
    const sock_extended_err &error = control.error;
    // Errors the local stack raised itself, rather than an ICMP message, are not answers.
    if (error.ee_origin != (socket.family == icmp::Family::V4 ? SO_EE_ORIGIN_ICMP : SO_EE_ORIGIN_ICMP6))
        return ignore(icmp::Reason::WrongType);
    const AnswerKind kind = errorKind(socket.family, error.ee_type);
    if (kind == AnswerKind::None)
        return ignore(icmp::Reason::WrongType);
    // The name is the probe's destination; the data the probe as the router quoted it.
    std::uint8_t destination[16] = {};
    if (!icmp::readName(socket.family, received.name, received.nameLength, destination))
        return ignore(icmp::Reason::BadSourceName);
    if (std::memcmp(destination, socket.target, addressSize(socket.family)) != 0)
        return ignore(icmp::Reason::ForeignInner);
    Answer answer;
    // For an error-queue entry, "from" is the router that sent the error, not the address the
    // message was received with.
    if (!readOffender(socket.family, received.control, received.controlLength, answer.from))
        return ignore(icmp::Reason::BadControl);
    // The data begins at the quoted ICMP header, with no IP header in front of it.
    const icmp::Reason match = matchProbe(socket, received.data, received.length, answer.sequence);
    if (match != icmp::Reason::None)
        return ignore(match);
    answer.kind = kind;
    answer.icmpType = error.ee_type;
    answer.icmpCode = error.ee_code;
    answer.ttl = control.ttl;
    answer.hasTime = control.hasTime;
    answer.timeNs = control.timeNs;
    return answer;
}

} // namespace

// Example: IPv4 type 11 or IPv6 type 3 gives Hop; IPv4 type 3 or IPv6 type 1 gives Unreachable;
// anything else gives None.
AnswerKind errorKind(icmp::Family family, int icmpType)
{
    if (family == icmp::Family::V4)
        return icmpType == v4TimeExceeded ? AnswerKind::Hop : icmpType == v4Unreachable ? AnswerKind::Unreachable : AnswerKind::None;
    return icmpType == v6TimeExceeded ? AnswerKind::Hop : icmpType == v6Unreachable ? AnswerKind::Unreachable : AnswerKind::None;
}

Answer parseAnswer(const ProbeSocket &socket, const icmp::Received &received)
{
    // A cut-off packet or control block could hide the fields checked below, so it is dropped
    // whole.
    if (received.flags & (MSG_TRUNC | MSG_CTRUNC))
        return ignore(icmp::Reason::Truncated);
    if (!received.data && received.length)
        return ignore(icmp::Reason::ShortPacket);
    const icmp::Control control = icmp::readControl(received.control, received.controlLength);
    if (!control.ok)
        return ignore(icmp::Reason::BadControl);
    // Error-queue entries branch off here, before the source address is read as the responder.
    if (received.errorQueue)
        return parseErrorQueue(socket, received, control);

    Answer answer;
    if (!icmp::readName(socket.family, received.name, received.nameLength, answer.from))
        return ignore(icmp::Reason::BadSourceName);
    const std::uint8_t *message = received.data;
    std::size_t length = received.length;
    int headerTtl = -1;
    const bool v4 = socket.family == icmp::Family::V4;
    if (v4 && socket.raw) {
        // A raw IPv4 socket gives the IP header, and nobody checked the ICMP checksum.
        if (length < v4MinHeader)
            return ignore(icmp::Reason::ShortPacket);
        const std::size_t ihl = std::size_t(message[0] & 0x0f) * 4;
        if ((message[0] >> 4) != 4 || ihl < v4MinHeader || ihl > length)
            return ignore(icmp::Reason::BadIpHeader);
        if (message[9] != IPPROTO_ICMP)
            return ignore(icmp::Reason::NotIcmp);
        // The header's TTL is used only when the control messages gave none (see the assignment to
        // answer.ttl below).
        headerTtl = message[8];
        message += ihl;
        length -= ihl;
        // A nonzero checksum over the whole ICMP message rejects it. A message too short for a
        // header is left to the length check that follows.
        if (length >= icmp::headerSize && icmp::checksum(message, length) != 0)
            return ignore(icmp::Reason::BadChecksum);
    }
    if (length < icmp::headerSize)
        return ignore(icmp::Reason::ShortPacket);
    answer.ttl = control.ttl >= 0 ? control.ttl : headerTtl;
    answer.hasTime = control.hasTime;
    answer.timeNs = control.timeNs;
    const std::uint8_t type = message[0], code = message[1];
    // Echo requests are turned away before errors or replies are considered.
    if (type == (v4 ? v4EchoRequest : v6EchoRequest))
        return ignore(icmp::Reason::OwnRequest);
    const AnswerKind kind = errorKind(socket.family, type);
    if (kind != AnswerKind::None) {
        // A datagram socket never gives errors this way: only its error queue does.
        if (!socket.raw)
            return ignore(icmp::Reason::WrongType);
        // The quoted packet starts right after the ICMP error's own header.
        const icmp::Reason match = matchQuoted(socket, message + icmp::headerSize, length - icmp::headerSize, answer.sequence);
        if (match != icmp::Reason::None)
            return ignore(match);
        answer.kind = kind;
        answer.icmpType = type;
        answer.icmpCode = code;
        return answer;
    }
    if (type != (v4 ? v4EchoReply : v6EchoReply))
        return ignore(icmp::Reason::WrongType);
    if (code != 0)
        return ignore(icmp::Reason::WrongCode);
    // A reply counts only from the target itself. For IPv4 only the first 4 bytes are compared.
    if (std::memcmp(answer.from, socket.target, addressSize(socket.family)) != 0)
        return ignore(icmp::Reason::UnexpectedSource);
    if (read16(message + 4) != socket.identifier)
        return ignore(icmp::Reason::ForeignIdentifier);
    // Unlike a quoted probe, a reply must carry the whole token.
    if (length < icmp::headerSize + icmp::tokenSize
        || std::memcmp(message + icmp::headerSize, socket.token, icmp::tokenSize) != 0)
        return ignore(icmp::Reason::WrongToken);
    answer.kind = AnswerKind::Reply;
    answer.sequence = read16(message + 6);
    answer.icmpType = type;
    answer.icmpCode = code;
    return answer;
}

} // namespace route_trace
