// The route trace: rounds of ICMP echo probes with growing TTL, statistics per hop.
#include "components/route_trace/route_trace.h"

#include "components/helper/icmp_helper_protocol.h"
#include "components/ping/clock_and_errno.h"
#include "components/ping/icmp_helper_client.h"
#include "components/route_trace/route_target.h"

#include <QRandomGenerator>
#include <QSet>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace route_trace {
namespace {

using systemCall::clockNs;
using systemCall::errnoText;

// The code is the ICMP destination-unreachable code, read against the IPv4 or ICMPv6 code set
// depending on `family`. Any code not listed falls through to a generic sentence that carries the
// number.
QString unreachableText(icmp::Family family, int code)
{
    if (family == icmp::Family::V4) {
        switch (code) {
        case 0: return QStringLiteral("ネットワークに到達できません");
        case 1: return QStringLiteral("ホストに到達できません");
        case 2: return QStringLiteral("プロトコルに到達できません");
        case 3: return QStringLiteral("ポートに到達できません");
        case 4: return QStringLiteral("分割が必要ですが、分割しない指定があります");
        case 9:
        case 10:
        case 13: return QStringLiteral("管理上の理由で通信が禁止されています");
        default: break;
        }
    } else {
        switch (code) {
        case 0: return QStringLiteral("宛先への経路がありません");
        case 1: return QStringLiteral("管理上の理由で通信が禁止されています");
        case 3: return QStringLiteral("アドレスに到達できません");
        case 4: return QStringLiteral("ポートに到達できません");
        case 5:
        case 6: return QStringLiteral("送信元アドレスのポリシーで拒否されました");
        default: break;
        }
    }
    return QStringLiteral("宛先に到達できません（コード %1）").arg(code);
}

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

// The storage is zero-filled, so every field not set here, such as the port, stays zero. The
// length tells `sendto` which structure is used.
SocketAddress toSockaddr(const QHostAddress &address)
{
    SocketAddress out;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto *in = reinterpret_cast<sockaddr_in *>(&out.storage);
        in->sin_family = AF_INET;
        in->sin_addr.s_addr = htonl(address.toIPv4Address());
        out.length = sizeof(sockaddr_in);
    } else {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&out.storage);
        in6->sin6_family = AF_INET6;
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, 16);
        out.length = sizeof(sockaddr_in6);
    }
    return out;
}

// `bytes` is in network order: 4 bytes for IPv4, converted to host order, or 16 bytes for IPv6.
QHostAddress fromBytes(icmp::Family family, const std::uint8_t *bytes)
{
    if (family == icmp::Family::V4) {
        quint32 v4 = 0;
        std::memcpy(&v4, bytes, 4);
        return QHostAddress(ntohl(v4));
    }
    return QHostAddress(bytes);
}

// The round trip: the kernel's clocks where they agree with ours, else the monotonic clock.
std::int64_t roundTrip(std::int64_t monotonicNs, std::int64_t sentRealtime, bool hasTime, std::int64_t receivedRealtime)
{
    // The kernel's time is used only when it exists, the send time was recorded, and the result is
    // not negative and not more than 1 ms above the monotonic time. When used, the smaller of the
    // two is taken. For example, monotonic 5,000,000 ns and kernel 4,800,000 ns give 4,800,000. A
    // kernel time of 7,000,000 ns falls back to 5,000,000.
    const std::int64_t kernel = receivedRealtime - sentRealtime;
    if (hasTime && sentRealtime > 0 && kernel >= 0 && kernel <= monotonicNs + 1000000)
        return std::min(kernel, monotonicNs);
    return monotonicNs;
}

} // namespace

RouteTrace::RouteTrace(QObject *parent) : QObject(parent)
{
    // The round timer repeats at the interval, while the timeout timer fires once for the earliest
    // deadline and is re-armed by `armTimeout`.
    m_roundTimer.setTimerType(Qt::PreciseTimer);
    m_timeoutTimer.setTimerType(Qt::PreciseTimer);
    m_timeoutTimer.setSingleShot(true);
    connect(&m_roundTimer, &QTimer::timeout, this, &RouteTrace::sendRound);
    connect(&m_timeoutTimer, &QTimer::timeout, this, &RouteTrace::expire);
}

RouteTrace::~RouteTrace()
{
    // `end` normally closes the socket. This only covers a trace destroyed while still running.
    if (m_fd >= 0)
        ::close(m_fd);
}

int RouteTrace::minimumIntervalMs(SocketKind kind)
{
    return kind == SocketKind::Helper ? rawMinimumIntervalMs : datagramMinimumIntervalMs;
}

// The helper is checked through its IPv4 socket (`socketError(false)`). Where the helper cannot be
// used, the datagram socket's slower pace is the shortest possible.
int RouteTrace::shortestIntervalMs()
{
    QString problem;
    bool denied = false;
    const IcmpHelperClient *helper = IcmpHelperClient::shared(&problem, &denied);
    return helper && helper->socketError(false) == 0 ? rawMinimumIntervalMs : datagramMinimumIntervalMs;
}

RouteTrace::SocketKind RouteTrace::availableSocketKind()
{
    // This tries an unprivileged IPv4 ICMP datagram socket and closes it at once. If the system
    // refuses, the helper is tried instead.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) {
        ::close(fd);
        return SocketKind::Datagram;
    }
    QString problem;
    bool denied = false;
    const IcmpHelperClient *helper = IcmpHelperClient::shared(&problem, &denied);
    return helper && helper->socketError(false) == 0 ? SocketKind::Helper : SocketKind::None;
}

bool RouteTrace::start(const Settings &settings)
{
    if (m_state == State::Running)
        return false;
    m_settings = settings;
    m_settings.maxHops = std::clamp(settings.maxHops, minimumHops, maximumHops);
    m_settings.rounds = std::clamp(settings.rounds, minimumRounds, maximumRounds);
    // The interval is clamped against the raw minimum here. `begin` raises it again to the pace of
    // the socket actually opened.
    m_settings.intervalMs = std::clamp(settings.intervalMs, rawMinimumIntervalMs, maximumIntervalMs);
    m_settings.timeoutMs = std::clamp(settings.timeoutMs, minimumTimeoutMs, maximumTimeoutMs);
    m_state = State::Running;
    m_kind = SocketKind::None;
    m_failure.clear();
    m_address = QHostAddress();
    m_probes.clear();
    m_deadlines.clear();
    m_rounds.clear();
    m_firstRound = 1;
    m_lastRoundNs = -1;
    // Rows are allocated up front for every possible hop, numbered 1 to maxHops. `m_end` starts at
    // maxHops and only shrinks once the target or an unreachable hop answers.
    m_hops.assign(std::size_t(m_settings.maxHops), Hop{});
    for (int i = 0; i < m_settings.maxHops; ++i)
        m_hops[std::size_t(i)].number = i + 1;
    m_end = m_settings.maxHops;
    m_targetHop = -1;
    m_roundsSent = 0;
    m_ignored = 0;
    m_startedAt = QDateTime::currentDateTime();
    m_endedAt = QDateTime();
    m_restored = false;
    // A slot connected to `started` may stop or restart the trace. The generation check catches
    // that, and the same check guards the resolver's callback, which can come back after a later
    // start.
    const quint64 generation = ++m_generation;
    Q_EMIT started();
    if (generation != m_generation || m_state != State::Running)
        return true;
    resolveTarget(settings.target, this, [this, generation](const QHostAddress &address, const QString &problem) {
        if (generation == m_generation && m_state == State::Running)
            begin(address, problem);
    });
    return true;
}

bool RouteTrace::restore(const Settings &settings, const QString &address, const QDateTime &startedAt,
                         const QDateTime &endedAt, bool stopped, int rounds, std::vector<Hop> hops)
{
    if (m_state == State::Running)
        return false;
    ++m_generation;
    m_settings = settings;
    // `maxHops` is raised to the number of saved rows before clamping. Rows above `maximumHops`
    // are then cut off after sorting.
    m_settings.maxHops = std::clamp(std::max(settings.maxHops, int(hops.size())), minimumHops, maximumHops);
    m_settings.rounds = std::clamp(settings.rounds, minimumRounds, maximumRounds);
    m_settings.intervalMs = std::clamp(settings.intervalMs, rawMinimumIntervalMs, maximumIntervalMs);
    m_settings.timeoutMs = std::clamp(settings.timeoutMs, minimumTimeoutMs, maximumTimeoutMs);
    m_kind = SocketKind::None;
    m_failure.clear();
    m_address = QHostAddress(address);
    m_probes.clear();
    m_deadlines.clear();
    std::sort(hops.begin(), hops.end(), [](const Hop &a, const Hop &b) { return a.number < b.number; });
    if (int(hops.size()) > m_settings.maxHops)
        hops.resize(std::size_t(m_settings.maxHops));
    m_targetHop = -1;
    // The rows are numbered from 1 without a gap, as a trace shows them.
    for (int i = 0; i < int(hops.size()); ++i) {
        Hop &hop = hops[std::size_t(i)];
        hop.number = i + 1;
        hop.pending = 0;
        while (hop.names.size() < hop.addresses.size())
            hop.names.append(QString());
        if (hop.isTarget && m_targetHop < 0)
            m_targetHop = hop.number;
    }
    m_end = int(hops.size());
    m_hops = std::move(hops);
    m_roundsSent = std::max(rounds, 0);
    m_ignored = 0;
    m_startedAt = startedAt;
    m_endedAt = endedAt;
    m_restored = true;
    // `m_restored` lets `hops()` return these rows even though no socket was opened.
    m_state = stopped ? State::Stopped : State::Finished;
    return true;
}

void RouteTrace::begin(const QHostAddress &address, const QString &problem)
{
    // A null address means resolving failed, and `problem` holds the reason.
    if (address.isNull())
        return end(State::CannotRun, problem);
    m_address = address;
    const bool v4 = address.protocol() == QAbstractSocket::IPv4Protocol;
    m_socket = ProbeSocket{};
    m_socket.family = v4 ? icmp::Family::V4 : icmp::Family::V6;
    if (v4) {
        const quint32 bytes = htonl(address.toIPv4Address());
        std::memcpy(m_socket.target, &bytes, 4);
    } else {
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(m_socket.target, bytes.c, 16);
    }
    // The random token and starting sequence go into each echo request. Replies are then matched
    // by `parseAnswer` against `m_socket`.
    for (std::uint8_t &b : m_socket.token)
        b = std::uint8_t(QRandomGenerator::global()->generate());
    m_nextSequence = quint16(QRandomGenerator::global()->generate());

    // The unprivileged datagram socket first; the ICMP helper where the system denies it,
    // and first where the rounds are to follow each other faster than the datagram socket's
    // pace allows.
    int error = 0;
    QString helperProblem;
    // The helper is only tried first when several rounds are to run faster than the datagram
    // socket allows. A single round or a slow interval goes to the datagram socket.
    const bool helperFirst = m_settings.rounds > 1 && m_settings.intervalMs < datagramMinimumIntervalMs;
    if (helperFirst && openHelper(&helperProblem)) {
        m_kind = SocketKind::Helper;
    } else if (openDatagram(error)) {
        m_kind = SocketKind::Datagram;
    } else if (error == EACCES || error == EPERM || error == EPROTONOSUPPORT || error == EAFNOSUPPORT) {
        if (!openHelper(&helperProblem))
            return end(State::CannotRun, helperProblem);
        m_kind = SocketKind::Helper;
    } else {
        return end(State::CannotRun, QStringLiteral("ICMP ソケットを開けません（%1）。").arg(errnoText(error)));
    }
    // Where neither lets the rounds follow as fast as asked, they follow at the socket's pace.
    m_settings.intervalMs = std::max(m_settings.intervalMs, minimumIntervalMs(m_kind));
    // The first round goes out at once. The timer only paces the rounds after it, so a single
    // round never starts the timer.
    sendRound();
    if (m_state == State::Running && m_settings.rounds > 1)
        m_roundTimer.start(m_settings.intervalMs);
}

bool RouteTrace::openHelper(QString *problem)
{
    const bool v6 = m_socket.family == icmp::Family::V6;
    bool denied = false;
    IcmpHelperClient *helper = IcmpHelperClient::shared(problem, &denied);
    // Any socket error other than a permission one is reported by its errno. Otherwise the
    // permission reason replaces the text from `shared` when a helper exists, access was denied,
    // or `shared` gave no reason.
    if (!helper || helper->socketError(v6) != 0) {
        if (helper && helper->socketError(v6) != EPERM && helper->socketError(v6) != EACCES)
            *problem = QStringLiteral("ICMP ソケットを開けません（%1）。").arg(errnoText(helper->socketError(v6)));
        else if (helper || denied || problem->isEmpty())
            *problem = IcmpHelperClient::noPermissionReason();
        return false;
    }
    m_helper = helper;
    // The connections are kept so that `end` can cut them. `m_helper` is the shared instance and
    // outlives this trace.
    m_helperConnections << connect(helper, &IcmpHelperClient::message, this, &RouteTrace::onHelperMessage);
    m_helperConnections << connect(helper, &IcmpHelperClient::lost, this, [this](const QString &reason) {
        end(State::CannotRun, reason + QStringLiteral("。"));
    });
    return true;
}

bool RouteTrace::openDatagram(int &error)
{
    const bool v4 = m_socket.family == icmp::Family::V4;
    const int family = v4 ? AF_INET : AF_INET6;
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, v4 ? int(IPPROTO_ICMP) : int(IPPROTO_ICMPV6));
    if (fd < 0) {
        error = errno;
        return false;
    }
    const int on = 1;
    // Kernel receive timestamps feed `roundTrip`. The received TTL or hop limit gives `replyTtl`.
    // The error queue delivers the time-exceeded and unreachable messages of probes. If any option
    // fails, the socket is closed.
    bool ok = ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == 0;
    if (v4) {
        ok = ok && ::setsockopt(fd, SOL_IP, IP_RECVTTL, &on, sizeof on) == 0;
        ok = ok && ::setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on) == 0;
    } else {
        ok = ok && ::setsockopt(fd, SOL_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof on) == 0;
        ok = ok && ::setsockopt(fd, SOL_IPV6, IPV6_RECVERR, &on, sizeof on) == 0;
    }
    // Bound now, the socket has its identifier (the kernel's choice) before the first probe.
    sockaddr_storage any{};
    any.ss_family = sa_family_t(family);
    const socklen_t length = v4 ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    ok = ok && ::bind(fd, reinterpret_cast<const sockaddr *>(&any), length) == 0;
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    ok = ok && ::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &boundLength) == 0;
    if (!ok) {
        error = errno;
        ::close(fd);
        return false;
    }
    // The kernel picked the bound port, and that port is the echo identifier the replies carry.
    // `sin_port` and `sin6_port` sit at the same offset, so reading it this way also works for
    // IPv6.
    m_socket.identifier = ntohs(reinterpret_cast<const sockaddr_in *>(&bound)->sin_port);
    m_fd = fd;
    // The notifier is parented to the trace and removed again by `end`.
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &RouteTrace::onReadable);
    return true;
}

void RouteTrace::sendRound()
{
    if (m_state != State::Running)
        return;
    // The round is counted before its probes go out, so each probe's `round` is this count. The
    // timer stops once the last round is counted.
    ++m_roundsSent;
    if (m_roundsSent >= m_settings.rounds)
        m_roundTimer.stop();
    // With no rounds pending, `m_firstRound` restarts at this round, which keeps the index that
    // `settle` computes at zero for the front.
    if (m_rounds.empty())
        m_firstRound = m_roundsSent;
    m_rounds.push_back({clockNs(CLOCK_MONOTONIC), 0});
    // When this round would push the number of waiting probes past `maximumOutstanding`, no probe
    // goes out. The round is still counted and recorded with nothing waiting.
    if (int(m_probes.size()) + m_end <= maximumOutstanding) {
        // Probes go out for hops 1 to `m_end`. The loop stops early if a send ends the trace.
        for (int hop = 1; hop <= m_end && m_state == State::Running; ++hop) {
            if (!sendProbe(hop))
                break;
        }
    }
    armTimeout();
    maybeFinish();
}

bool RouteTrace::sendProbe(int hop)
{
    Probe probe;
    probe.hop = hop;
    probe.round = m_roundsSent;
    quint32 key = 0;
    if (m_kind == SocketKind::Datagram) {
        // The sequence is 16 bits wide and wraps. If a probe with the same sequence still waits,
        // sending another would make its reply ambiguous.
        const quint16 sequence = m_nextSequence++;
        if (m_probes.count(sequence))
            return true; // its earlier probe still waits: this one is left out
        const bool v4 = m_socket.family == icmp::Family::V4;
        const int ttl = hop;
        // The TTL (or IPv6 hop limit) is set to the hop number before each send, so probe n
        // expires at hop n.
        if (::setsockopt(m_fd, v4 ? SOL_IP : SOL_IPV6, v4 ? IP_TTL : IPV6_UNICAST_HOPS, &ttl, sizeof ttl) != 0) {
            end(State::CannotRun, QStringLiteral("TTL を設定できません（%1）。").arg(errnoText(errno)));
            return false;
        }
        icmp::Expectation expect;
        expect.family = m_socket.family;
        expect.identifier = m_socket.identifier;
        expect.sequence = sequence;
        std::memcpy(expect.token, m_socket.token, icmp::tokenSize);
        const std::vector<std::uint8_t> packet = icmp::buildEchoRequest(expect);
        const SocketAddress to = toSockaddr(m_address);
        // An ICMP error of an earlier probe leaves its errno pending on the socket, which the
        // next send would report as its own: reading it clears it.
        int pending = 0;
        socklen_t pendingLength = sizeof pending;
        ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &pending, &pendingLength);
        // The realtime clock is read just before sending, so that `roundTrip` can compare it with
        // the kernel's receive timestamp.
        probe.sentRealtime = clockNs(CLOCK_REALTIME);
        probe.sentMonotonic = clockNs(CLOCK_MONOTONIC);
        if (::sendto(m_fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr *>(&to.storage), to.length) < 0) {
            const int error = errno;
            if (error == EAGAIN || error == ENOBUFS)
                return true; // the system's queue is full: this probe is not sent
            end(State::CannotRun, QStringLiteral("%1 へ送信できません（%2）。").arg(m_address.toString(), errnoText(error)));
            return false;
        }
        key = sequence;
    } else {
        if (!m_helper) {
            end(State::CannotRun, QStringLiteral("ICMP ヘルパーが終了しました。"));
            return false;
        }
        probe.sentMonotonic = clockNs(CLOCK_MONOTONIC);
        // The helper's key doubles as the probe key. A zero key means the helper did not take the
        // probe, so it is not recorded.
        key = m_helper->send(m_address, hop);
        if (key == 0)
            return true;
    }
    // The deadline is in monotonic nanoseconds. For example, timeoutMs 1000 adds 1,000,000,000 ns
    // to the send time.
    probe.deadline = probe.sentMonotonic + std::int64_t(m_settings.timeoutMs) * 1000000;
    m_probes[key] = probe;
    m_deadlines.emplace_back(key, probe.deadline);
    ++m_rounds.back().waiting;
    Hop &row = m_hops[std::size_t(hop - 1)];
    // The probe is counted as sent and pending here. Depending on how it ends, `answer` adds a
    // time, `expire` leaves it lost, and `unsent` takes it back.
    row.statistics.sent();
    ++row.pending;
    return true;
}

void RouteTrace::onReadable()
{
    // Errors wait in the error queue; replies in the ordinary one. A burst is read in
    // bounded steps so that the event loop keeps turning.
    for (int i = 0; i < 256 && m_fd >= 0; ++i) {
        // The error queue is read first, then the ordinary queue. The loop ends when both are
        // empty, or when `m_fd` goes negative because an answer ended the trace.
        if (!receiveOne(true) && !receiveOne(false))
            break;
    }
}

bool RouteTrace::receiveOne(bool errorQueue)
{
    std::uint8_t data[1500];
    alignas(cmsghdr) std::uint8_t control[512];
    sockaddr_storage name{};
    iovec vector{data, sizeof data};
    msghdr message{};
    message.msg_name = &name;
    message.msg_namelen = sizeof name;
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t length = ::recvmsg(m_fd, &message, MSG_DONTWAIT | (errorQueue ? MSG_ERRQUEUE : 0));
    if (length < 0) {
        // A pending ICMP error is reported (and cleared) by an ordinary read: read on.
        return errno != EAGAIN && errno != EWOULDBLOCK && !errorQueue;
    }
    // The monotonic time is taken at once after the read, so parsing does not add to the round
    // trip.
    const std::int64_t now = clockNs(CLOCK_MONOTONIC);
    icmp::Received received;
    received.data = data;
    received.length = std::size_t(length);
    received.flags = message.msg_flags;
    received.control = control;
    received.controlLength = message.msg_controllen;
    received.name = reinterpret_cast<const std::uint8_t *>(&name);
    received.nameLength = message.msg_namelen;
    received.errorQueue = errorQueue;
    // Anything that is not an answer to this socket's probes, along with answers whose sequence no
    // longer waits, is only counted in `m_ignored`.
    const Answer parsed = parseAnswer(m_socket, received);
    if (parsed.kind == AnswerKind::None) {
        ++m_ignored;
        return true;
    }
    const auto it = m_probes.find(parsed.sequence);
    if (it == m_probes.end()) {
        ++m_ignored;
        return true;
    }
    const Probe &probe = it->second;
    const std::int64_t rtt = roundTrip(now - probe.sentMonotonic, probe.sentRealtime, parsed.hasTime, parsed.timeNs);
    answer(parsed.sequence, parsed.kind, fromBytes(m_socket.family, parsed.from), parsed.ttl, parsed.icmpCode, rtt);
    return true;
}

void RouteTrace::onHelperMessage(const icmpHelper::Message &message)
{
    const auto it = m_probes.find(message.tag);
    if (it == m_probes.end())
        return; // another requester's, or a probe that already ended
    // `probe` refers into `m_probes`, so `notSent` copies `round` before `forget` erases the
    // entry.
    Probe &probe = it->second;
    // A probe that the system refused to send, or the helper refused to take, is not counted.
    const auto notSent = [this, &probe, tag = message.tag] {
        m_hops[std::size_t(probe.hop - 1)].statistics.unsent();
        --m_hops[std::size_t(probe.hop - 1)].pending;
        const int round = probe.round;
        forget(tag);
        settle(round);
        maybeFinish();
    };
    switch (message.kind) {
    case icmpHelper::Kind::Sent:
        if (message.error != 0)
            notSent();
        else
            probe.sentRealtime = message.sentNs;
        return;
    case icmpHelper::Kind::Refused:
        notSent();
        return;
    case icmpHelper::Kind::Answer: {
        // An echo reply marks the target and a time exceeded marks an intermediate hop. Every
        // other answer type is treated as unreachable.
        const AnswerKind kind = message.answer == icmpHelper::AnswerType::EchoReply ? AnswerKind::Reply
            : message.answer == icmpHelper::AnswerType::TimeExceeded                ? AnswerKind::Hop
                                                                                    : AnswerKind::Unreachable;
        const icmp::Family family = message.family == icmpHelper::Family::V4 ? icmp::Family::V4 : icmp::Family::V6;
        const std::int64_t rtt = roundTrip(clockNs(CLOCK_MONOTONIC) - probe.sentMonotonic, probe.sentRealtime, true,
                                           message.receivedNs);
        answer(message.tag, kind, fromBytes(family, message.address), message.ttl, message.icmpCode, rtt);
        return;
    }
    case icmpHelper::Kind::Ready:
        return;
    }
}

void RouteTrace::answer(quint32 key, AnswerKind kind, const QHostAddress &from, int ttl, int icmpCode, std::int64_t rttNs)
{
    const auto it = m_probes.find(key);
    if (it == m_probes.end())
        return;
    const int number = it->second.hop;
    const int round = it->second.round;
    forget(key);
    Hop &hop = m_hops[std::size_t(number - 1)];
    --hop.pending;
    // The round trip is stored in microseconds, never below zero.
    hop.statistics.add(std::max<std::int64_t>(rttNs, 0) / 1000);
    const QString address = from.toString();
    // Addresses are deduplicated and capped at `maximumAddressesPerHop` per hop. `names` is kept
    // parallel, filled from the name cache, and an uncached name is looked up.
    if (!hop.addresses.contains(address) && hop.addresses.size() < maximumAddressesPerHop) {
        hop.addresses << address;
        hop.names << m_names.value(address);
        requestName(address);
    }
    if (kind == AnswerKind::Reply) {
        hop.isTarget = true;
        hop.replyTtl = ttl;
        // When replies come from several hops, the lowest one is the target hop.
        if (m_targetHop < 0 || number < m_targetHop)
            m_targetHop = number;
        setEnd(number);
    } else if (kind == AnswerKind::Unreachable) {
        hop.unreachable = unreachableText(m_socket.family, icmpCode);
        setEnd(number);
    }
    settle(round);
    Q_EMIT updated();
    maybeFinish();
}

void RouteTrace::setEnd(int hop)
{
    // The end only moves down. A later answer from a higher hop cannot lengthen it again.
    if (hop >= m_end)
        return;
    // Probes past the end went to the target or beyond the unreachable hop: dropped, and
    // their rows start afresh should the route grow again.
    for (auto it = m_probes.begin(); it != m_probes.end();) {
        if (it->second.hop > hop) {
            const int round = it->second.round;
            it = m_probes.erase(it);
            settle(round);
        } else {
            ++it;
        }
    }
    // Rows after `hop` are cleared. For example, a reply at hop 5 with `m_end` 30 resets rows 6 to
    // 30 and sets `m_end` to 5.
    for (int i = hop; i < m_settings.maxHops; ++i) {
        Hop fresh;
        fresh.number = i + 1;
        m_hops[std::size_t(i)] = fresh;
    }
    if (m_targetHop > hop)
        m_targetHop = -1;
    m_end = hop;
}

void RouteTrace::forget(quint32 key)
{
    m_probes.erase(key); // its deadline entry is skipped when it comes up
}

void RouteTrace::settle(int round)
{
    // `round` is first turned into a position in `m_rounds`. For example, with `m_firstRound` 3,
    // round 5 is index 2. A round already removed, or never recorded, is ignored.
    const std::int64_t index = std::int64_t(round) - m_firstRound;
    if (index < 0 || index >= std::int64_t(m_rounds.size()))
        return;
    RoundClock &clock = m_rounds[std::size_t(index)];
    // When its last probe ends, the round's duration becomes `m_lastRoundNs`. Finished rounds are
    // removed only from the front, so a later round that finishes early stays until the rounds
    // before it are done.
    if (--clock.waiting == 0)
        m_lastRoundNs = clockNs(CLOCK_MONOTONIC) - clock.sentNs;
    while (!m_rounds.empty() && m_rounds.front().waiting <= 0) {
        m_rounds.pop_front();
        ++m_firstRound;
    }
}

void RouteTrace::expire()
{
    const std::int64_t now = clockNs(CLOCK_MONOTONIC);
    bool changed = false;
    // Deadlines are queued in sending order with one fixed timeout, so the front holds the
    // earliest. An entry whose probe is gone, or whose key now belongs to a newer probe with
    // another deadline, is dropped.
    while (!m_deadlines.empty()) {
        const auto [key, deadline] = m_deadlines.front();
        const auto it = m_probes.find(key);
        if (it != m_probes.end() && it->second.deadline == deadline) {
            if (deadline > now)
                break;
            // Timed out: counted as sent and lost.
            --m_hops[std::size_t(it->second.hop - 1)].pending;
            const int round = it->second.round;
            m_probes.erase(it);
            settle(round);
            changed = true;
        }
        m_deadlines.pop_front();
    }
    armTimeout();
    if (changed)
        Q_EMIT updated();
    maybeFinish();
}

void RouteTrace::armTimeout()
{
    // Stale front entries are dropped first, so the timer is armed for a probe that still waits.
    while (!m_deadlines.empty()) {
        const auto it = m_probes.find(m_deadlines.front().first);
        if (it != m_probes.end() && it->second.deadline == m_deadlines.front().second)
            break;
        m_deadlines.pop_front();
    }
    if (m_deadlines.empty() || m_state != State::Running) {
        m_timeoutTimer.stop();
        return;
    }
    const std::int64_t wait = m_deadlines.front().second - clockNs(CLOCK_MONOTONIC);
    // The wait is rounded up to whole milliseconds and never below zero. For example, 1,500,000 ns
    // waits 2 ms.
    m_timeoutTimer.start(int(std::max<std::int64_t>(0, (wait + 999999) / 1000000)));
}

void RouteTrace::maybeFinish()
{
    // `m_kind` stays None while the name is being resolved, so an empty probe set then does not
    // end the trace.
    if (m_state == State::Running && m_roundsSent >= m_settings.rounds && m_probes.empty() && m_kind != SocketKind::None)
        end(State::Finished);
}

void RouteTrace::stop()
{
    if (m_state != State::Running)
        return;
    end(State::Stopped);
}

void RouteTrace::end(State state, const QString &reason)
{
    if (m_state != State::Running)
        return;
    // The generation bump keeps a resolver callback that is still pending from calling `begin`.
    ++m_generation;
    m_roundTimer.stop();
    m_timeoutTimer.stop();
    // Probes still waiting are not counted.
    for (const auto &entry : m_probes) {
        Hop &hop = m_hops[std::size_t(entry.second.hop - 1)];
        hop.statistics.unsent();
        --hop.pending;
    }
    m_probes.clear();
    m_deadlines.clear();
    m_rounds.clear();
    if (m_notifier) {
        m_notifier->setEnabled(false);
        // `deleteLater` is used because `end` can run inside the notifier's own `activated` slot,
        // through `onReadable` and `answer`.
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // Only this trace's connections are cut. The shared helper itself is not closed.
    for (const QMetaObject::Connection &connection : m_helperConnections)
        disconnect(connection);
    m_helperConnections.clear();
    m_helper = nullptr;
    m_state = state;
    m_failure = state == State::CannotRun ? reason : QString();
    m_endedAt = QDateTime::currentDateTime();
    Q_EMIT finished();
}

void RouteTrace::requestName(const QString &address)
{
    // Each address is asked about at most once, because `m_asked` remembers it whether the lookup
    // succeeded or not.
    if (!m_lookupNames || m_asked.contains(address))
        return;
    m_asked.insert(address);
    m_nameQueue.push_back(address);
    startLookups();
}

void RouteTrace::startLookups()
{
    // At most `maximumLookups` lookups run at a time. Each finished lookup starts the next one
    // from the queue.
    while (m_lookups < maximumLookups && !m_nameQueue.empty()) {
        const QString address = m_nameQueue.front();
        m_nameQueue.pop_front();
        ++m_lookups;
        lookupName(QHostAddress(address), this, [this, address](const QString &name) {
            --m_lookups;
            // The result is cached even when it is empty, so rows added later take it from
            // `m_names`. An empty name does not overwrite a row's entry.
            m_names.insert(address, name);
            bool shown = false;
            for (Hop &hop : m_hops) {
                const qsizetype index = hop.addresses.indexOf(address);
                if (index >= 0 && !name.isEmpty()) {
                    hop.names[index] = name;
                    shown = true;
                }
            }
            startLookups();
            if (shown)
                Q_EMIT updated();
        });
    }
}

std::vector<Hop> RouteTrace::hops() const
{
    // With no socket opened and nothing restored there are no rows to show, even though rows were
    // allocated.
    if (m_kind == SocketKind::None && !m_restored)
        return {}; // nothing was sent: no target, or no socket
    // Only rows up to the current end are returned, as a copy.
    const int rows = std::min<int>(m_end, int(m_hops.size()));
    return std::vector<Hop>(m_hops.begin(), m_hops.begin() + rows);
}

int RouteTrace::replyTtl() const
{
    // The reply TTL comes from the target hop's row, or -1 while no target hop is known.
    return m_targetHop > 0 ? m_hops[std::size_t(m_targetHop - 1)].replyTtl : -1;
}

QString RouteTrace::stateSentence() const
{
    switch (m_state) {
    case State::Idle: return {};
    case State::Running: return runningSentence();
    case State::Finished: return finishedSentence(targetReplied());
    case State::Stopped: return stoppedSentence();
    case State::CannotRun: return cannotRunSentence(m_failure);
    }
    return {};
}

Report RouteTrace::report() const
{
    Report out;
    out.target = m_settings.target;
    // The address and the rows come from the accessors, so the report matches what is shown,
    // including an empty row list before any socket opened.
    out.address = address();
    out.startedAt = m_startedAt;
    out.endedAt = m_endedAt;
    out.stopped = m_state == State::Stopped;
    out.rounds = m_roundsSent;
    out.hops = hops();
    out.targetHop = m_targetHop;
    return out;
}

} // namespace route_trace
