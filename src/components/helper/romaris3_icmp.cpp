// romaris3-icmp: the program's only privileged part. It opens the raw ICMP sockets with its
// file capability cap_net_raw, drops every capability at once, and then sends echo
// requests for its parent over the socket pair it inherited on descriptor 3, forwarding
// only the answers to its own requests. It reads and writes no file and loads nothing.
#include "components/helper/icmp_helper_protocol.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <unordered_map>

#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/icmp.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

using namespace icmpHelper;

std::int64_t nowNs(clockid_t clock)
{
    timespec ts;
    clock_gettime(clock, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Every capability goes, from every set; the process can never gain one again.
bool dropCapabilities()
{
    for (int cap = 0; cap < 64; ++cap) {
        if (::prctl(PR_CAPBSET_READ, cap, 0, 0, 0) < 0)
            break;
        ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0); // needs CAP_SETPCAP: done where root runs it
    }
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capset, &header, data) != 0)
        return false;
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        return false;
    __user_cap_data_struct check[2] = {};
    if (::syscall(SYS_capget, &header, check) != 0)
        return false;
    for (const auto &word : check) {
        if (word.effective || word.permitted || word.inheritable)
            return false;
    }
    return true;
}

int openRaw(int family)
{
    const int fd = ::socket(family, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            family == AF_INET ? int(IPPROTO_ICMP) : int(IPPROTO_ICMPV6));
    if (fd < 0)
        return -errno;
    const int on = 1;
    bool ok = ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == 0;
    if (family == AF_INET) {
        // Only echo replies, destination unreachable and time exceeded reach the socket.
        icmp_filter filter{};
        filter.data = ~((1u << ICMP_ECHOREPLY) | (1u << ICMP_DEST_UNREACH) | (1u << ICMP_TIME_EXCEEDED));
        ok = ok && ::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) == 0;
    } else {
        icmp6_filter filter;
        ICMP6_FILTER_SETBLOCKALL(&filter);
        ICMP6_FILTER_SETPASS(ICMP6_ECHO_REPLY, &filter);
        ICMP6_FILTER_SETPASS(ICMP6_DST_UNREACH, &filter);
        ICMP6_FILTER_SETPASS(ICMP6_TIME_EXCEEDED, &filter);
        ok = ok && ::setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter) == 0;
        ok = ok && ::setsockopt(fd, SOL_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof on) == 0;
    }
    if (!ok) {
        const int error = errno;
        ::close(fd);
        return -error;
    }
    return fd;
}

struct Outstanding {
    std::uint32_t tag = 0;
    std::uint8_t destination[16] = {};
    std::uint8_t token[icmp::tokenSize] = {};
    std::int64_t expires = 0; // CLOCK_MONOTONIC
};

class Helper {
public:
    int run();

private:
    void say(const Message &message);
    void flush();
    void refuse(std::uint32_t tag, Refusal refusal);
    void onRequest(const std::uint8_t *data, std::size_t length);
    bool takeToken();
    void onPacket(Family family);
    void expire();
    static std::uint32_t key(Family family, std::uint16_t sequence)
    {
        return (std::uint32_t(family) << 16) | sequence;
    }

    int m_channel = channelFd;
    int m_v4 = -1, m_v6 = -1;
    std::uint16_t m_identifier = 0;
    double m_tokens = rateBurst;
    std::int64_t m_refilled = 0;
    std::int64_t m_lastExpiry = 0;
    bool m_channelGone = false;
    // Messages the parent's queue could not take yet, in order; while many wait, no new
    // request is read, so that the parent's pace holds the helper back and nothing is lost.
    std::deque<std::vector<std::uint8_t>> m_unsent;
    static constexpr std::size_t pauseReading = 1024;
    static constexpr std::size_t maxUnsent = 65536;
    std::unordered_map<std::uint32_t, Outstanding> m_outstanding;
};

void Helper::say(const Message &message)
{
    // The parent reads as fast as its window lets it; what its queue cannot take now waits
    // here. Past the bound (a parent that stopped reading) the message is dropped and the
    // parent's timeout ends that test.
    if (m_unsent.size() < maxUnsent)
        m_unsent.push_back(encodeMessage(message));
    flush();
}

void Helper::flush()
{
    while (!m_unsent.empty() && !m_channelGone) {
        const std::vector<std::uint8_t> &bytes = m_unsent.front();
        const ssize_t sent = ::send(m_channel, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) {
            m_unsent.pop_front();
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOBUFS)
            m_channelGone = true;
        return;
    }
}

void Helper::refuse(std::uint32_t tag, Refusal refusal)
{
    Message message;
    message.kind = Kind::Refused;
    message.tag = tag;
    message.refusal = refusal;
    say(message);
}

bool Helper::takeToken()
{
    const std::int64_t now = nowNs(CLOCK_MONOTONIC);
    m_tokens += double(now - m_refilled) * rateBurst / (rateWindowMs * 1e6);
    if (m_tokens > rateBurst)
        m_tokens = rateBurst;
    m_refilled = now;
    if (m_tokens < 1)
        return false;
    m_tokens -= 1;
    return true;
}

void Helper::onRequest(const std::uint8_t *data, std::size_t length)
{
    const ParsedRequest parsed = parseRequest(data, length);
    const Request &request = parsed.request;
    if (parsed.refusal != Refusal::None)
        return refuse(request.tag, parsed.refusal);
    const int fd = request.family == Family::V4 ? m_v4 : m_v6;
    if (fd < 0)
        return refuse(request.tag, Refusal::NoSocket);
    // Only requests that overlap others count against the rate: a test that starts after
    // the previous one was answered goes at the pace of the round trip, as one ping does.
    if (!m_outstanding.empty() && !takeToken())
        return refuse(request.tag, Refusal::Rate);
    const std::uint32_t k = key(request.family, request.sequence);
    if (m_outstanding.size() >= maxOutstanding && !m_outstanding.count(k))
        return refuse(request.tag, Refusal::Busy);

    Outstanding entry;
    entry.tag = request.tag;
    std::memcpy(entry.destination, request.address, 16);
    if (::getrandom(entry.token, sizeof entry.token, 0) != sizeof entry.token)
        return refuse(request.tag, Refusal::Busy);
    entry.expires = nowNs(CLOCK_MONOTONIC) + std::int64_t(outstandingLifetimeMs) * 1000000;

    icmp::Expectation expect;
    expect.family = request.family == Family::V4 ? icmp::Family::V4 : icmp::Family::V6;
    expect.raw = true;
    expect.identifier = m_identifier;
    expect.sequence = request.sequence;
    std::memcpy(expect.token, entry.token, icmp::tokenSize);
    const std::vector<std::uint8_t> packet = icmp::buildEchoRequest(expect, request.payloadSize);

    sockaddr_storage storage{};
    socklen_t storageLength = 0;
    if (request.family == Family::V4) {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        std::memcpy(&in.sin_addr, request.address, 4);
        std::memcpy(&storage, &in, sizeof in);
        storageLength = sizeof in;
        const int ttl = request.ttl ? int(request.ttl) : -1; // -1: the system's default
        ::setsockopt(fd, SOL_IP, IP_TTL, &ttl, sizeof ttl);
    } else {
        sockaddr_in6 in6{};
        in6.sin6_family = AF_INET6;
        std::memcpy(&in6.sin6_addr, request.address, 16);
        in6.sin6_scope_id = request.scope;
        std::memcpy(&storage, &in6, sizeof in6);
        storageLength = sizeof in6;
        const int hops = request.ttl ? int(request.ttl) : -1;
        ::setsockopt(fd, SOL_IPV6, IPV6_UNICAST_HOPS, &hops, sizeof hops);
    }

    // A request that repeats an outstanding sequence replaces it: the older one is over.
    m_outstanding[k] = entry;
    Message sent;
    sent.kind = Kind::Sent;
    sent.tag = request.tag;
    sent.family = request.family;
    sent.sequence = request.sequence;
    sent.sentNs = nowNs(CLOCK_REALTIME);
    const ssize_t result = ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr *>(&storage),
                                    storageLength);
    if (result != ssize_t(packet.size())) {
        sent.error = result < 0 ? errno : EMSGSIZE;
        m_outstanding.erase(k);
    }
    say(sent);
}

void Helper::onPacket(Family family)
{
    const int fd = family == Family::V4 ? m_v4 : m_v6;
    // Bounded per wake-up, so that a flood on the raw socket cannot starve the channel.
    for (int i = 0; i < 64; ++i) {
        alignas(8) std::uint8_t data[2048];
        alignas(cmsghdr) std::uint8_t control[256];
        sockaddr_storage name{};
        iovec io{data, sizeof data};
        msghdr message{};
        message.msg_name = &name;
        message.msg_namelen = sizeof name;
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t length = ::recvmsg(fd, &message, MSG_DONTWAIT);
        if (length < 0)
            return;
        icmp::Received received;
        received.data = data;
        received.length = std::size_t(length);
        received.flags = message.msg_flags;
        received.control = control;
        received.controlLength = message.msg_controllen;
        received.name = reinterpret_cast<const std::uint8_t *>(&name);
        received.nameLength = message.msg_namelen;
        const Reply reply = parseReply(family, m_identifier, received);
        if (!reply.valid)
            continue;
        const auto it = m_outstanding.find(key(family, reply.sequence));
        if (it == m_outstanding.end() || !answers(reply, family, it->second.destination, it->second.token))
            continue;
        Message answer;
        answer.kind = Kind::Answer;
        answer.tag = it->second.tag;
        answer.family = family;
        answer.answer = reply.type;
        answer.icmpType = reply.icmpType;
        answer.icmpCode = reply.icmpCode;
        answer.ttl = std::int16_t(reply.ttl);
        answer.sequence = reply.sequence;
        answer.receivedNs = reply.hasTime ? reply.timeNs : nowNs(CLOCK_REALTIME);
        std::memcpy(answer.address, reply.source, 16);
        m_outstanding.erase(it);
        say(answer);
    }
}

void Helper::expire()
{
    const std::int64_t now = nowNs(CLOCK_MONOTONIC);
    if (now - m_lastExpiry < 1000000000)
        return;
    m_lastExpiry = now;
    for (auto it = m_outstanding.begin(); it != m_outstanding.end();)
        it = it->second.expires <= now ? m_outstanding.erase(it) : std::next(it);
}

int Helper::run()
{
    const int v4 = openRaw(AF_INET);
    const int v6 = openRaw(AF_INET6);
    m_v4 = v4 >= 0 ? v4 : -1;
    m_v6 = v6 >= 0 ? v6 : -1;
    if (!dropCapabilities())
        return 3;
    if (::getrandom(&m_identifier, sizeof m_identifier, 0) != sizeof m_identifier)
        return 3;
    m_refilled = nowNs(CLOCK_MONOTONIC);

    Message ready;
    ready.kind = Kind::Ready;
    ready.error = v4 >= 0 ? 0 : -v4;
    ready.error6 = v6 >= 0 ? 0 : -v6;
    say(ready);
    if (m_v4 < 0 && m_v6 < 0)
        return 1;

    while (!m_channelGone) {
        const short channelEvents = short((m_unsent.size() < pauseReading ? POLLIN : 0) | (m_unsent.empty() ? 0 : POLLOUT));
        pollfd fds[3] = {{m_channel, channelEvents, 0}, {m_v4, POLLIN, 0}, {m_v6, POLLIN, 0}};
        const int ready = ::poll(fds, 3, 1000);
        if (ready < 0 && errno != EINTR)
            return 2;
        if (fds[1].revents & POLLIN)
            onPacket(Family::V4);
        if (fds[2].revents & POLLIN)
            onPacket(Family::V6);
        if (fds[0].revents & (POLLHUP | POLLERR))
            return 0; // the parent went away
        if (fds[0].revents & POLLOUT)
            flush();
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            for (int i = 0; i < 64 && !m_channelGone && m_unsent.size() < pauseReading; ++i) {
                std::uint8_t request[maxRequestSize + 1];
                const ssize_t length = ::recv(m_channel, request, sizeof request, MSG_DONTWAIT | MSG_TRUNC);
                if (length == 0)
                    return 0; // the parent went away
                if (length < 0) {
                    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                        break;
                    return 0;
                }
                // MSG_TRUNC reports the record's whole length: a longer one is malformed.
                onRequest(request, std::size_t(length) > maxRequestSize ? sizeof request : std::size_t(length));
            }
        }
        expire();
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Dies with its parent; a parent that is gone already (or no parent's pid given) ends it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (argc < 2 || std::strtol(argv[1], nullptr, 10) != long(::getppid()))
        return 2;
    ::clearenv();
    std::signal(SIGPIPE, SIG_IGN);
    // Nothing but the channel is inherited.
    ::syscall(SYS_close_range, 4u, ~0u, 0u);
    int type = 0;
    socklen_t typeLength = sizeof type;
    if (::getsockopt(channelFd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_SEQPACKET)
        return 2;
    Helper helper;
    return helper.run();
}
