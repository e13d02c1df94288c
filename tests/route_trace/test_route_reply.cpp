// The route trace's answer parser on crafted packets and error-queue messages.
#include "components/route_trace/route_reply.h"

#include <QTest>

#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <linux/errqueue.h>

using Bytes = std::vector<std::uint8_t>;
Q_DECLARE_METATYPE(Bytes)
Q_DECLARE_METATYPE(route_trace::AnswerKind)

namespace {

const std::uint8_t target4[4] = {198, 18, 0, 2};
const std::uint8_t router4[4] = {192, 0, 2, 6};
const std::uint8_t other4[4] = {198, 18, 0, 9};
constexpr std::uint16_t ourId = 0x4242, sequence = 0x0107;

std::uint8_t target6[16], router6[16];

route_trace::ProbeSocket probeSocket(icmp::Family family, bool raw)
{
    route_trace::ProbeSocket socket;
    socket.family = family;
    socket.raw = raw;
    socket.identifier = ourId;
    std::memcpy(socket.target, family == icmp::Family::V4 ? target4 : target6, family == icmp::Family::V4 ? 4 : 16);
    for (std::size_t i = 0; i < icmp::tokenSize; ++i)
        socket.token[i] = std::uint8_t(0xa0 + i);
    return socket;
}

// An ICMP message: type, code, identifier, sequence, then the body; the IPv4 checksum set.
Bytes icmpMessage(std::uint8_t type, std::uint8_t code, std::uint16_t id, std::uint16_t seq, const Bytes &body)
{
    Bytes m{type, code, 0, 0, std::uint8_t(id >> 8), std::uint8_t(id), std::uint8_t(seq >> 8), std::uint8_t(seq)};
    m.insert(m.end(), body.begin(), body.end());
    const std::uint16_t sum = icmp::checksum(m.data(), m.size());
    m[2] = std::uint8_t(sum >> 8);
    m[3] = std::uint8_t(sum);
    return m;
}

Bytes token(std::size_t length = icmp::tokenSize)
{
    Bytes t;
    for (std::size_t i = 0; i < length; ++i)
        t.push_back(std::uint8_t(0xa0 + i));
    return t;
}

Bytes ipv4(const std::uint8_t from[4], const std::uint8_t to[4], std::uint8_t ttl, const Bytes &payload)
{
    Bytes p(20, 0);
    p[0] = 0x45;
    p[8] = ttl;
    p[9] = IPPROTO_ICMP;
    std::memcpy(&p[12], from, 4);
    std::memcpy(&p[16], to, 4);
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

Bytes ipv6(const std::uint8_t from[16], const std::uint8_t to[16], const Bytes &payload)
{
    Bytes p(40, 0);
    p[0] = 0x60;
    p[6] = IPPROTO_ICMPV6;
    p[7] = 1;
    std::memcpy(&p[8], from, 16);
    std::memcpy(&p[24], to, 16);
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

// Our probe as it went out (or as a router quotes it, cut to `quoted` bytes after the header).
Bytes probe(icmp::Family family, std::uint16_t id = ourId, std::size_t quoted = 56, const Bytes &body = token())
{
    Bytes b = body;
    b.resize(std::max<std::size_t>(b.size(), 56), 0x55);
    b.resize(quoted);
    return icmpMessage(family == icmp::Family::V4 ? 8 : 128, 0, id, sequence, b);
}

Bytes sockaddrOf(icmp::Family family, const std::uint8_t *address)
{
    if (family == icmp::Family::V4) {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        std::memcpy(&in.sin_addr, address, 4);
        const auto *p = reinterpret_cast<const std::uint8_t *>(&in);
        return Bytes(p, p + sizeof in);
    }
    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    std::memcpy(&in6.sin6_addr, address, 16);
    const auto *p = reinterpret_cast<const std::uint8_t *>(&in6);
    return Bytes(p, p + sizeof in6);
}

// The control message of an error-queue entry: the extended error, then the offender.
Bytes errorControl(icmp::Family family, std::uint8_t origin, std::uint8_t type, std::uint8_t code, const Bytes &offender)
{
    sock_extended_err error{};
    error.ee_errno = EHOSTUNREACH;
    error.ee_origin = origin;
    error.ee_type = type;
    error.ee_code = code;
    const std::size_t dataLength = sizeof error + offender.size();
    Bytes control(CMSG_SPACE(dataLength), 0);
    cmsghdr header{};
    header.cmsg_len = CMSG_LEN(dataLength);
    header.cmsg_level = family == icmp::Family::V4 ? SOL_IP : SOL_IPV6;
    header.cmsg_type = family == icmp::Family::V4 ? IP_RECVERR : IPV6_RECVERR;
    std::memcpy(control.data(), &header, sizeof header);
    std::memcpy(control.data() + CMSG_LEN(0), &error, sizeof error);
    if (!offender.empty()) // an error without an offender address has nothing more
        std::memcpy(control.data() + CMSG_LEN(0) + sizeof error, offender.data(), offender.size());
    return control;
}

} // namespace

class TestRouteReply : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        inet_pton(AF_INET6, "2001:db8:d::2", target6);
        inet_pton(AF_INET6, "2001:db8:b::2", router6);
    }

    // Packets as a raw socket or the datagram socket's normal read give them.
    void packets_data()
    {
        QTest::addColumn<bool>("v6");
        QTest::addColumn<bool>("raw");
        QTest::addColumn<Bytes>("packet");
        QTest::addColumn<bool>("fromRouter");
        QTest::addColumn<route_trace::AnswerKind>("kind");
        QTest::addColumn<int>("code");

        using K = route_trace::AnswerKind;
        const auto V4 = icmp::Family::V4;
        const auto V6 = icmp::Family::V6;
        const Bytes quotedProbe4 = ipv4(target4, target4, 1, probe(V4));
        QTest::newRow("v4 time exceeded") << false << true
            << ipv4(router4, target4, 63, icmpMessage(11, 0, 0, 0, ipv4(target4, target4, 1, probe(V4)))) << true << K::Hop << 0;
        QTest::newRow("v4 unreachable") << false << true
            << ipv4(router4, target4, 63, icmpMessage(3, 1, 0, 0, quotedProbe4)) << true << K::Unreachable << 1;
        QTest::newRow("v4 error quoting eight bytes") << false << true
            << ipv4(router4, target4, 63, icmpMessage(11, 0, 0, 0, ipv4(target4, target4, 1, probe(V4, ourId, 0)))) << true << K::Hop << 0;
        QTest::newRow("v4 echo reply") << false << true
            << ipv4(target4, target4, 61, icmpMessage(0, 0, ourId, sequence, token())) << false << K::Reply << 0;
        QTest::newRow("v4 datagram echo reply") << false << false
            << icmpMessage(0, 0, ourId, sequence, token()) << false << K::Reply << 0;
        QTest::newRow("v6 time exceeded") << true << true
            << icmpMessage(3, 0, 0, 0, ipv6(target6, target6, probe(V6))) << true << K::Hop << 0;
        QTest::newRow("v6 unreachable") << true << true
            << icmpMessage(1, 0, 0, 0, ipv6(target6, target6, probe(V6))) << true << K::Unreachable << 0;
        QTest::newRow("v6 echo reply") << true << false
            << icmpMessage(129, 0, ourId, sequence, token()) << false << K::Reply << 0;

        // Never counted.
        QTest::newRow("foreign identifier in reply") << false << true
            << ipv4(target4, target4, 61, icmpMessage(0, 0, ourId + 1, sequence, token())) << false << K::None << 0;
        QTest::newRow("reply without token") << false << false
            << icmpMessage(0, 0, ourId, sequence, token(8)) << false << K::None << 0;
        QTest::newRow("reply from another host") << false << true
            << ipv4(other4, target4, 61, icmpMessage(0, 0, ourId, sequence, token())) << true << K::None << 0;
        QTest::newRow("error quoting foreign identifier") << false << true
            << ipv4(router4, target4, 63, icmpMessage(11, 0, 0, 0, ipv4(target4, target4, 1, probe(V4, ourId + 1)))) << true << K::None << 0;
        QTest::newRow("error quoting another destination") << false << true
            << ipv4(router4, target4, 63, icmpMessage(11, 0, 0, 0, ipv4(target4, other4, 1, probe(V4)))) << true << K::None << 0;
        QTest::newRow("error quoting a wrong token") << false << true
            << ipv4(router4, target4, 63, icmpMessage(11, 0, 0, 0, ipv4(target4, target4, 1, probe(V4, ourId, 56, Bytes(16, 1))))) << true << K::None << 0;
        QTest::newRow("error quoting a cut IP header") << false << true
            << ipv4(router4, target4, 63, icmpMessage(11, 0, 0, 0, Bytes(quotedProbe4.begin(), quotedProbe4.begin() + 12))) << true << K::None << 0;
        QTest::newRow("error quoting four bytes of the probe") << false << true
            << ipv4(router4, target4, 63, icmpMessage(11, 0, 0, 0, Bytes(quotedProbe4.begin(), quotedProbe4.begin() + 24))) << true << K::None << 0;
        Bytes badSum = ipv4(router4, target4, 63, icmpMessage(11, 0, 0, 0, quotedProbe4));
        badSum[22] ^= 0xff;
        QTest::newRow("bad checksum") << false << true << badSum << true << K::None << 0;
        QTest::newRow("error on a datagram read") << false << false
            << icmpMessage(11, 0, 0, 0, ipv4(target4, target4, 1, probe(V4))) << true << K::None << 0;
        QTest::newRow("parameter problem") << false << true
            << ipv4(router4, target4, 63, icmpMessage(12, 0, 0, 0, quotedProbe4)) << true << K::None << 0;
        QTest::newRow("v6 error quoting the v4 probe") << true << true
            << icmpMessage(3, 0, 0, 0, quotedProbe4) << true << K::None << 0;
        QTest::newRow("own request") << false << true
            << ipv4(target4, target4, 64, probe(V4)) << false << K::None << 0;
        QTest::newRow("empty") << false << true << Bytes{} << false << K::None << 0;
    }
    void packets()
    {
        QFETCH(bool, v6);
        QFETCH(bool, raw);
        QFETCH(Bytes, packet);
        QFETCH(bool, fromRouter);
        QFETCH(route_trace::AnswerKind, kind);
        QFETCH(int, code);
        const icmp::Family family = v6 ? icmp::Family::V6 : icmp::Family::V4;
        const std::uint8_t *sender = v6 ? (fromRouter ? router6 : target6) : (fromRouter ? router4 : target4);
        if (QByteArray(QTest::currentDataTag()) == "reply from another host")
            sender = other4;
        const Bytes name = sockaddrOf(family, sender);
        icmp::Received received;
        received.data = packet.data();
        received.length = packet.size();
        received.name = name.data();
        received.nameLength = name.size();
        const route_trace::Answer answer = route_trace::parseAnswer(probeSocket(family, raw), received);
        QCOMPARE(answer.kind, kind);
        if (kind == route_trace::AnswerKind::None) {
            QVERIFY(answer.reason != icmp::Reason::None);
            return;
        }
        QCOMPARE(answer.sequence, sequence);
        QCOMPARE(answer.icmpCode, code);
        QVERIFY(std::memcmp(answer.from, sender, v6 ? 16 : 4) == 0);
        if (raw && !v6)
            QCOMPARE(answer.ttl, kind == route_trace::AnswerKind::Reply ? 61 : 63);
    }

    // Entries of the datagram socket's error queue: the probe as quoted, its destination as
    // the name, the router as the offender.
    void errorQueue_data()
    {
        QTest::addColumn<bool>("v6");
        QTest::addColumn<Bytes>("data");
        QTest::addColumn<bool>("toTarget");
        QTest::addColumn<int>("origin");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("offender");
        QTest::addColumn<int>("flags");
        QTest::addColumn<route_trace::AnswerKind>("kind");

        using K = route_trace::AnswerKind;
        const auto V4 = icmp::Family::V4;
        const auto V6 = icmp::Family::V6;
        QTest::newRow("v4 time exceeded") << false << probe(V4) << true << int(SO_EE_ORIGIN_ICMP) << 11 << true << 0 << K::Hop;
        QTest::newRow("v4 unreachable") << false << probe(V4) << true << int(SO_EE_ORIGIN_ICMP) << 3 << true << 0 << K::Unreachable;
        QTest::newRow("v6 time exceeded") << true << probe(V6) << true << int(SO_EE_ORIGIN_ICMP6) << 3 << true << 0 << K::Hop;
        QTest::newRow("v6 unreachable") << true << probe(V6) << true << int(SO_EE_ORIGIN_ICMP6) << 1 << true << 0 << K::Unreachable;
        QTest::newRow("eight bytes quoted") << false << probe(V4, ourId, 0) << true << int(SO_EE_ORIGIN_ICMP) << 11 << true << 0 << K::Hop;
        QTest::newRow("foreign identifier") << false << probe(V4, 7) << true << int(SO_EE_ORIGIN_ICMP) << 11 << true << 0 << K::None;
        QTest::newRow("other destination") << false << probe(V4) << false << int(SO_EE_ORIGIN_ICMP) << 11 << true << 0 << K::None;
        QTest::newRow("no offender") << false << probe(V4) << true << int(SO_EE_ORIGIN_ICMP) << 11 << false << 0 << K::None;
        QTest::newRow("local error") << false << probe(V4) << true << int(SO_EE_ORIGIN_LOCAL) << 0 << true << 0 << K::None;
        QTest::newRow("v6 origin on v4") << false << probe(V4) << true << int(SO_EE_ORIGIN_ICMP6) << 3 << true << 0 << K::None;
        QTest::newRow("packet too big") << true << probe(V6) << true << int(SO_EE_ORIGIN_ICMP6) << 2 << true << 0 << K::None;
        const Bytes whole = probe(V4);
        QTest::newRow("truncated quote") << false << Bytes(whole.begin(), whole.begin() + 6) << true << int(SO_EE_ORIGIN_ICMP) << 11 << true << 0 << K::None;
        QTest::newRow("control cut") << false << probe(V4) << true << int(SO_EE_ORIGIN_ICMP) << 11 << true << int(MSG_CTRUNC) << K::None;
        QTest::newRow("reply in the queue") << false << icmpMessage(0, 0, ourId, sequence, token()) << true << int(SO_EE_ORIGIN_ICMP) << 11 << true << 0 << K::None;
    }
    void errorQueue()
    {
        QFETCH(bool, v6);
        QFETCH(Bytes, data);
        QFETCH(bool, toTarget);
        QFETCH(int, origin);
        QFETCH(int, type);
        QFETCH(bool, offender);
        QFETCH(int, flags);
        QFETCH(route_trace::AnswerKind, kind);
        const icmp::Family family = v6 ? icmp::Family::V6 : icmp::Family::V4;
        const Bytes name = sockaddrOf(family, toTarget ? (v6 ? target6 : target4) : (v6 ? router6 : other4));
        const Bytes control = errorControl(family, std::uint8_t(origin), std::uint8_t(type), 0,
                                           offender ? sockaddrOf(family, v6 ? router6 : router4) : Bytes{});
        icmp::Received received;
        received.errorQueue = true;
        received.flags = flags;
        received.data = data.data();
        received.length = data.size();
        received.name = name.data();
        received.nameLength = name.size();
        received.control = control.data();
        received.controlLength = control.size();
        const route_trace::Answer answer = route_trace::parseAnswer(probeSocket(family, false), received);
        QCOMPARE(answer.kind, kind);
        if (kind == route_trace::AnswerKind::None)
            return;
        QCOMPARE(answer.sequence, sequence);
        QCOMPARE(answer.icmpType, type);
        QVERIFY(std::memcmp(answer.from, v6 ? router6 : router4, v6 ? 16 : 4) == 0);
    }
};

QTEST_APPLESS_MAIN(TestRouteReply)
#include "test_route_reply.moc"
