// The helper's protocol and its judgement of received packets (plain C++, no Qt).
#include "components/helper/icmp_helper_protocol.h"

#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>

namespace icmpHelper {
namespace {

// Protocol fields are little-endian, low byte first: 0x1234 is written 34 12, and get16() reads it
// back the same way.
void put16(std::uint8_t *p, std::uint16_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

void put32(std::uint8_t *p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

void put64(std::uint8_t *p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

std::uint16_t get16(const std::uint8_t *p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}

std::uint32_t get32(const std::uint8_t *p)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

std::uint64_t get64(const std::uint8_t *p)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// This reads network byte order, for ICMP header fields as they arrive: bytes 12 34 read as
// 0x1234.
std::uint16_t big16(const std::uint8_t *p)
{
    return std::uint16_t((p[0] << 8) | p[1]);
}

// The numeric address in text, with an optional numeric IPv6 scope.
Refusal readAddress(const char *text, std::size_t length, Request &request)
{
    std::string address(text, length);
    // A NUL inside the text is refused because inet_pton() reads the C string and would stop at
    // it, accepting whatever came before.
    if (address.find('\0') != std::string::npos)
        return Refusal::NotNumeric;
    const std::size_t percent = address.find('%');
    // A scope is taken only after an address holding ':', as 1 to 10 decimal digits with a value
    // from 1 to 0xffffffff. Ten digits at most keep the accumulating value far below 64-bit
    // overflow. "fe80::1%4" gives scope 4 and address "fe80::1".
    if (percent != std::string::npos) {
        const std::string scope = address.substr(percent + 1);
        address.resize(percent);
        if (scope.empty() || scope.size() > 10 || address.find(':') == std::string::npos)
            return Refusal::NotNumeric;
        std::uint64_t value = 0;
        for (const char c : scope) {
            if (c < '0' || c > '9')
                return Refusal::NotNumeric;
            value = value * 10 + std::uint64_t(c - '0');
        }
        if (value == 0 || value > 0xffffffffu)
            return Refusal::NotNumeric;
        request.scope = std::uint32_t(value);
    }
    // The family is chosen by ':' alone. Family and address are stored before the refusal checks,
    // so a refused request still carries them.
    if (address.find(':') != std::string::npos) {
        in6_addr a{};
        if (inet_pton(AF_INET6, address.c_str(), &a) != 1)
            return Refusal::NotNumeric;
        request.family = Family::V6;
        std::memcpy(request.address, &a, 16);
        static const std::uint8_t zero[16] = {};
        static const std::uint8_t mappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        if (std::memcmp(request.address, zero, 16) == 0)
            return Refusal::Unspecified;
        if (request.address[0] == 0xff)
            return Refusal::Multicast;
        if (std::memcmp(request.address, mappedPrefix, 12) == 0)
            return Refusal::Unsupported;
        return Refusal::None;
    }
    in_addr a{};
    if (inet_pton(AF_INET, address.c_str(), &a) != 1)
        return Refusal::NotNumeric;
    request.family = Family::V4;
    std::memcpy(request.address, &a, 4);
    const std::uint8_t first = request.address[0];
    if (first == 0)
        return Refusal::Unspecified;
    if (first >= 224 && first <= 239)
        return Refusal::Multicast;
    if (std::memcmp(request.address, "\xff\xff\xff\xff", 4) == 0)
        return Refusal::Broadcast;
    return Refusal::None;
}

// The echo request at p with our identifier: its sequence and what follows its header.
bool readOwnRequest(Family family, std::uint16_t identifier, const std::uint8_t *p, std::size_t length, Reply &reply)
{
    // The packet must be the family's echo request with code 0 and our identifier. The token
    // points into the caller's buffer and is usable only while that buffer lives.
    if (length < icmp::headerSize)
        return false;
    if (p[0] != (family == Family::V4 ? 8 : 128) || p[1] != 0 || big16(p + 4) != identifier)
        return false;
    reply.sequence = big16(p + 6);
    reply.token = p + icmp::headerSize;
    reply.tokenLength = length - icmp::headerSize;
    return true;
}

} // namespace

const char *refusalName(Refusal refusal)
{
    switch (refusal) {
    case Refusal::None: return "none";
    case Refusal::Malformed: return "malformed";
    case Refusal::NotNumeric: return "not numeric";
    case Refusal::Broadcast: return "broadcast";
    case Refusal::Multicast: return "multicast";
    case Refusal::Unspecified: return "unspecified";
    case Refusal::Unsupported: return "unsupported";
    case Refusal::PayloadSize: return "payload size";
    case Refusal::Rate: return "rate";
    case Refusal::Busy: return "busy";
    case Refusal::NoSocket: return "no socket";
    }
    // Reached only for a value outside the enumeration.
    return "?";
}

ParsedRequest parseRequest(const std::uint8_t *data, std::size_t length)
{
    ParsedRequest parsed;
    if (!data || length < requestHeaderSize)
        return parsed;
    // The tag is read before the remaining checks, so a request that fails them still returns with
    // its tag. The length must equal the header plus the address exactly, with no extra bytes.
    parsed.request.tag = get32(data + 4);
    const std::size_t addressLength = data[3];
    if (data[0] != protocolVersion || data[1] != requestEcho || addressLength == 0 || addressLength > maxAddressText
        || length != requestHeaderSize + addressLength)
        return parsed;
    Request &request = parsed.request;
    request.ttl = data[2];
    request.sequence = get16(data + 8);
    request.payloadSize = get16(data + 10);
    parsed.refusal = readAddress(reinterpret_cast<const char *>(data + requestHeaderSize), addressLength, request);
    // Payload size is judged only after the address is accepted, so an address refusal takes
    // precedence.
    if (parsed.refusal == Refusal::None && (request.payloadSize < minPayload || request.payloadSize > maxPayload))
        parsed.refusal = Refusal::PayloadSize;
    return parsed;
}

std::vector<std::uint8_t> encodeRequest(std::uint32_t tag, std::uint16_t sequence, std::uint8_t ttl,
                                        std::uint16_t payloadSize, const std::string &address)
{
    // The address length travels in one byte, so a longer address is cut to 255 bytes.
    const std::size_t addressLength = address.size() > 255 ? 255 : address.size();
    std::vector<std::uint8_t> out(requestHeaderSize + addressLength, 0);
    out[0] = protocolVersion;
    out[1] = requestEcho;
    out[2] = ttl;
    out[3] = std::uint8_t(addressLength);
    put32(out.data() + 4, tag);
    put16(out.data() + 8, sequence);
    put16(out.data() + 10, payloadSize);
    std::memcpy(out.data() + requestHeaderSize, address.data(), addressLength);
    return out;
}

std::vector<std::uint8_t> encodeMessage(const Message &m)
{
    // The message has a fixed size and is zero-filled, so byte 23 and any byte after the address
    // stay zero. Signed fields travel as their two's-complement bits: a ttl of -1 is written ff ff
    // and parseMessage() reads it back as -1.
    std::vector<std::uint8_t> out(messageSize, 0);
    std::uint8_t *p = out.data();
    p[0] = protocolVersion;
    p[1] = std::uint8_t(m.kind);
    p[2] = std::uint8_t(m.refusal);
    p[3] = std::uint8_t(m.family);
    put32(p + 4, m.tag);
    put32(p + 8, std::uint32_t(m.error));
    put32(p + 12, std::uint32_t(m.error6));
    p[16] = m.icmpType;
    p[17] = m.icmpCode;
    put16(p + 18, std::uint16_t(m.ttl));
    put16(p + 20, m.sequence);
    p[22] = std::uint8_t(m.answer);
    put64(p + 24, std::uint64_t(m.sentNs));
    put64(p + 32, std::uint64_t(m.receivedNs));
    std::memcpy(p + 40, m.address, 16);
    return out;
}

bool parseMessage(const std::uint8_t *p, std::size_t length, Message &m)
{
    // Fields are written into m as they are read, and the TTL and kind/refusal checks come
    // afterwards. On false, m may be partly filled, so use it only on true.
    if (!p || length != messageSize || p[0] != protocolVersion)
        return false;
    if (p[1] < std::uint8_t(Kind::Ready) || p[1] > std::uint8_t(Kind::Answer))
        return false;
    if (p[2] > std::uint8_t(Refusal::NoSocket) || (p[3] != 4 && p[3] != 6))
        return false;
    if (p[22] < std::uint8_t(AnswerType::EchoReply) || p[22] > std::uint8_t(AnswerType::Unreachable))
        return false;
    m.kind = Kind(p[1]);
    m.refusal = Refusal(p[2]);
    m.family = Family(p[3]);
    m.tag = get32(p + 4);
    m.error = std::int32_t(get32(p + 8));
    m.error6 = std::int32_t(get32(p + 12));
    m.icmpType = p[16];
    m.icmpCode = p[17];
    m.ttl = std::int16_t(get16(p + 18));
    if (m.ttl < -1 || m.ttl > 255)
        return false;
    m.sequence = get16(p + 20);
    m.answer = AnswerType(p[22]);
    m.sentNs = std::int64_t(get64(p + 24));
    m.receivedNs = std::int64_t(get64(p + 32));
    std::memcpy(m.address, p + 40, 16);
    // A Refused message must name a refusal, and every other kind must carry Refusal::None.
    return (m.kind != Kind::Refused) == (m.refusal == Refusal::None);
}

Reply parseReply(Family family, std::uint16_t identifier, const icmp::Received &received)
{
    Reply reply;
    // Truncated data or control are dropped. Every early return leaves valid as a default Reply
    // has it; it becomes true only for a complete echo reply or through readOwnRequest().
    if (received.flags & (MSG_TRUNC | MSG_CTRUNC))
        return reply;
    if (!received.data)
        return reply;
    const icmp::Control control = icmp::readControl(received.control, received.controlLength);
    if (!control.ok || !icmp::readName(family == Family::V4 ? icmp::Family::V4 : icmp::Family::V6, received.name, received.nameLength, reply.source))
        return reply;
    const std::uint8_t *message = received.data;
    std::size_t length = received.length;
    int ttl = control.ttl;
    // IPv4 data starts with the IP header, whose TTL replaces the control's. Its length is in
    // 32-bit words, so a first byte of 0x45 means version 4 and 20 bytes. The ICMP checksum over
    // the rest must fold to 0. IPv6 data begins at the ICMP header and keeps the control's TTL.
    if (family == Family::V4) {
        if (length < 20)
            return reply;
        const std::size_t ihl = std::size_t(message[0] & 0x0f) * 4;
        if ((message[0] >> 4) != 4 || ihl < 20 || ihl > length || message[9] != IPPROTO_ICMP)
            return reply;
        ttl = message[8];
        message += ihl;
        length -= ihl;
        if (length < icmp::headerSize || icmp::checksum(message, length) != 0)
            return reply;
    }
    if (length < icmp::headerSize)
        return reply;
    const std::uint8_t type = message[0], code = message[1];
    const bool v4 = family == Family::V4;
    const std::size_t addressLength = v4 ? 4 : 16;
    reply.icmpType = type;
    reply.icmpCode = code;
    reply.ttl = ttl;
    reply.hasTime = control.hasTime;
    reply.timeNs = control.timeNs;
    // An echo reply comes from the target itself, so its source becomes the destination that
    // answers() compares. Only code 0 with our identifier counts.
    if (type == (v4 ? 0 : 129)) {
        if (code != 0 || big16(message + 4) != identifier)
            return reply;
        reply.type = AnswerType::EchoReply;
        reply.sequence = big16(message + 6);
        reply.token = message + icmp::headerSize;
        reply.tokenLength = length - icmp::headerSize;
        std::memcpy(reply.destination, reply.source, addressLength);
        reply.valid = true;
        return reply;
    }
    const bool exceeded = type == (v4 ? 11 : 3);
    const bool unreachable = type == (v4 ? 3 : 1);
    if (!exceeded && !unreachable)
        return reply;
    reply.type = exceeded ? AnswerType::TimeExceeded : AnswerType::Unreachable;
    const std::uint8_t *inner = message + icmp::headerSize;
    std::size_t innerLength = length - icmp::headerSize;
    // The error quotes our IP header. For IPv4 the destination is at byte 16 of a variable-length
    // header; for IPv6 it is at byte 24 of a fixed 40-byte header whose next header must be
    // ICMPv6, so a quote with extension headers is not matched.
    if (v4) {
        if (innerLength < 20)
            return reply;
        const std::size_t ihl = std::size_t(inner[0] & 0x0f) * 4;
        if ((inner[0] >> 4) != 4 || ihl < 20 || ihl > innerLength || inner[9] != IPPROTO_ICMP)
            return reply;
        std::memcpy(reply.destination, inner + 16, 4);
        inner += ihl;
        innerLength -= ihl;
    } else {
        if (innerLength < 40 || (inner[0] >> 4) != 6 || inner[6] != IPPROTO_ICMPV6)
            return reply;
        std::memcpy(reply.destination, inner + 24, 16);
        inner += 40;
        innerLength -= 40;
    }
    // The reply is valid only when the quoted packet is one of our echo requests; its sequence and
    // token then come from the quote.
    reply.valid = readOwnRequest(family, identifier, inner, innerLength, reply);
    return reply;
}

bool answers(const Reply &reply, Family family, const std::uint8_t destination[16],
             const std::uint8_t token[icmp::tokenSize])
{
    if (!reply.valid)
        return false;
    if (std::memcmp(reply.destination, destination, family == Family::V4 ? 4 : 16) != 0)
        return false;
    // A router may quote only the first eight bytes of the request; where the token was
    // quoted it must match. An echo reply always carries it whole.
    if (reply.type == AnswerType::EchoReply && reply.tokenLength < icmp::tokenSize)
        return false;
    // Only the shorter of the two lengths is compared. A quote of just the eight-byte header gives
    // tokenLength 0, and memcmp() of 0 bytes returns 0, so such an error is matched here on the
    // destination alone after readOwnRequest() checked the identifier.
    const std::size_t compared = reply.tokenLength < icmp::tokenSize ? reply.tokenLength : icmp::tokenSize;
    return std::memcmp(reply.token, token, compared) == 0;
}

} // namespace icmpHelper
