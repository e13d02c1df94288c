// The real ping control: ICMP echo over IPv4 and IPv6.
#include "components/ping/icmp_ping_control.h"

#include "components/ping/clock_and_errno.h"
#include "components/ping/icmp_helper_client.h"
#include "components/ping/icmp_packet.h"
#include "components/ping/ping_target.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <atomic>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

using systemCall::clockNs;
using systemCall::errnoText;

// Shared between a test and the thread resolving its name; the thread posts its result
// only while the test still waits for it, under the lock, so a test that ended (or a
// control that was destroyed) never hears from it again.
std::atomic<int> g_lookupsInFlight = 0;

struct LookupJob {
    std::mutex mutex;
    bool cancelled = false;
};

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

SocketAddress toSockaddr(const QHostAddress &address)
{
    SocketAddress out;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(address.toIPv4Address());
        std::memcpy(&out.storage, &in, sizeof in);
        out.length = sizeof in;
    } else {
        sockaddr_in6 in6{};
        in6.sin6_family = AF_INET6;
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6.sin6_addr, bytes.c, 16);
        const QString scope = address.scopeId();
        if (!scope.isEmpty()) {
            bool numeric = false;
            const uint index = scope.toUInt(&numeric);
            in6.sin6_scope_id = numeric ? index : if_nametoindex(scope.toLocal8Bit().constData());
        }
        std::memcpy(&out.storage, &in6, sizeof in6);
        out.length = sizeof in6;
    }
    return out;
}

// Whether the system has a route for the address's family and destination (a UDP connect
// sends nothing).
bool reachable(const QHostAddress &address)
{
    SocketAddress target = toSockaddr(address);
    const int fd = socket(target.storage.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    reinterpret_cast<sockaddr_in *>(&target.storage)->sin_port = htons(7);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&target.storage), target.length) == 0;
    ::close(fd);
    return ok;
}

QString lookupErrorText(int status, int systemError)
{
    switch (status) {
    case EAI_NONAME:
    case EAI_NODATA:
        return QStringLiteral("その名前のホストはありません");
    case EAI_AGAIN:
        return QStringLiteral("名前サーバーから答えが得られません");
    case EAI_FAIL:
        return QStringLiteral("名前サーバーが失敗を返しました");
    case EAI_SYSTEM:
        return errnoText(systemError);
    default:
        return QString::fromLocal8Bit(gai_strerror(status));
    }
}

struct OpenedSocket {
    int fd = -1;
    int error = 0; // errno when it could not be opened
};

// Whether an error opening the datagram socket means "try the helper".
bool deniedOrUnsupported(int error)
{
    return error == EACCES || error == EPERM || error == EPROTONOSUPPORT || error == EAFNOSUPPORT;
}

// The unprivileged ICMP datagram socket of the family, where net.ipv4.ping_group_range
// allows it. The program itself never opens a raw socket: the helper holds those.
OpenedSocket openDatagramSocket(int family)
{
    const int protocol = family == AF_INET ? int(IPPROTO_ICMP) : int(IPPROTO_ICMPV6);
    OpenedSocket out;
    out.fd = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    if (out.fd < 0)
        out.error = errno;
    return out;
}

} // namespace

struct IcmpPingControl::Resolved {
    QList<QHostAddress> addresses;
    QString error;
};

struct IcmpPingControl::Test {
    quint64 id = 0;
    int fd = -1;
    QTimer *timer = nullptr;       // while a name is looked up: its time limit
    QSocketNotifier *notifier = nullptr;
    quint32 tag = 0;               // the helper's tag when the test goes through the helper
    std::int64_t helperSentNs = 0; // the helper's clock when its request went out
    QString address;
    std::shared_ptr<LookupJob> lookup;
    icmp::Expectation expect;
    std::int64_t sentMonotonic = 0;
    std::int64_t sentRealtime = 0;

    ~Test()
    {
        if (lookup) {
            std::lock_guard<std::mutex> lock(lookup->mutex);
            lookup->cancelled = true;
        }
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
        if (fd >= 0)
            ::close(fd);
    }
};

std::unique_ptr<IcmpPingControl> createPingControl(int timeoutMs)
{
    return std::make_unique<IcmpPingControl>(timeoutMs);
}

IcmpPingControl::IcmpPingControl(int timeoutMs, QObject *parent)
    : NumberedPingControl(parent), m_timeout(timeoutMs),
      m_nextSequence(static_cast<quint16>(QRandomGenerator::global()->generate()))
{
    m_deadlineTimer = new QTimer(this);
    m_deadlineTimer->setSingleShot(true);
    m_deadlineTimer->setTimerType(Qt::PreciseTimer);
    connect(m_deadlineTimer, &QTimer::timeout, this, &IcmpPingControl::onDeadline);
    // Once the event loop has ended for good no lookup result may reach the control any more.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            for (auto &entry : m_tests) {
                if (const std::shared_ptr<LookupJob> &job = entry.second->lookup) {
                    std::lock_guard<std::mutex> lock(job->mutex);
                    job->cancelled = true;
                }
            }
        });
    }
}

IcmpPingControl::~IcmpPingControl()
{
    if (m_helper) {
        for (const auto &entry : m_helperTests)
            m_helper->forget(entry.first);
    }
}

int IcmpPingControl::lookupsInFlight()
{
    return g_lookupsInFlight.load();
}

QString IcmpPingControl::Version() const
{
    return QStringLiteral("PING.OCX Ver.1.0.0");
}

void IcmpPingControl::StartTest(const QString &address)
{
    startNumberedTest(address);
}

quint64 IcmpPingControl::startNumberedTest(const QString &address)
{
    ++m_starting;
    const auto started = qScopeGuard([this] { --m_starting; });
    auto owned = std::make_unique<Test>();
    Test &test = *owned;
    test.id = m_nextId++;
    m_tests.emplace(test.id, std::move(owned));
    const quint64 id = test.id;

    // The same text always gives the same target: a run's tests reuse the latest.
    if (!m_haveLastTarget || address != m_lastTyped) {
        m_lastTarget = PingTarget::fromText(address);
        m_lastTyped = address;
        m_haveLastTarget = true;
    }
    const PingTarget target = m_lastTarget;
    if (!target.isValid()) {
        finish(id, 3, target.reason);
        return id;
    }
    if (target.isAddress()) {
        begin(test, QHostAddress(target.host));
        return id;
    }
    const QString text = target.text;

    if (g_lookupsInFlight.fetch_add(1) >= maxLookupsInFlight) {
        g_lookupsInFlight.fetch_sub(1);
        finish(id, 3,
               QStringLiteral("名前解決中のテストが多すぎるため（同時に %1 件まで）、ホスト名「%2」のテストを始められませんでした。"
                              "しばらく待ってからもう一度テストしてください。")
                   .arg(maxLookupsInFlight)
                   .arg(text));
        return id;
    }

    test.timer = new QTimer(this);
    test.timer->setSingleShot(true);
    test.timer->setTimerType(Qt::PreciseTimer);
    connect(test.timer, &QTimer::timeout, this, [this, id, text] {
        finish(id, 3, QStringLiteral("ホスト名「%1」の解決が時間内に終わりませんでした。").arg(text));
    });
    test.timer->start(m_lookupLimit);

    // getaddrinfo cannot be interrupted, and a thread pool that is joined at exit would hold
    // the program until the resolver gives up. A detached thread that speaks to the control
    // only while its test still waits (under the job's lock) lets the program end at once.
    test.lookup = std::make_shared<LookupJob>();
    auto work = [job = test.lookup, name = target.host.toStdString(), self = this, id] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo *list = nullptr;
        const int status = getaddrinfo(name.c_str(), nullptr, &hints, &list);
        const int systemError = errno;
        std::vector<sockaddr_storage> found;
        for (addrinfo *it = list; status == 0 && it; it = it->ai_next) {
            if ((it->ai_family == AF_INET || it->ai_family == AF_INET6) && it->ai_addrlen <= sizeof(sockaddr_storage)) {
                sockaddr_storage storage{};
                std::memcpy(&storage, it->ai_addr, it->ai_addrlen);
                found.push_back(storage);
            }
        }
        if (list)
            freeaddrinfo(list);
        g_lookupsInFlight.fetch_sub(1);
        std::lock_guard<std::mutex> lock(job->mutex);
        if (job->cancelled)
            return;
        auto result = std::make_shared<Resolved>();
        for (const sockaddr_storage &storage : found)
            result->addresses.append(QHostAddress(reinterpret_cast<const sockaddr *>(&storage)));
        if (status != 0)
            result->error = lookupErrorText(status, systemError);
        QMetaObject::invokeMethod(self, [self, id, result] { self->onResolved(id, result); }, Qt::QueuedConnection);
    };
    try {
        std::thread(std::move(work)).detach();
    } catch (const std::system_error &error) {
        g_lookupsInFlight.fetch_sub(1);
        finish(id, 3, QStringLiteral("名前解決を始められませんでした（%1）。").arg(QString::fromLocal8Bit(error.what())));
    }
    return id;
}

void IcmpPingControl::onResolved(quint64 id, const std::shared_ptr<Resolved> &result)
{
    const auto it = m_tests.find(id);
    if (it == m_tests.end())
        return;
    Test &test = *it->second;
    test.timer->stop();
    test.timer->disconnect(this);
    if (result->addresses.isEmpty())
        return finish(id, 3, QStringLiteral("ホスト名を解決できませんでした（%1）。").arg(result->error));
    // Prefer the first address the system has a route to: an AAAA record on a machine
    // without IPv6 connectivity must not fail a host that answers on IPv4.
    for (const QHostAddress &address : result->addresses) {
        if (reachable(address))
            return begin(test, address);
    }
    finish(id, 3, QStringLiteral("解決したアドレス（%1）へ届く経路がありません。").arg(result->addresses.first().toString()));
}

void IcmpPingControl::begin(Test &test, const QHostAddress &given)
{
    const quint64 id = test.id;
    QHostAddress address = given;
    // The latest address a test went to is already in its usual form.
    if (!(address == m_lastAddress))
        address = PingTarget::usualAddress(address);
    const bool isV4 = address.protocol() == QAbstractSocket::IPv4Protocol;
    if (address.isNull() || (!isV4 && address.protocol() != QAbstractSocket::IPv6Protocol))
        return finish(id, 3, QStringLiteral("テストできないアドレスです。"));

    const int family = isV4 ? AF_INET : AF_INET6;
    QString helperProblem;
    bool helperDenied = false;
    const auto throughHelper = [&]() {
        IcmpHelperClient *helper = IcmpHelperClient::shared(&helperProblem, &helperDenied);
        if (helper)
            sendThroughHelper(test, *helper, address);
        return helper != nullptr;
    };
    if (m_preferRaw && throughHelper())
        return;
    const OpenedSocket opened = openDatagramSocket(family);
    if (opened.fd < 0) {
        if (!deniedOrUnsupported(opened.error))
            return finish(id, 3, QStringLiteral("ICMP ソケットを開けません（%1）。").arg(errnoText(opened.error)));
        if (!m_preferRaw && throughHelper())
            return;
        if (helperDenied || opened.error == EPERM || opened.error == EACCES) {
            if (!helperDenied && !helperProblem.isEmpty())
                return finish(id, 3, helperProblem);
            return finish(id, 3, IcmpHelperClient::noPermissionReason(), Failure::SocketDenied);
        }
        return finish(id, 3, QStringLiteral("ICMP ソケットを開けません（%1）。").arg(errnoText(opened.error)));
    }
    const int fd = opened.fd;
    test.fd = fd;
    m_lastSocketKind = SocketKind::Datagram;

    const int on = 1;
    bool options = ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == 0;
    if (isV4) {
        options = options && ::setsockopt(fd, SOL_IP, IP_RECVTTL, &on, sizeof on) == 0;
        // Errors are read from the error queue each time the socket wakes us (onReadable).
        options = options && ::setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on) == 0;
    } else {
        options = options && ::setsockopt(fd, SOL_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof on) == 0;
        options = options && ::setsockopt(fd, SOL_IPV6, IPV6_RECVERR, &on, sizeof on) == 0;
    }
    if (!options)
        return finish(id, 3, QStringLiteral("ICMP ソケットを設定できません（%1）。").arg(errnoText(errno)));

    icmp::Expectation &expect = test.expect;
    expect.family = isV4 ? icmp::Family::V4 : icmp::Family::V6;
    expect.raw = false;
    expect.identifier = static_cast<std::uint16_t>(QRandomGenerator::global()->generate());
    expect.sequence = m_nextSequence++;
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(expect.token), icmp::tokenSize / 4);
    if (isV4) {
        const quint32 be = htonl(address.toIPv4Address());
        std::memcpy(expect.peer, &be, 4);
    } else {
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(expect.peer, bytes.c, 16);
    }

    test.notifier = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, this);
    connect(test.notifier, &QSocketNotifier::activated, this, [this, id] { onReadable(id); });

    const std::vector<std::uint8_t> packet = icmp::buildEchoRequest(expect);
    const SocketAddress target = toSockaddr(address);
    test.sentRealtime = clockNs(CLOCK_REALTIME);
    test.sentMonotonic = clockNs(CLOCK_MONOTONIC);
    const ssize_t sent = ::sendto(fd, packet.data(), packet.size(), 0,
                                  reinterpret_cast<const sockaddr *>(&target.storage), target.length);
    if (sent != static_cast<ssize_t>(packet.size())) {
        const int error = sent < 0 ? errno : EMSGSIZE;
        return finish(id, 3, QStringLiteral("エコー要求を送れませんでした（%1）。").arg(errnoText(error)));
    }
    ++m_requestsSent;
    m_lastSentAddress = addressText(address);
    awaitReply(test);
}

const QString &IcmpPingControl::addressText(const QHostAddress &address)
{
    // QHostAddress's == leaves the zone out: "::1" and "::1%lo" are told apart here.
    if (m_lastAddressText.isNull() || !(address == m_lastAddress) || address.scopeId() != m_lastAddress.scopeId()) {
        m_lastAddress = address;
        m_lastAddressText = address.toString();
    }
    return m_lastAddressText;
}

void IcmpPingControl::awaitReply(Test &test)
{
    // Every test waits as long, so a new deadline nearly always goes last.
    const std::int64_t deadline = clockNs(CLOCK_MONOTONIC) + std::int64_t(m_timeout) * 1000000;
    auto place = m_deadlines.end();
    while (place != m_deadlines.begin() && std::prev(place)->first > deadline)
        --place;
    const bool earliest = place == m_deadlines.begin();
    m_deadlines.insert(place, {deadline, test.id});
    if (earliest)
        armDeadlineTimer();
}

void IcmpPingControl::armDeadlineTimer()
{
    // Deadlines of tests that have ended go unheeded.
    while (!m_deadlines.empty() && m_tests.find(m_deadlines.front().second) == m_tests.end())
        m_deadlines.pop_front();
    if (m_deadlines.empty()) {
        m_deadlineTimer->stop();
        return;
    }
    const std::int64_t waitNs = m_deadlines.front().first - clockNs(CLOCK_MONOTONIC);
    m_deadlineTimer->start(int(std::max<std::int64_t>(0, (waitNs + 999999) / 1000000)));
}

void IcmpPingControl::onDeadline()
{
    const std::int64_t now = clockNs(CLOCK_MONOTONIC);
    QPointer<IcmpPingControl> self(this);
    while (self && !m_deadlines.empty() && m_deadlines.front().first <= now) {
        const quint64 id = m_deadlines.front().second;
        m_deadlines.pop_front();
        finish(id, 1);
    }
    if (self)
        armDeadlineTimer();
}

void IcmpPingControl::onReadable(quint64 id)
{
    ++m_socketWakeups;
    // A test's end is raised at once: whoever hears it may let the control go.
    QPointer<IcmpPingControl> self(this);
    // Bounded per wake-up, so that a flood on a raw socket cannot hold the event loop.
    constexpr int maxPerWakeup = 64;
    for (int i = 0; i < maxPerWakeup && self; ++i) {
        const auto it = m_tests.find(id);
        if (it == m_tests.end() || !receiveOne(*it->second, false))
            break;
    }
    // With IP_RECVERR the error queue must be drained too: while it holds an entry the
    // socket stays readable and the notifier would fire without end.
    for (int i = 0; i < maxPerWakeup && self; ++i) {
        const auto it = m_tests.find(id);
        if (it == m_tests.end() || !receiveOne(*it->second, true))
            break;
    }
}

// Reads and judges one packet; false when there is nothing more to read or the test ended.
bool IcmpPingControl::receiveOne(Test &test, bool errorQueue)
{
    alignas(8) std::uint8_t data[4096];
    alignas(cmsghdr) std::uint8_t control[512];
    sockaddr_storage name{};
    iovec io{data, sizeof data};
    msghdr message{};
    message.msg_name = &name;
    message.msg_namelen = sizeof name;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t length = ::recvmsg(test.fd, &message, MSG_DONTWAIT | (errorQueue ? MSG_ERRQUEUE : 0));
    if (length < 0) {
        // A pending socket error (set together with an error queue entry) is reported once
        // and cleared; the queue entry itself says whether it concerns our request.
        return errno != EAGAIN && errno != EWOULDBLOCK && errno != EBADF;
    }

    icmp::Received received;
    received.data = data;
    received.length = static_cast<std::size_t>(length);
    received.flags = message.msg_flags;
    received.control = control;
    received.controlLength = message.msg_controllen;
    received.name = reinterpret_cast<const std::uint8_t *>(&name);
    received.nameLength = message.msg_namelen;
    received.errorQueue = errorQueue;
    const icmp::Outcome outcome = icmp::parse(test.expect, received);

    if (outcome.verdict == icmp::Verdict::Ignore)
        return true;
    const quint64 id = test.id;
    if (outcome.verdict == icmp::Verdict::IcmpError) {
        finish(id, 3, QStringLiteral("宛先に届きませんでした（ICMP エラー 種別 %1 コード %2）。")
                          .arg(outcome.icmpType).arg(outcome.icmpCode));
        return false;
    }

    test.expect.answered = true;
    const std::int64_t monotonicRtt = clockNs(CLOCK_MONOTONIC) - test.sentMonotonic;
    std::int64_t rtt = monotonicRtt;
    if (outcome.hasTime) {
        // The kernel stamps arrival on the real-time clock; it is used unless that clock
        // stepped during the test (then it disagrees with the monotonic one).
        const std::int64_t kernelRtt = outcome.timeNs - test.sentRealtime;
        if (kernelRtt >= 0 && kernelRtt <= monotonicRtt + 1000000)
            rtt = std::min(kernelRtt, monotonicRtt);
    }
    succeed(id, addressText(QHostAddress(reinterpret_cast<const sockaddr *>(&name))), outcome.ttl, rtt);
    return false;
}

void IcmpPingControl::succeed(quint64 id, const QString &from, int ttl, std::int64_t rtt)
{
    const int ms = static_cast<int>(rtt / 1000000);
    const qint64 us = rtt / 1000;
    const auto it = m_tests.find(id);
    if (it != m_tests.end()) {
        if (const quint32 tag = it->second->tag) {
            m_helperTests.erase(tag);
            if (m_helper)
                m_helper->forget(tag);
        }
        m_tests.erase(it);
    }
    conclude({id, 0, from, ttl, ms, us, QString(), Failure::None});
}

void IcmpPingControl::sendThroughHelper(Test &test, IcmpHelperClient &helper, const QHostAddress &address)
{
    const quint64 id = test.id;
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    if (const int error = helper.socketError(v6))
        return finish(id, 3, QStringLiteral("ICMP ソケットを開けません（%1）。").arg(errnoText(error)));
    if (m_helper != &helper) {
        // The messages about this control's requests come to it alone (helperMessage).
        m_helper = &helper;
        connect(&helper, &IcmpHelperClient::lost, this, &IcmpPingControl::onHelperLost);
    }
    m_lastSocketKind = SocketKind::Raw;
    test.address = addressText(address);
    test.sentRealtime = clockNs(CLOCK_REALTIME);
    test.sentMonotonic = clockNs(CLOCK_MONOTONIC);
    const quint32 tag = helper.send(address, 0, int(icmp::payloadSize), this);
    if (!tag)
        return finish(id, 3, QStringLiteral("ICMP ヘルパーに要求を渡せませんでした。"));
    test.tag = tag;
    m_helperTests[tag] = id;
    awaitReply(test);
}

void IcmpPingControl::helperMessage(const icmpHelper::Message &message)
{
    const auto tagged = m_helperTests.find(message.tag);
    if (tagged == m_helperTests.end())
        return;
    const quint64 id = tagged->second;
    const auto it = m_tests.find(id);
    if (it == m_tests.end()) {
        m_helperTests.erase(tagged);
        return;
    }
    ++m_socketWakeups;
    Test &test = *it->second;
    switch (message.kind) {
    case icmpHelper::Kind::Ready:
        return;
    case icmpHelper::Kind::Sent:
        if (message.error != 0)
            return finish(id, 3, QStringLiteral("エコー要求を送れませんでした（%1）。").arg(errnoText(message.error)));
        test.helperSentNs = message.sentNs;
        ++m_requestsSent;
        m_lastSentAddress = test.address;
        return;
    case icmpHelper::Kind::Refused:
        return finish(id, 3, QStringLiteral("ICMP ヘルパーが要求を断りました（%1）。")
                                 .arg(IcmpHelperClient::refusalText(message.refusal)));
    case icmpHelper::Kind::Answer:
        break;
    }
    if (message.answer != icmpHelper::AnswerType::EchoReply)
        return finish(id, 3, QStringLiteral("宛先に届きませんでした（ICMP エラー 種別 %1 コード %2）。")
                                 .arg(message.icmpType).arg(message.icmpCode));
    const std::int64_t monotonicRtt = clockNs(CLOCK_MONOTONIC) - test.sentMonotonic;
    std::int64_t rtt = monotonicRtt;
    // The helper's clocks: when its request went out and when the kernel received the
    // answer; used unless the real-time clock stepped between them.
    const std::int64_t helperRtt = message.receivedNs - test.helperSentNs;
    if (test.helperSentNs > 0 && helperRtt >= 0 && helperRtt <= monotonicRtt + 1000000)
        rtt = std::min(helperRtt, monotonicRtt);
    QHostAddress from;
    if (message.family == icmpHelper::Family::V4) {
        quint32 v4 = 0;
        std::memcpy(&v4, message.address, 4);
        from = QHostAddress(ntohl(v4));
    } else {
        from = QHostAddress(message.address);
    }
    succeed(id, addressText(from), message.ttl, rtt);
}

void IcmpPingControl::onHelperLost(const QString &reason)
{
    m_helper = nullptr;
    std::vector<quint64> ids;
    for (const auto &entry : m_helperTests)
        ids.push_back(entry.second);
    m_helperTests.clear();
    QPointer<IcmpPingControl> self(this);
    for (const quint64 id : ids) {
        if (!self)
            return;
        finish(id, 3, QStringLiteral("%1。このテストの結果は得られませんでした。次のテストでヘルパーを起動し直します。").arg(reason));
    }
}

QString IcmpPingControl::permissionProblem() const
{
    return m_lastFailure == Failure::SocketDenied ? m_lastFailureReason : QString();
}

void IcmpPingControl::finish(quint64 id, int code, const QString &reason, Failure failure)
{
    const auto it = m_tests.find(id);
    if (it == m_tests.end())
        return;
    if (const quint32 tag = it->second->tag) {
        m_helperTests.erase(tag);
        if (m_helper)
            m_helper->forget(tag);
    }
    m_tests.erase(it);
    conclude({id, code, QString(), -1, -1, -1, reason, failure});
}

void IcmpPingControl::conclude(Ending ending)
{
    // Events never come synchronously from StartTest: an end found there is posted, and any
    // end after it follows it in order. Otherwise (a reply, a time-out) the events are raised
    // at once. The control may be gone when this returns.
    if (m_starting > 0 || !m_posted.empty()) {
        m_posted.push_back(std::move(ending));
        if (!m_postScheduled) {
            m_postScheduled = true;
            QMetaObject::invokeMethod(this, &IcmpPingControl::raisePosted, Qt::QueuedConnection);
        }
        return;
    }
    raise(ending);
}

void IcmpPingControl::raisePosted()
{
    m_postScheduled = false;
    QPointer<IcmpPingControl> self(this);
    // Only the ends posted before this event; one posted while they are raised comes with
    // the next.
    for (std::size_t count = m_posted.size(); count > 0 && self && !m_posted.empty(); --count) {
        const Ending ending = std::move(m_posted.front());
        m_posted.pop_front();
        raise(ending);
    }
}

void IcmpPingControl::raise(const Ending &ending)
{
    QPointer<IcmpPingControl> self(this);
    if (ending.code == 0) {
        Q_EMIT Reply(ending.from, ending.ttl, ending.ms);
        if (!self)
            return;
    }
    m_lastFailureReason = ending.code == 3 ? ending.reason : QString();
    m_lastFailure = ending.code == 3 ? ending.failure : Failure::None;
    Q_EMIT TestOutcome(ending.id, ending.code, ending.from, ending.ttl, ending.us, ending.reason);
    if (!self)
        return;
    Q_EMIT TestEnd(ending.code);
}

NumberedPingControl::SocketKind IcmpPingControl::availableSocketKind() const
{
    const auto helperServes = [] {
        QString problem;
        bool denied = false;
        const IcmpHelperClient *helper = IcmpHelperClient::shared(&problem, &denied);
        return helper && helper->socketError(false) == 0;
    };
    if (m_preferRaw && helperServes())
        return SocketKind::Raw;
    const OpenedSocket opened = openDatagramSocket(AF_INET);
    if (opened.fd >= 0) {
        ::close(opened.fd);
        return SocketKind::Datagram;
    }
    if (!m_preferRaw && helperServes())
        return SocketKind::Raw;
    return SocketKind::None;
}
