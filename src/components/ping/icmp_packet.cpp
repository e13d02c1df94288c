// ICMP echo packets: building requests and judging received bytes (plain C++, no Qt).
#include "components/ping/icmp_packet.h"

#include <cstring>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>

#include <linux/errqueue.h>

namespace icmp {
namespace {

// Echo type numbers of ICMP (RFC 792) and ICMPv6 (RFC 4443).
constexpr std::uint8_t v4EchoReply = 0, v4EchoRequest = 8;
constexpr std::uint8_t v6EchoReply = 129, v6EchoRequest = 128;
// The IPv4 header without options, and the fixed IPv6 header.
constexpr std::size_t v4MinHeader = 20, v6Header = 40;

std::uint16_t read16(const std::uint8_t *p)
{
    // Reads big-endian network order: bytes 0x12 0x34 give 0x1234.
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::size_t addressSize(Family family)
{
    return family == Family::V4 ? 4 : 16;
}

bool isErrorType(Family family, std::uint8_t type)
{
    if (family == Family::V4)
        return type == 3 || type == 11 || type == 12; // unreachable, time exceeded, parameter problem
    return type >= 1 && type <= 4;                  // unreachable, too big, time exceeded, parameter problem
}

Outcome ignore(Reason reason)
{
    // Only the reason is set; the default verdict is Ignore and the other fields stay unknown.
    Outcome outcome;
    outcome.reason = reason;
    return outcome;
}

// Whether the echo request at p (length bytes, header included) is the one this test sent.
Reason matchOwnRequest(const Expectation &expect, const std::uint8_t *p, std::size_t length)
{
    // Eight bytes are the least that hold the identifier (bytes 4–5) and the sequence (bytes 6–7).
    if (length < headerSize)
        return Reason::ShortInner;
    const std::uint8_t request = expect.family == Family::V4 ? v4EchoRequest : v6EchoRequest;
    if (p[0] != request || p[1] != 0)
        return Reason::ForeignInner;
    // Only raw sockets keep the identifier this test wrote; on datagram sockets the kernel sets
    // its own.
    if (expect.raw && read16(p + 4) != expect.identifier)
        return Reason::ForeignInner;
    if (read16(p + 6) != expect.sequence)
        return Reason::ForeignInner;
    // A router may quote only the first eight bytes; where the token was quoted it must match.
    if (length >= headerSize + tokenSize && std::memcmp(p + headerSize, expect.token, tokenSize) != 0)
        return Reason::ForeignInner;
    return Reason::None;
}

// The packet an ICMP error quotes: its IP header, then the start of our request.
Reason matchQuotedPacket(const Expectation &expect, const std::uint8_t *inner, std::size_t length)
{
    if (expect.family == Family::V4) {
        if (length < v4MinHeader)
            return Reason::ShortInner;
        // IHL counts 32-bit words in the low nibble: 0x45 gives 20 bytes, 0x46 gives 24. Any value
        // from 0x40 to 0x44 is refused.
        const std::size_t ihl = std::size_t(inner[0] & 0x0f) * 4;
        if ((inner[0] >> 4) != 4 || ihl < v4MinHeader || ihl > length)
            return Reason::ShortInner;
        // Byte 9 of the quoted header is the protocol, and bytes 16–19 its destination, which must
        // be this test's peer.
        if (inner[9] != IPPROTO_ICMP || std::memcmp(inner + 16, expect.peer, 4) != 0)
            return Reason::ForeignInner;
        return matchOwnRequest(expect, inner + ihl, length - ihl);
    }
    if (length < v6Header)
        return Reason::ShortInner;
    if ((inner[0] >> 4) != 6)
        return Reason::ShortInner;
    // Byte 6 is the next header, and bytes 24–39 the destination. A quoted packet with extension
    // headers shows another next header and counts as foreign.
    if (inner[6] != IPPROTO_ICMPV6 || std::memcmp(inner + 24, expect.peer, 16) != 0)
        return Reason::ForeignInner;
    return matchOwnRequest(expect, inner + v6Header, length - v6Header);
}

Outcome parseErrorQueue(const Expectation &expect, const Received &received, const Control &control)
{
    // Every error queue entry must come with an extended error in its control messages.
    if (!control.hasError)
        return ignore(Reason::BadControl);
    const sock_extended_err &error = control.error;
    // ICMP origin means an ICMP error came back. LOCAL origin is an error raised by this host's
    // own stack, which carries no ICMP type or code.
    const bool icmpOrigin = error.ee_origin == (expect.family == Family::V4 ? SO_EE_ORIGIN_ICMP : SO_EE_ORIGIN_ICMP6);
    if (!icmpOrigin && error.ee_origin != SO_EE_ORIGIN_LOCAL)
        return ignore(Reason::WrongType);
    // The error queue returns the request as it went out, and its destination as the name.
    std::uint8_t destination[16] = {};
    if (!readName(expect.family, received.name, received.nameLength, destination))
        return ignore(Reason::BadSourceName);
    if (std::memcmp(destination, expect.peer, addressSize(expect.family)) != 0)
        return ignore(Reason::ForeignInner);
    const Reason match = matchOwnRequest(expect, received.data, received.length);
    if (match != Reason::None)
        return ignore(match);
    Outcome outcome;
    outcome.verdict = Verdict::IcmpError;
    // Local errors report -1 for both type and code.
    outcome.icmpType = icmpOrigin ? error.ee_type : -1;
    outcome.icmpCode = icmpOrigin ? error.ee_code : -1;
    return outcome;
}

} // namespace

namespace {

bool readInt(const std::uint8_t *data, std::size_t length, int &value)
{
    if (length < sizeof(int))
        return false;
    // memcpy reads the int without assuming the control data is aligned.
    std::memcpy(&value, data, sizeof(int));
    return true;
}

// A time stamp whose nanoseconds since the epoch fit in 64 bits.
bool validTime(std::int64_t seconds, std::int64_t fraction, std::int64_t perSecond)
{
    // The bound keeps the product in range: 9e9 seconds times 1e9 is 9e18, below the int64 maximum
    // of about 9.22e18.
    return seconds >= 0 && seconds < 9000000000 && fraction >= 0 && fraction < perSecond;
}

} // namespace

// Walks the control messages; every length is checked before anything is copied out.
Control readControl(const std::uint8_t *control, std::size_t length)
{
    Control result;
    if (!control)
        return result;
    std::size_t offset = 0;
    // offset never passes length, because each step is checked first, so length - offset cannot
    // wrap. The loop runs while a whole header still fits.
    while (length - offset >= sizeof(cmsghdr)) {
        cmsghdr header;
        std::memcpy(&header, control + offset, sizeof header);
        const std::size_t messageLength = header.cmsg_len;
        // cmsg_len counts its own header. Below CMSG_LEN(0) there is no room for one, and above
        // what is left it would read past the buffer. Either case fails the whole walk.
        if (messageLength < CMSG_LEN(0) || messageLength > length - offset) {
            result.ok = false;
            return result;
        }
        // The data starts after the header padded to alignment, which is CMSG_LEN(0).
        const std::uint8_t *data = control + offset + CMSG_LEN(0);
        const std::size_t dataLength = messageLength - CMSG_LEN(0);
        const int level = header.cmsg_level, type = header.cmsg_type;
        if ((level == SOL_IP && type == IP_TTL) || (level == SOL_IPV6 && type == IPV6_HOPLIMIT)) {
            int ttl = -1;
            // A TTL must be a full int from 0 to 255: a short field, -1 or 256 all fail the walk.
            if (!readInt(data, dataLength, ttl) || ttl < 0 || ttl > 255) {
                result.ok = false;
                return result;
            }
            result.ttl = ttl;
        } else if (level == SOL_SOCKET && type == SO_TIMESTAMPNS) {
            timespec ts;
            if (dataLength < sizeof ts) {
                result.ok = false;
                return result;
            }
            std::memcpy(&ts, data, sizeof ts);
            if (!validTime(ts.tv_sec, ts.tv_nsec, 1000000000)) {
                result.ok = false;
                return result;
            }
            result.hasTime = true;
            // 2 s and 5 ns give 2000000005.
            result.timeNs = std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
        } else if (level == SOL_SOCKET && type == SO_TIMESTAMP) {
            timeval tv;
            if (dataLength < sizeof tv) {
                result.ok = false;
                return result;
            }
            std::memcpy(&tv, data, sizeof tv);
            if (!validTime(tv.tv_sec, tv.tv_usec, 1000000)) {
                result.ok = false;
                return result;
            }
            result.hasTime = true;
            // Microseconds are scaled by 1000: 2 s and 7 µs give 2000007000.
            result.timeNs = std::int64_t(tv.tv_sec) * 1000000000 + std::int64_t(tv.tv_usec) * 1000;
        } else if ((level == SOL_IP && type == IP_RECVERR) || (level == SOL_IPV6 && type == IPV6_RECVERR)) {
            if (dataLength < sizeof(sock_extended_err)) {
                result.ok = false;
                return result;
            }
            std::memcpy(&result.error, data, sizeof(sock_extended_err));
            // A later IP_RECVERR entry overwrites an earlier one; the last one wins.
            result.hasError = true;
        }
        // The last message may lack its trailing padding. When the aligned step would pass the
        // end, the walk stops instead of failing.
        const std::size_t step = CMSG_ALIGN(messageLength);
        if (step > length - offset)
            break;
        offset += step;
    }
    return result;
}

bool readName(Family family, const std::uint8_t *name, std::size_t length, std::uint8_t out[16])
{
    if (!name)
        return false;
    if (family == Family::V4) {
        sockaddr_in address;
        // The length must cover the whole sockaddr; only the family field is checked inside it.
        if (length < sizeof address)
            return false;
        std::memcpy(&address, name, sizeof address);
        if (address.sin_family != AF_INET)
            return false;
        std::memcpy(out, &address.sin_addr, 4);
        return true;
    }
    sockaddr_in6 address;
    if (length < sizeof address)
        return false;
    std::memcpy(&address, name, sizeof address);
    if (address.sin6_family != AF_INET6)
        return false;
    std::memcpy(out, &address.sin6_addr, 16);
    return true;
}

const char *reasonName(Reason reason)
{
    switch (reason) {
    case Reason::None: return "none";
    case Reason::Truncated: return "truncated";
    case Reason::BadSourceName: return "bad source name";
    case Reason::UnexpectedSource: return "unexpected source";
    case Reason::ShortPacket: return "short packet";
    case Reason::BadIpHeader: return "bad IP header";
    case Reason::NotIcmp: return "not ICMP";
    case Reason::BadChecksum: return "bad checksum";
    case Reason::OwnRequest: return "own request";
    case Reason::WrongType: return "wrong type";
    case Reason::WrongCode: return "wrong code";
    case Reason::ForeignIdentifier: return "foreign identifier";
    case Reason::WrongSequence: return "wrong sequence";
    case Reason::WrongToken: return "wrong token";
    case Reason::Duplicate: return "duplicate";
    case Reason::ShortInner: return "short inner packet";
    case Reason::ForeignInner: return "foreign inner packet";
    case Reason::BadControl: return "bad control message";
    }
    // Reached only for a value outside the enum.
    return "?";
}

std::uint16_t checksum(const std::uint8_t *data, std::size_t length)
{
    // Adds big-endian 16-bit words. An odd last byte counts as the high byte of a word padded with
    // zero.
    std::uint32_t sum = 0;
    std::size_t i = 0;
    for (; i + 1 < length; i += 2)
        sum += read16(data + i);
    if (i < length)
        sum += std::uint32_t(data[i]) << 8;
    // Carries fold back in: 0x12345 becomes 0x2345 + 1 = 0x2346.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    // Over a message whose checksum field is already right, the result is 0, and parse relies on
    // that.
    return static_cast<std::uint16_t>(~sum);
}

std::vector<std::uint8_t> buildEchoRequest(const Expectation &expect, std::size_t payload)
{
    // Zero-filled, so code and checksum start at 0, and the IPv4 checksum is computed over a zero
    // checksum field.
    std::vector<std::uint8_t> packet(headerSize + payload, 0);
    packet[0] = expect.family == Family::V4 ? v4EchoRequest : v6EchoRequest;
    packet[4] = std::uint8_t(expect.identifier >> 8);
    packet[5] = std::uint8_t(expect.identifier);
    packet[6] = std::uint8_t(expect.sequence >> 8);
    packet[7] = std::uint8_t(expect.sequence);
    // A payload shorter than the token takes only the token's first bytes.
    std::memcpy(packet.data() + headerSize, expect.token, payload < tokenSize ? payload : tokenSize);
    // Each pattern byte is its own index in the packet modulo 256, starting at index 24. When the
    // payload holds only part of the token, the loop does not run.
    for (std::size_t i = headerSize + tokenSize; i < packet.size(); ++i)
        packet[i] = std::uint8_t(i);
    if (expect.family == Family::V4) {
        const std::uint16_t sum = checksum(packet.data(), packet.size());
        packet[2] = std::uint8_t(sum >> 8);
        packet[3] = std::uint8_t(sum);
    }
    return packet;
}

Outcome parse(const Expectation &expect, const Received &received)
{
    // A cut datagram or cut control data could give misleading fields, so both are ignored.
    if (received.flags & (MSG_TRUNC | MSG_CTRUNC))
        return ignore(Reason::Truncated);
    // Only a null buffer with a nonzero length is refused; an empty datagram goes on and fails as
    // a short packet.
    if (!received.data && received.length)
        return ignore(Reason::ShortPacket);
    const Control control = readControl(received.control, received.controlLength);
    if (!control.ok)
        return ignore(Reason::BadControl);
    // In the error queue the name is the request's destination, not a source, so that path starts
    // before the source is read.
    if (received.errorQueue)
        return parseErrorQueue(expect, received, control);

    std::uint8_t source[16] = {};
    if (!readName(expect.family, received.name, received.nameLength, source))
        return ignore(Reason::BadSourceName);

    const std::uint8_t *message = received.data;
    std::size_t length = received.length;
    int headerTtl = -1;
    if (expect.family == Family::V4 && expect.raw) {
        // Raw IPv4 sockets see the IP header, and the kernel does not verify the ICMP checksum.
        if (length < v4MinHeader)
            return ignore(Reason::ShortPacket);
        const std::size_t ihl = std::size_t(message[0] & 0x0f) * 4;
        if ((message[0] >> 4) != 4 || ihl < v4MinHeader || ihl > length)
            return ignore(Reason::BadIpHeader);
        if (message[9] != IPPROTO_ICMP)
            return ignore(Reason::NotIcmp);
        // The header's TTL is used only when no control message gives one.
        headerTtl = message[8];
        message += ihl;
        length -= ihl;
        // On an intact message the checksum over everything, checksum field included, is 0.
        if (length >= headerSize && checksum(message, length) != 0)
            return ignore(Reason::BadChecksum);
    }
    if (length < headerSize)
        return ignore(Reason::ShortPacket);

    const std::uint8_t type = message[0], code = message[1];
    const bool v4 = expect.family == Family::V4;
    // Raw sockets on loopback also receive this test's own outgoing request.
    if (type == (v4 ? v4EchoRequest : v6EchoRequest))
        return ignore(Reason::OwnRequest);
    // Errors are matched before the source is compared, since they come from routers, not from the
    // peer.
    if (isErrorType(expect.family, type)) {
        const Reason match = matchQuotedPacket(expect, message + headerSize, length - headerSize);
        if (match != Reason::None)
            return ignore(match);
        Outcome outcome;
        outcome.verdict = Verdict::IcmpError;
        outcome.icmpType = type;
        outcome.icmpCode = code;
        return outcome;
    }
    if (type != (v4 ? v4EchoReply : v6EchoReply))
        return ignore(Reason::WrongType);
    if (code != 0)
        return ignore(Reason::WrongCode);
    if (std::memcmp(source, expect.peer, addressSize(expect.family)) != 0)
        return ignore(Reason::UnexpectedSource);
    if (expect.raw && read16(message + 4) != expect.identifier)
        return ignore(Reason::ForeignIdentifier);
    if (read16(message + 6) != expect.sequence)
        return ignore(Reason::WrongSequence);
    if (length < headerSize + tokenSize || std::memcmp(message + headerSize, expect.token, tokenSize) != 0)
        return ignore(Reason::WrongToken);
    // The duplicate check comes last, so only a reply that matches in every other way counts as a
    // duplicate.
    if (expect.answered)
        return ignore(Reason::Duplicate);

    Outcome outcome;
    outcome.verdict = Verdict::EchoReply;
    // A TTL from the control messages wins over the one read from the raw IPv4 header.
    outcome.ttl = control.ttl >= 0 ? control.ttl : headerTtl;
    outcome.hasTime = control.hasTime;
    outcome.timeNs = control.timeNs;
    return outcome;
}

} // namespace icmp
