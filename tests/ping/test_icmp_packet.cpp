// Table test of the ICMP packet parser: one row per check it makes.
#include "components/ping/icmp_packet.h"

#include <QtTest>

#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <linux/errqueue.h>

using namespace icmp;

namespace {

constexpr std::uint16_t ourId = 0x1234;

Expectation expectation(Family family, bool raw, int sequence = 0x0102, bool answered = false)
{
    Expectation e;
    e.family = family;
    e.raw = raw;
    e.identifier = ourId;
    e.sequence = static_cast<std::uint16_t>(sequence);
    for (std::size_t i = 0; i < tokenSize; ++i)
        e.token[i] = std::uint8_t(0xa0 + i);
    if (family == Family::V4) {
        const std::uint8_t peer[4] = {127, 0, 0, 1};
        std::memcpy(e.peer, peer, 4);
    } else {
        e.peer[15] = 1;
    }
    e.answered = answered;
    return e;
}

QByteArray bytes(const std::vector<std::uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size()));
}

void fixChecksum(QByteArray &message)
{
    message[2] = message[3] = 0;
    const std::uint16_t sum = checksum(reinterpret_cast<const std::uint8_t *>(message.constData()), message.size());
    message[2] = char(sum >> 8);
    message[3] = char(sum);
}

// Our request as sent, turned into a reply (type 0 or 129), checksum fixed.
QByteArray reply(Family family, int sequence = 0x0102)
{
    QByteArray message = bytes(buildEchoRequest(expectation(family, true, sequence)));
    message[0] = char(family == Family::V4 ? 0 : 129);
    fixChecksum(message);
    return message;
}

QByteArray request(Family family, int sequence = 0x0102)
{
    return bytes(buildEchoRequest(expectation(family, true, sequence)));
}

QByteArray ipv4Header(int payload, QByteArray options = {}, quint8 protocol = 1, quint32 destination = 0x7f000001)
{
    QByteArray header(20, '\0');
    header[0] = char(0x40 | ((20 + options.size()) / 4));
    const int total = 20 + int(options.size()) + payload;
    header[2] = char(total >> 8);
    header[3] = char(total);
    header[8] = 64;
    header[9] = char(protocol);
    const quint32 source = htonl(0x7f000001), dest = htonl(destination);
    std::memcpy(header.data() + 12, &source, 4);
    std::memcpy(header.data() + 16, &dest, 4);
    return header + options;
}

QByteArray ipv6Header(int payload, quint8 next = 58)
{
    QByteArray header(40, '\0');
    header[0] = 0x60;
    header[4] = char(payload >> 8);
    header[5] = char(payload);
    header[6] = char(next);
    header[7] = 64;
    header[23] = 1; // source ::1
    header[39] = 1; // destination ::1
    return header;
}

QByteArray withIp(const QByteArray &icmpMessage)
{
    return ipv4Header(int(icmpMessage.size())) + icmpMessage;
}

QByteArray icmpError(Family family, const QByteArray &quoted)
{
    QByteArray message(8, '\0');
    message[0] = char(family == Family::V4 ? 3 : 1);
    message[1] = 1;
    message += quoted;
    if (family == Family::V4)
        fixChecksum(message);
    return message;
}

QByteArray name(Family family, const char *text = nullptr)
{
    if (family == Family::V4) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        inet_pton(AF_INET, text ? text : "127.0.0.1", &address.sin_addr);
        return QByteArray(reinterpret_cast<const char *>(&address), sizeof address);
    }
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    inet_pton(AF_INET6, text ? text : "::1", &address.sin6_addr);
    return QByteArray(reinterpret_cast<const char *>(&address), sizeof address);
}

QByteArray controlMessage(int level, int type, const void *data, std::size_t length, std::size_t claimedLength = 0)
{
    QByteArray buffer(CMSG_SPACE(length), '\0');
    cmsghdr header{};
    header.cmsg_len = claimedLength ? claimedLength : CMSG_LEN(length);
    header.cmsg_level = level;
    header.cmsg_type = type;
    std::memcpy(buffer.data(), &header, sizeof header);
    std::memcpy(buffer.data() + CMSG_LEN(0), data, length);
    return buffer;
}

QByteArray ttl(Family family, int value = 64)
{
    return family == Family::V4 ? controlMessage(SOL_IP, IP_TTL, &value, sizeof value)
                                : controlMessage(SOL_IPV6, IPV6_HOPLIMIT, &value, sizeof value);
}

QByteArray extendedError(Family family)
{
    sock_extended_err error{};
    error.ee_errno = EHOSTUNREACH;
    error.ee_origin = family == Family::V4 ? SO_EE_ORIGIN_ICMP : SO_EE_ORIGIN_ICMP6;
    error.ee_type = family == Family::V4 ? 3 : 1;
    error.ee_code = 1;
    return family == Family::V4 ? controlMessage(SOL_IP, IP_RECVERR, &error, sizeof error)
                                : controlMessage(SOL_IPV6, IPV6_RECVERR, &error, sizeof error);
}

} // namespace

class TestIcmpPacket : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<bool>("raw");
        QTest::addColumn<int>("sequence");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QByteArray>("control");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<bool>("errorQueue");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<int>("reason");
        QTest::addColumn<int>("ttl");

        const int v4 = int(Family::V4), v6 = int(Family::V6);
        const int reply_ = int(Verdict::EchoReply), error_ = int(Verdict::IcmpError), ignore_ = int(Verdict::Ignore);
        auto r = [](Reason reason) { return int(reason); };
        const QByteArray n4 = name(Family::V4), n6 = name(Family::V6);
        const QByteArray t4 = ttl(Family::V4), t6 = ttl(Family::V6);
        const int none = r(Reason::None);

        QTest::newRow("raw IPv4 reply") << v4 << true << 0x0102 << false << withIp(reply(Family::V4)) << 0 << t4 << n4 << false << reply_ << none << 64;
        QTest::newRow("raw IPv4 reply, TTL from header") << v4 << true << 0x0102 << false << withIp(reply(Family::V4)) << 0 << QByteArray() << n4 << false << reply_ << none << 64;
        QTest::newRow("datagram IPv4 reply") << v4 << false << 0x0102 << false << reply(Family::V4) << 0 << ttl(Family::V4, 55) << n4 << false << reply_ << none << 55;
        QTest::newRow("datagram IPv6 reply") << v6 << false << 0x0102 << false << reply(Family::V6) << 0 << t6 << n6 << false << reply_ << none << 64;
        QTest::newRow("raw IPv6 reply") << v6 << true << 0x0102 << false << reply(Family::V6) << 0 << t6 << n6 << false << reply_ << none << 64;
        QTest::newRow("IPv4 options") << v4 << true << 0x0102 << false
                                      << ipv4Header(int(reply(Family::V4).size()), QByteArray("\x01\x01\x01\x00", 4)) + reply(Family::V4)
                                      << 0 << t4 << n4 << false << reply_ << none << 64;
        QTest::newRow("short packet") << v4 << false << 0x0102 << false << reply(Family::V4).left(7) << 0 << t4 << n4 << false << ignore_ << r(Reason::ShortPacket) << -1;
        QTest::newRow("shorter than an IPv4 header") << v4 << true << 0x0102 << false << withIp(reply(Family::V4)).left(19) << 0 << t4 << n4 << false << ignore_ << r(Reason::ShortPacket) << -1;
        {
            QByteArray p = withIp(reply(Family::V4));
            p[0] = char(0x4f); // 60-byte header in a shorter packet
            QTest::newRow("IHL beyond the length") << v4 << true << 0x0102 << false << p.left(50) << 0 << t4 << n4 << false << ignore_ << r(Reason::BadIpHeader) << -1;
            p[0] = char(0x44);
            QTest::newRow("IHL below 5") << v4 << true << 0x0102 << false << p << 0 << t4 << n4 << false << ignore_ << r(Reason::BadIpHeader) << -1;
            p[0] = char(0x65);
            QTest::newRow("not version 4") << v4 << true << 0x0102 << false << p << 0 << t4 << n4 << false << ignore_ << r(Reason::BadIpHeader) << -1;
        }
        QTest::newRow("not ICMP") << v4 << true << 0x0102 << false << ipv4Header(64, {}, 17) + reply(Family::V4) << 0 << t4 << n4 << false << ignore_ << r(Reason::NotIcmp) << -1;
        QTest::newRow("own request, raw IPv4") << v4 << true << 0x0102 << false << withIp(request(Family::V4)) << 0 << t4 << n4 << false << ignore_ << r(Reason::OwnRequest) << -1;
        QTest::newRow("own request, raw IPv6") << v6 << true << 0x0102 << false << request(Family::V6) << 0 << t6 << n6 << false << ignore_ << r(Reason::OwnRequest) << -1;
        {
            QByteArray p = reply(Family::V4);
            p[0] = 13; // timestamp request
            fixChecksum(p);
            QTest::newRow("wrong type") << v4 << true << 0x0102 << false << withIp(p) << 0 << t4 << n4 << false << ignore_ << r(Reason::WrongType) << -1;
            p = reply(Family::V4);
            p[1] = 1;
            fixChecksum(p);
            QTest::newRow("wrong code") << v4 << true << 0x0102 << false << withIp(p) << 0 << t4 << n4 << false << ignore_ << r(Reason::WrongCode) << -1;
            p = reply(Family::V4);
            p[3] = char(p[3] ^ 0x10);
            QTest::newRow("bad checksum") << v4 << true << 0x0102 << false << withIp(p) << 0 << t4 << n4 << false << ignore_ << r(Reason::BadChecksum) << -1;
            p = reply(Family::V4);
            p[4] = char(p[4] ^ 0x01);
            fixChecksum(p);
            QTest::newRow("foreign identifier, raw") << v4 << true << 0x0102 << false << withIp(p) << 0 << t4 << n4 << false << ignore_ << r(Reason::ForeignIdentifier) << -1;
            QTest::newRow("identifier rewritten, datagram") << v4 << false << 0x0102 << false << p << 0 << t4 << n4 << false << reply_ << none << 64;
            p = reply(Family::V4);
            p[int(headerSize) + 5] = char(p[int(headerSize) + 5] ^ 0x01);
            fixChecksum(p);
            QTest::newRow("foreign token") << v4 << false << 0x0102 << false << p << 0 << t4 << n4 << false << ignore_ << r(Reason::WrongToken) << -1;
            QTest::newRow("reply without token") << v4 << false << 0x0102 << false << reply(Family::V4).left(12) << 0 << t4 << n4 << false << ignore_ << r(Reason::WrongToken) << -1;
        }
        QTest::newRow("unexpected source") << v4 << false << 0x0102 << false << reply(Family::V4) << 0 << t4 << name(Family::V4, "127.0.0.2") << false << ignore_ << r(Reason::UnexpectedSource) << -1;
        QTest::newRow("unexpected IPv6 source") << v6 << false << 0x0102 << false << reply(Family::V6) << 0 << t6 << name(Family::V6, "::2") << false << ignore_ << r(Reason::UnexpectedSource) << -1;
        QTest::newRow("source name missing") << v4 << false << 0x0102 << false << reply(Family::V4) << 0 << t4 << QByteArray() << false << ignore_ << r(Reason::BadSourceName) << -1;
        QTest::newRow("sequence 65535") << v4 << false << 65535 << false << reply(Family::V4, 65535) << 0 << t4 << n4 << false << reply_ << none << 64;
        QTest::newRow("sequence after 65535") << v4 << false << 65535 << false << reply(Family::V4, 0) << 0 << t4 << n4 << false << ignore_ << r(Reason::WrongSequence) << -1;
        QTest::newRow("duplicate") << v4 << false << 0x0102 << true << reply(Family::V4) << 0 << t4 << n4 << false << ignore_ << r(Reason::Duplicate) << -1;
        QTest::newRow("truncated data") << v4 << false << 0x0102 << false << reply(Family::V4) << int(MSG_TRUNC) << t4 << n4 << false << ignore_ << r(Reason::Truncated) << -1;
        QTest::newRow("truncated control") << v4 << false << 0x0102 << false << reply(Family::V4) << int(MSG_CTRUNC) << t4 << n4 << false << ignore_ << r(Reason::Truncated) << -1;
        {
            const std::uint16_t twoBytes = 64;
            QTest::newRow("short control message") << v4 << false << 0x0102 << false << reply(Family::V4) << 0
                                                   << controlMessage(SOL_IP, IP_TTL, &twoBytes, sizeof twoBytes) << n4 << false << ignore_ << r(Reason::BadControl) << -1;
            const int value = 64;
            QTest::newRow("control length past the buffer") << v4 << false << 0x0102 << false << reply(Family::V4) << 0
                                                            << controlMessage(SOL_IP, IP_TTL, &value, sizeof value, CMSG_LEN(sizeof value) + 64) << n4 << false << ignore_ << r(Reason::BadControl) << -1;
            QTest::newRow("TTL out of range") << v4 << false << 0x0102 << false << reply(Family::V4) << 0 << ttl(Family::V4, 300) << n4 << false << ignore_ << r(Reason::BadControl) << -1;
            const timespec farFuture{std::int64_t(1) << 39, 0};
            QTest::newRow("time stamp out of range") << v4 << false << 0x0102 << false << reply(Family::V4) << 0
                                                     << controlMessage(SOL_SOCKET, SO_TIMESTAMPNS, &farFuture, sizeof farFuture) << n4 << false << ignore_ << r(Reason::BadControl) << -1;
            const timespec badNanoseconds{1700000000, 1000000000};
            QTest::newRow("time stamp nanoseconds out of range") << v4 << false << 0x0102 << false << reply(Family::V4) << 0
                                                                 << controlMessage(SOL_SOCKET, SO_TIMESTAMPNS, &badNanoseconds, sizeof badNanoseconds) << n4 << false << ignore_ << r(Reason::BadControl) << -1;
            QTest::newRow("control shorter than a header") << v4 << false << 0x0102 << false << reply(Family::V4) << 0 << t4.left(6) << n4 << false << reply_ << none << -1;
        }
        // ICMP errors read from the socket itself (raw sockets).
        const QByteArray quoted = ipv4Header(int(request(Family::V4).size())) + request(Family::V4);
        QTest::newRow("unreachable for our request") << v4 << true << 0x0102 << false << withIp(icmpError(Family::V4, quoted)) << 0 << t4 << name(Family::V4, "127.0.0.9") << false << error_ << none << -1;
        QTest::newRow("unreachable quoting 8 bytes") << v4 << true << 0x0102 << false << withIp(icmpError(Family::V4, quoted.left(28))) << 0 << t4 << n4 << false << error_ << none << -1;
        QTest::newRow("unreachable, short inner IP header") << v4 << true << 0x0102 << false << withIp(icmpError(Family::V4, quoted.left(12))) << 0 << t4 << n4 << false << ignore_ << r(Reason::ShortInner) << -1;
        QTest::newRow("unreachable, short inner ICMP") << v4 << true << 0x0102 << false << withIp(icmpError(Family::V4, quoted.left(24))) << 0 << t4 << n4 << false << ignore_ << r(Reason::ShortInner) << -1;
        QTest::newRow("unreachable, foreign sequence") << v4 << true << 0x0102 << false
                                                       << withIp(icmpError(Family::V4, ipv4Header(64) + request(Family::V4, 7))) << 0 << t4 << n4 << false << ignore_ << r(Reason::ForeignInner) << -1;
        QTest::newRow("unreachable, other destination") << v4 << true << 0x0102 << false
                                                        << withIp(icmpError(Family::V4, ipv4Header(64, {}, 1, 0x7f000003) + request(Family::V4))) << 0 << t4 << n4 << false << ignore_ << r(Reason::ForeignInner) << -1;
        {
            QByteArray foreignToken = quoted;
            foreignToken[20 + int(headerSize)] = char(foreignToken[20 + int(headerSize)] ^ 1);
            QTest::newRow("unreachable, foreign token") << v4 << true << 0x0102 << false << withIp(icmpError(Family::V4, foreignToken)) << 0 << t4 << n4 << false << ignore_ << r(Reason::ForeignInner) << -1;
        }
        QTest::newRow("IPv6 unreachable for our request") << v6 << true << 0x0102 << false
                                                          << icmpError(Family::V6, ipv6Header(64) + request(Family::V6)) << 0 << t6 << name(Family::V6, "::9") << false << error_ << none << -1;
        QTest::newRow("IPv6 unreachable, short inner") << v6 << true << 0x0102 << false
                                                       << icmpError(Family::V6, ipv6Header(64).left(30)) << 0 << t6 << n6 << false << ignore_ << r(Reason::ShortInner) << -1;
        QTest::newRow("IPv6 unreachable, other next header") << v6 << true << 0x0102 << false
                                                             << icmpError(Family::V6, ipv6Header(64, 17) + request(Family::V6)) << 0 << t6 << n6 << false << ignore_ << r(Reason::ForeignInner) << -1;
        // ICMP errors from the error queue: the request as sent, its destination as the name.
        QTest::newRow("error queue, our request") << v4 << false << 0x0102 << false << request(Family::V4) << 0 << extendedError(Family::V4) << n4 << true << error_ << none << -1;
        QTest::newRow("error queue, IPv6") << v6 << false << 0x0102 << false << request(Family::V6) << 0 << extendedError(Family::V6) << n6 << true << error_ << none << -1;
        QTest::newRow("error queue, foreign sequence") << v4 << false << 0x0102 << false << request(Family::V4, 9) << 0 << extendedError(Family::V4) << n4 << true << ignore_ << r(Reason::ForeignInner) << -1;
        QTest::newRow("error queue, other destination") << v4 << false << 0x0102 << false << request(Family::V4) << 0 << extendedError(Family::V4) << name(Family::V4, "127.0.0.5") << true << ignore_ << r(Reason::ForeignInner) << -1;
        QTest::newRow("error queue, short inner") << v4 << false << 0x0102 << false << request(Family::V4).left(6) << 0 << extendedError(Family::V4) << n4 << true << ignore_ << r(Reason::ShortInner) << -1;
        QTest::newRow("error queue without error message") << v4 << false << 0x0102 << false << request(Family::V4) << 0 << t4 << n4 << true << ignore_ << r(Reason::BadControl) << -1;
        QTest::newRow("error queue, short error message") << v4 << false << 0x0102 << false << request(Family::V4) << 0 << extendedError(Family::V4).left(int(CMSG_LEN(8))) << n4 << true << ignore_ << r(Reason::BadControl) << -1;
    }

    void parse()
    {
        QFETCH(int, family);
        QFETCH(bool, raw);
        QFETCH(int, sequence);
        QFETCH(bool, answered);
        QFETCH(QByteArray, packet);
        QFETCH(int, flags);
        QFETCH(QByteArray, control);
        QFETCH(QByteArray, source);
        QFETCH(bool, errorQueue);
        QFETCH(int, verdict);
        QFETCH(int, reason);
        QFETCH(int, ttl);

        const Expectation expect = expectation(Family(family), raw, sequence, answered);
        // The packet sits in a larger buffer: only the received length may be read.
        QByteArray buffer = packet + QByteArray(256, '\xee');
        Received received;
        received.data = reinterpret_cast<const std::uint8_t *>(buffer.constData());
        received.length = std::size_t(packet.size());
        received.flags = flags;
        received.control = reinterpret_cast<const std::uint8_t *>(control.constData());
        received.controlLength = std::size_t(control.size());
        received.name = source.isEmpty() ? nullptr : reinterpret_cast<const std::uint8_t *>(source.constData());
        received.nameLength = std::size_t(source.size());
        received.errorQueue = errorQueue;
        const Outcome outcome = icmp::parse(expect, received);
        QCOMPARE(reasonName(outcome.reason), reasonName(Reason(reason)));
        QCOMPARE(int(outcome.verdict), verdict);
        if (verdict == int(Verdict::EchoReply))
            QCOMPARE(outcome.ttl, ttl);
        if (verdict == int(Verdict::IcmpError)) {
            QVERIFY(outcome.icmpType == 3 || outcome.icmpType == 1);
            QCOMPARE(outcome.icmpCode, 1);
        }
    }

    void requestLayout()
    {
        const std::vector<std::uint8_t> packet = buildEchoRequest(expectation(Family::V4, true, 0xfffe));
        QCOMPARE(packet.size(), headerSize + payloadSize);
        QCOMPARE(int(packet[0]), 8);
        QCOMPARE((packet[4] << 8) | packet[5], int(ourId));
        QCOMPARE((packet[6] << 8) | packet[7], 0xfffe);
        QCOMPARE(checksum(packet.data(), packet.size()), std::uint16_t(0));
        QCOMPARE(int(buildEchoRequest(expectation(Family::V6, false))[0]), 128);
    }

    void timestampFromControl()
    {
        Expectation expect = expectation(Family::V4, false);
        const QByteArray packet = reply(Family::V4);
        timespec stamp{1700000000, 123456789};
        const QByteArray control = ttl(Family::V4) + controlMessage(SOL_SOCKET, SO_TIMESTAMPNS, &stamp, sizeof stamp);
        const QByteArray source = name(Family::V4);
        Received received;
        received.data = reinterpret_cast<const std::uint8_t *>(packet.constData());
        received.length = std::size_t(packet.size());
        received.control = reinterpret_cast<const std::uint8_t *>(control.constData());
        received.controlLength = std::size_t(control.size());
        received.name = reinterpret_cast<const std::uint8_t *>(source.constData());
        received.nameLength = std::size_t(source.size());
        const Outcome outcome = icmp::parse(expect, received);
        QCOMPARE(int(outcome.verdict), int(Verdict::EchoReply));
        QVERIFY(outcome.hasTime);
        QCOMPARE(outcome.timeNs, std::int64_t(1700000000123456789));
        QCOMPARE(outcome.ttl, 64);
    }
};

QTEST_GUILESS_MAIN(TestIcmpPacket)
#include "test_icmp_packet.moc"
