// What the program and its ICMP helper (romaris3-icmp) say to each other over their socket
// pair, and how the helper judges what its raw sockets receive. Plain C++, no Qt: the
// helper holds the raw sockets and must stay small.
//
// The program sends requests; the helper answers each with Sent (the echo request went
// out, or the system's error) or Refused, and later with at most one Answer: the echo
// reply, or the time exceeded or destination unreachable that quotes the request. Every
// message is one SOCK_SEQPACKET record of fixed layout, numbers little-endian.
#pragma once

#include "components/ping/icmp_packet.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace icmpHelper {

// The descriptor on which the helper finds its end of the socket pair.
constexpr int channelFd = 3;
constexpr std::uint8_t protocolVersion = 1;

// Request: version, kind, TTL or hop limit (0 = the system's default), address length,
// tag (4), sequence (2), payload size (2), then the numeric address as text
// ("192.0.2.1", "2001:db8::1", "fe80::1%2" with a numeric scope).
constexpr std::size_t requestHeaderSize = 12;
constexpr std::size_t maxAddressText = 64;
constexpr std::size_t maxRequestSize = requestHeaderSize + maxAddressText;
constexpr std::uint8_t requestEcho = 1;
// The payload starts with the helper's random token: no shorter; and it fits one
// Ethernet frame with either IP header.
constexpr std::size_t minPayload = icmp::tokenSize;
constexpr std::size_t maxPayload = 1452;
// The rate the helper accepts for requests sent while others still wait for their answer: a
// burst of this many probes, refilled within the window (a route trace's probes at the
// repeated test's shortest interval). A request while none waits is never refused for rate.
constexpr int rateBurst = 64;
constexpr int rateWindowMs = 10;
// Requests waiting for their answer; a request is forgotten after this long.
constexpr std::size_t maxOutstanding = 8192;
constexpr int outstandingLifetimeMs = 65000;

enum class Family : std::uint8_t { V4 = 4, V6 = 6 };

enum class Refusal : std::uint8_t {
    None = 0,
    Malformed,    // not a request of this protocol
    NotNumeric,   // a name or anything else that is no numeric address
    Broadcast,
    Multicast,
    Unspecified,  // 0.0.0.0/8 or ::
    Unsupported,  // an IPv4-mapped IPv6 address (send it as IPv4)
    PayloadSize,
    Rate,
    Busy,         // too many requests wait for their answer
    NoSocket,     // the helper could not open a socket of the address's family
};
const char *refusalName(Refusal refusal);

struct Request {
    std::uint32_t tag = 0;
    std::uint16_t sequence = 0;
    std::uint8_t ttl = 0;
    std::uint16_t payloadSize = 0;
    Family family = Family::V4;
    std::uint8_t address[16] = {};
    std::uint32_t scope = 0;
};

struct ParsedRequest {
    Refusal refusal = Refusal::Malformed;
    Request request; // tag is set whenever the header could be read
};

// Checks one received record: the layout, the address (numeric unicast only) and the
// payload size. Rate and table limits are the helper's own.
ParsedRequest parseRequest(const std::uint8_t *data, std::size_t length);
std::vector<std::uint8_t> encodeRequest(std::uint32_t tag, std::uint16_t sequence, std::uint8_t ttl,
                                        std::uint16_t payloadSize, const std::string &address);

// Helper to program.
enum class Kind : std::uint8_t {
    Ready = 1,   // first message: error and error6 are the errno of opening each raw socket (0 = open)
    Sent = 2,    // error is 0 or the errno of sendto; sentNs the real-time clock before it
    Refused = 3,
    Answer = 4,
};

enum class AnswerType : std::uint8_t { EchoReply = 1, TimeExceeded = 2, Unreachable = 3 };

struct Message {
    Kind kind = Kind::Ready;
    Refusal refusal = Refusal::None;
    Family family = Family::V4;
    AnswerType answer = AnswerType::EchoReply;
    std::uint32_t tag = 0;
    std::int32_t error = 0;
    std::int32_t error6 = 0;
    std::uint8_t icmpType = 0;
    std::uint8_t icmpCode = 0;
    std::int16_t ttl = -1;        // TTL or hop limit of the answer, -1 unknown
    std::uint16_t sequence = 0;
    std::int64_t sentNs = 0;      // CLOCK_REALTIME
    std::int64_t receivedNs = 0;  // the kernel's receive time stamp (CLOCK_REALTIME)
    std::uint8_t address[16] = {}; // who answered: the destination, or the router that sent the error
};

constexpr std::size_t messageSize = 64;
std::vector<std::uint8_t> encodeMessage(const Message &message);
bool parseMessage(const std::uint8_t *data, std::size_t length, Message &message);

// One packet read from a raw ICMP socket, judged without knowing the outstanding requests.
struct Reply {
    bool valid = false;
    AnswerType type = AnswerType::EchoReply;
    std::uint8_t icmpType = 0, icmpCode = 0;
    std::uint16_t sequence = 0;
    std::uint8_t source[16] = {};      // the packet's sender
    std::uint8_t destination[16] = {}; // the request's destination: the sender for a reply,
                                       // the quoted destination for an error
    const std::uint8_t *token = nullptr; // the payload's start as received or quoted
    std::size_t tokenLength = 0;         // may be shorter than a token when a router quoted little
    int ttl = -1;
    bool hasTime = false;
    std::int64_t timeNs = 0;
};

// For IPv4 the data starts with the IP header (and the ICMP checksum is checked here); for
// IPv6 it is the ICMPv6 message (the kernel checked its checksum) and the hop limit comes
// as a control message. Only echo replies and errors quoting an echo request with our
// identifier are valid.
Reply parseReply(Family family, std::uint16_t identifier, const icmp::Received &received);

// Whether a valid reply answers the request sent to destination with token.
bool answers(const Reply &reply, Family family, const std::uint8_t destination[16],
             const std::uint8_t token[icmp::tokenSize]);

} // namespace icmpHelper
