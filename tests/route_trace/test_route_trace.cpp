// The route trace engine over real routes: a chain of network namespaces of the test's own
// (this program run again inside `unshare -rnm`), and bad input with nothing to send to.
#include "components/route_trace/route_trace.h"
#include "route_chain_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr const char *childVariable = "ROMARIS_ROUTE_CHILD";
constexpr const char *forgerVariable = "ROMARIS_ROUTE_FORGER";

QHash<QString, QString> childConfig()
{
    QHash<QString, QString> config;
    for (const QString &pair : QString::fromUtf8(qgetenv(childVariable)).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        config.insert(pair.left(equals), pair.mid(equals + 1));
    }
    return config;
}

void say(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

bool writeFile(const char *path, const std::string &text)
{
    const int fd = ::open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

std::uint16_t internetChecksum(const std::uint8_t *data, std::size_t length)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < length; i += 2)
        sum += std::uint32_t(data[i] << 8 | data[i + 1]);
    if (length & 1)
        sum += std::uint32_t(data[length - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return std::uint16_t(~sum);
}

// An IPv4 packet from `from` to `to` carrying the ICMP message (its checksum filled in).
std::vector<std::uint8_t> ipv4Packet(const std::uint8_t from[4], const std::uint8_t to[4], std::vector<std::uint8_t> icmp)
{
    icmp[2] = icmp[3] = 0;
    const std::uint16_t sum = internetChecksum(icmp.data(), icmp.size());
    icmp[2] = std::uint8_t(sum >> 8);
    icmp[3] = std::uint8_t(sum);
    std::vector<std::uint8_t> packet(20 + icmp.size(), 0);
    packet[0] = 0x45;
    packet[2] = std::uint8_t((20 + icmp.size()) >> 8);
    packet[3] = std::uint8_t(20 + icmp.size());
    packet[8] = 62;
    packet[9] = IPPROTO_ICMP;
    std::memcpy(&packet[12], from, 4);
    std::memcpy(&packet[16], to, 4);
    std::copy(icmp.begin(), icmp.end(), packet.begin() + 20);
    return packet;
}

// The probe as a router would quote it: its IPv4 header (TTL spent) and ICMP message, with
// the echo request's checksum made right again after `change`.
std::vector<std::uint8_t> quoted(const std::vector<std::uint8_t> &probe, void (*change)(std::uint8_t *icmp, std::size_t length),
                                 std::size_t keep)
{
    std::vector<std::uint8_t> copy = probe;
    const std::size_t ihl = std::size_t(copy[0] & 0x0f) * 4;
    copy[8] = 1;
    if (change) {
        change(&copy[ihl], copy.size() - ihl);
        copy[ihl + 2] = copy[ihl + 3] = 0;
        const std::uint16_t sum = internetChecksum(&copy[ihl], copy.size() - ihl);
        copy[ihl + 2] = std::uint8_t(sum >> 8);
        copy[ihl + 3] = std::uint8_t(sum);
    }
    copy.resize(std::min(copy.size(), ihl + keep));
    return copy;
}

void flipToken(std::uint8_t *icmp, std::size_t length)
{
    for (std::size_t i = 8; i < length; ++i)
        icmp[i] ^= 0xff;
}

void foreignIdentifier(std::uint8_t *icmp, std::size_t)
{
    icmp[5] ^= 0x5a;
}

// Beside a trace, in the same namespace: for every probe with TTL 2 that leaves through
// the first link ("al"), answers that must never count are sent to the tracing host at once,
// while the probe still waits (its hop is silent): errors and echo replies quoting the
// probe with its token changed, quotes cut short inside the token or before the
// identifier, a foreign identifier, and an inner destination that is not the target. Ends
// when its standard input closes, printing "forged N".
int runForger()
{
    // Packets a host sends reach only the sockets that take every protocol.
    const int capture = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ALL));
    const int raw = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);
    sockaddr_ll link{};
    link.sll_family = AF_PACKET;
    link.sll_protocol = htons(ETH_P_ALL);
    link.sll_ifindex = int(if_nametoindex("al"));
    if (capture < 0 || raw < 0 || link.sll_ifindex == 0
        || ::bind(capture, reinterpret_cast<const sockaddr *>(&link), sizeof link) != 0) {
        std::printf("forger-failed %s\n", std::strerror(errno));
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    const std::uint8_t silentHop[4] = {192, 0, 2, 6}, target[4] = {198, 18, 0, 2}, elsewhere[4] = {198, 18, 0, 99};
    long forged = 0;
    for (;;) {
        pollfd fds[2] = {{capture, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        if (fds[1].revents) {
            char byte;
            if (::read(STDIN_FILENO, &byte, 1) <= 0)
                break;
        }
        if (!(fds[0].revents & POLLIN))
            continue;
        std::vector<std::uint8_t> probe(2048);
        sockaddr_ll from{};
        socklen_t fromLength = sizeof from;
        const ssize_t length = ::recvfrom(capture, probe.data(), probe.size(), 0, reinterpret_cast<sockaddr *>(&from), &fromLength);
        if (length < 28 || from.sll_pkttype != PACKET_OUTGOING || from.sll_protocol != htons(ETH_P_IP))
            continue;
        probe.resize(std::size_t(length));
        const std::size_t ihl = std::size_t(probe[0] & 0x0f) * 4;
        if (probe[9] != IPPROTO_ICMP || probe[8] != 2 || probe.size() < ihl + 8 + 16 || probe[ihl] != 8)
            continue;
        const std::uint8_t *host = &probe[12];
        const auto error = [&](int type, int code, const std::vector<std::uint8_t> &quote) {
            std::vector<std::uint8_t> icmp{std::uint8_t(type), std::uint8_t(code), 0, 0, 0, 0, 0, 0};
            icmp.insert(icmp.end(), quote.begin(), quote.end());
            return ipv4Packet(silentHop, host, icmp);
        };
        const auto reply = [&](void (*change)(std::uint8_t *, std::size_t), std::size_t keep) {
            std::vector<std::uint8_t> icmp(probe.begin() + long(ihl), probe.end());
            icmp[0] = 0;
            if (change)
                change(icmp.data(), icmp.size());
            icmp.resize(std::min(icmp.size(), keep));
            return ipv4Packet(target, host, icmp);
        };
        std::vector<std::uint8_t> elsewhereQuote = quoted(probe, nullptr, 64);
        std::memcpy(&elsewhereQuote[16], elsewhere, 4);
        const std::vector<std::vector<std::uint8_t>> packets{
            error(11, 0, quoted(probe, flipToken, 64)),         // time exceeded, the token changed
            error(11, 0, quoted(probe, flipToken, 8 + 8)),      // cut short inside the token
            error(11, 0, quoted(probe, nullptr, 4)),            // cut short before the identifier
            error(11, 0, quoted(probe, foreignIdentifier, 64)), // someone else's probe
            error(11, 0, elsewhereQuote),                       // a probe to another destination
            error(3, 1, quoted(probe, flipToken, 64)),          // unreachable, the token changed
            reply(flipToken, 64),                               // echo reply, the token changed
            reply(nullptr, 8),                                  // echo reply without its payload
            reply(foreignIdentifier, 64),                       // someone else's echo reply
        };
        for (const std::vector<std::uint8_t> &packet : packets) {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            std::memcpy(&to.sin_addr, host, 4);
            if (::sendto(raw, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to) == ssize_t(packet.size()))
                ++forged;
        }
    }
    std::printf("forged %ld\n", forged);
    return 0;
}

// Inside the namespaces: builds the chain, runs one trace and reports every hop as a line
// "hop <n> <addresses|-> <sent> <received> <unreachable reason|->".
int runChild(int argc, char **argv)
{
    const QHash<QString, QString> config = childConfig();
    QStringList words = config.value(QStringLiteral("scenario")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    QProcess chain;
    chain.start(QStringLiteral("/bin/sh"), QStringList{QStringLiteral(ROUTE_CHAIN_SCRIPT)} + words);
    if (!chain.waitForFinished(30000) || chain.exitCode() != 0) {
        say(QStringLiteral("setup-failed ") + QString::fromUtf8(chain.readAllStandardError()));
        return 2;
    }
    // The datagram socket where the namespace allows it to our group; else (a new
    // namespace allows it to nobody) the helper.
    const bool datagram = config.value(QStringLiteral("sockets")) == QLatin1String("dgram");
    const std::string range = std::to_string(::getgid()) + ' ' + std::to_string(::getgid());
    if (datagram && !writeFile("/proc/sys/net/ipv4/ping_group_range", range)) {
        say(QStringLiteral("setup-failed ping_group_range"));
        return 2;
    }
    // Names of the hops that exist only in these namespaces; the resolver asks no server.
    if (config.contains(QStringLiteral("names"))) {
        char path[] = "/tmp/romaris-route-hosts-XXXXXX";
        const int fd = ::mkstemp(path);
        const std::string hosts = "192.0.2.2 r1.route.test\n192.0.2.10 xn--2c0as45a.route.test\n2001:db8:b::2 r2.route.test\n";
        const bool written = fd >= 0 && ::write(fd, hosts.data(), hosts.size()) == ssize_t(hosts.size());
        if (fd >= 0)
            ::close(fd);
        const bool mounted = written && ::mount(path, "/etc/hosts", nullptr, MS_BIND, nullptr) == 0;
        ::unlink(path);
        if (!mounted) {
            say(QStringLiteral("setup-failed hosts"));
            return 2;
        }
    }
    QCoreApplication app(argc, argv);
    // Another program pings the same target all along: its replies are never ours.
    QProcess other;
    if (config.contains(QStringLiteral("otherping")) && !QStandardPaths::findExecutable(QStringLiteral("ping")).isEmpty())
        other.start(QStringLiteral("ping"), {QStringLiteral("-c"), QStringLiteral("50"), QStringLiteral("-i"),
                                             QStringLiteral("0.05"), config.value(QStringLiteral("target"))});
    // Forged answers to every probe of the silent hop, sent by a process of its own.
    QProcess forger;
    if (config.contains(QStringLiteral("forge"))) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(forgerVariable), QStringLiteral("1"));
        forger.setProcessEnvironment(env);
        forger.start(QCoreApplication::applicationFilePath(), QStringList{});
        if (!forger.waitForReadyRead(5000) || !forger.readLine().startsWith("ready")) {
            say(QStringLiteral("setup-failed forger ") + QString::fromUtf8(forger.readAll()));
            return 2;
        }
    }
    route_trace::RouteTrace trace;
    trace.setLookupNames(config.contains(QStringLiteral("names")));
    route_trace::Settings settings;
    settings.target = config.value(QStringLiteral("target"));
    settings.rounds = config.value(QStringLiteral("rounds"), QStringLiteral("3")).toInt();
    settings.intervalMs = 200;
    settings.timeoutMs = config.value(QStringLiteral("timeout"), QStringLiteral("1000")).toInt();
    settings.maxHops = 8;
    QElapsedTimer clock;
    QObject::connect(&trace, &route_trace::RouteTrace::finished, &app, [&] {
        say(QStringLiteral("kind %1").arg(trace.socketKind() == route_trace::RouteTrace::SocketKind::Datagram ? "dgram" : "helper"));
        say(QStringLiteral("state ") + trace.stateSentence());
        say(QStringLiteral("target %1").arg(trace.targetHop()));
        say(QStringLiteral("elapsed %1").arg(clock.elapsed()));
        say(QStringLiteral("ignored %1").arg(trace.ignoredAnswers()));
        // Names come in the background: given a moment after the end, every one is there.
        if (config.contains(QStringLiteral("names"))) {
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < 5000) {
                int named = 0;
                for (const route_trace::Hop &hop : trace.hops())
                    named += route_trace::nameText(hop).isEmpty() ? 0 : 1;
                if (named >= config.value(QStringLiteral("names")).toInt())
                    break;
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            }
            for (const route_trace::Hop &hop : trace.hops())
                say(QStringLiteral("name %1 %2").arg(hop.number).arg(route_trace::nameText(hop)));
        }
        for (const route_trace::Hop &hop : trace.hops()) {
            say(QStringLiteral("hop %1 %2 %3 %4 %5")
                    .arg(hop.number)
                    .arg(hop.addresses.isEmpty() ? QStringLiteral("-") : hop.addresses.join(QLatin1Char(',')))
                    .arg(hop.sent())
                    .arg(hop.received())
                    .arg(hop.unreachable.isEmpty() ? QStringLiteral("-") : hop.unreachable));
        }
        app.quit();
    });
    clock.start();
    trace.start(settings);
    app.exec();
    if (other.state() != QProcess::NotRunning) {
        other.kill();
        other.waitForFinished(2000);
    }
    if (forger.state() != QProcess::NotRunning) {
        forger.closeWriteChannel();
        if (!forger.waitForFinished(5000))
            forger.kill();
        say(QString::fromUtf8(forger.readAllStandardOutput()).trimmed());
    }
    return 0;
}

struct HopLine {
    QString addresses;
    int sent = 0;
    int received = 0;
    QString unreachable;
};

struct ChildRun {
    bool ran = false;
    QStringList lines;
    QString errors;
    QString value(const QString &key) const
    {
        for (const QString &line : lines) {
            if (line.startsWith(key + QLatin1Char(' ')))
                return line.mid(key.size() + 1);
        }
        return {};
    }
    QList<HopLine> hops() const
    {
        QList<HopLine> out;
        for (const QString &line : lines) {
            const QStringList parts = line.split(QLatin1Char(' '));
            if (parts.size() == 6 && parts.at(0) == QLatin1String("hop"))
                out.append({parts.at(2), parts.at(3).toInt(), parts.at(4).toInt(), parts.at(5)});
        }
        return out;
    }
};

} // namespace

class TestRouteTrace : public QObject {
    Q_OBJECT

    ChildRun runChild(const QString &config)
    {
        ChildRun run;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(childVariable), config);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("unshare"), {QStringLiteral("-rnm"), QCoreApplication::applicationFilePath()});
        if (!process.waitForStarted(5000))
            return run;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished(2000);
        }
        run.ran = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        run.lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        run.errors = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

private Q_SLOTS:
    // Every hop of the chain in IPv4 and IPv6, on the datagram socket and through the helper.
    void chain_data()
    {
        QTest::addColumn<QString>("sockets");
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<bool>("v6");
        QTest::addColumn<QStringList>("expected"); // each hop's address, "-" for a silent one
        QTest::addColumn<QString>("unreachable");  // the reason at the last hop, "-" when the target answers

        const QStringList v4{QStringLiteral("192.0.2.2"), QStringLiteral("192.0.2.6"), QStringLiteral("192.0.2.10"), QStringLiteral("198.18.0.2")};
        const QStringList v6{QStringLiteral("2001:db8:a::2"), QStringLiteral("2001:db8:b::2"), QStringLiteral("2001:db8:c::2"), QStringLiteral("2001:db8:d::2")};
        const QString none = QStringLiteral("-");
        for (const QString &sockets : {QStringLiteral("dgram"), QStringLiteral("helper")}) {
            const auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s %s", qPrintable(sockets), name); };
            row("v4") << sockets << QString() << false << v4 << none;
            row("v6") << sockets << QString() << true << v6 << none;
            row("v4 silent hop") << sockets << QStringLiteral("silent") << false
                                 << QStringList{v4[0], none, v4[2], v4[3]} << none;
            row("v6 silent hop") << sockets << QStringLiteral("silent") << true
                                 << QStringList{v6[0], none, v6[2], v6[3]} << none;
            row("v4 unreachable") << sockets << QStringLiteral("unreachable") << false
                                  << v4.mid(0, 3) << QStringLiteral("ホストに到達できません");
            row("v6 unreachable") << sockets << QStringLiteral("unreachable") << true
                                  << v6.mid(0, 3) << QStringLiteral("宛先への経路がありません");
        }
    }
    void chain()
    {
        QFETCH(QString, sockets);
        QFETCH(QString, scenario);
        QFETCH(bool, v6);
        QFETCH(QStringList, expected);
        QFETCH(QString, unreachable);
        SKIP_WITHOUT_ROUTE_CHAIN();
        const QString target = v6 ? QStringLiteral("2001:db8:d::2") : QStringLiteral("198.18.0.2");
        const ChildRun run = runChild(QStringLiteral("sockets=%1;scenario=%2;target=%3;rounds=3;otherping=1")
                                          .arg(sockets, scenario, target));
        const QString all = run.lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + run.errors;
        QVERIFY2(run.ran, qPrintable(all));
        QCOMPARE(run.value(QStringLiteral("kind")), sockets);
        const QList<HopLine> hops = run.hops();
        QCOMPARE(hops.size(), expected.size());
        for (qsizetype i = 0; i < hops.size(); ++i) {
            const HopLine &hop = hops.at(i);
            QVERIFY2(hop.addresses == expected.at(i), qPrintable(all));
            QCOMPARE(hop.sent, 3);
            // A silent hop answers nothing, the others every probe, and none more than sent.
            QCOMPARE(hop.received, expected.at(i) == QLatin1String("-") ? 0 : 3);
        }
        QCOMPARE(hops.last().unreachable, unreachable);
        if (unreachable == QLatin1String("-")) {
            QCOMPARE(run.value(QStringLiteral("target")), QString::number(expected.size()));
            QCOMPARE(run.value(QStringLiteral("state")), QStringLiteral("経路テストが終わりました。"));
        } else {
            QCOMPARE(run.value(QStringLiteral("target")), QStringLiteral("-1"));
        }
    }

    // Every second probe that crosses from r1 to r2 is dropped: the loss shows from hop 2 on,
    // never at hop 1.
    void lossOnOneLink_data()
    {
        QTest::addColumn<QString>("sockets");
        QTest::addColumn<bool>("v6");
        QTest::newRow("dgram v4") << QStringLiteral("dgram") << false;
        QTest::newRow("helper v6") << QStringLiteral("helper") << true;
    }
    void lossOnOneLink()
    {
        QFETCH(QString, sockets);
        QFETCH(bool, v6);
        SKIP_WITHOUT_ROUTE_CHAIN();
        const QString target = v6 ? QStringLiteral("2001:db8:d::2") : QStringLiteral("198.18.0.2");
        const ChildRun run = runChild(QStringLiteral("sockets=%1;scenario=loss;target=%2;rounds=8;timeout=500").arg(sockets, target));
        const QString all = run.lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + run.errors;
        QVERIFY2(run.ran, qPrintable(all));
        const QList<HopLine> hops = run.hops();
        QVERIFY2(hops.size() == 4, qPrintable(all));
        QCOMPARE(hops.at(0).received, hops.at(0).sent);
        for (qsizetype i = 1; i < hops.size(); ++i) {
            QVERIFY2(hops.at(i).received < hops.at(i).sent, qPrintable(all));
            QVERIFY2(hops.at(i).received > 0, qPrintable(all));
        }
    }

    // Forged answers to the probes of a silent hop arrive while those probes wait, through
    // real sockets: none is counted, and the figures are those of the silent hop's trace.
    void forgedAnswers_data()
    {
        QTest::addColumn<QString>("sockets");
        QTest::newRow("dgram") << QStringLiteral("dgram");
        QTest::newRow("helper") << QStringLiteral("helper");
    }
    void forgedAnswers()
    {
        QFETCH(QString, sockets);
        SKIP_WITHOUT_ROUTE_CHAIN();
        const ChildRun run = runChild(QStringLiteral("sockets=%1;scenario=silent;target=198.18.0.2;rounds=3;forge=1").arg(sockets));
        const QString all = run.lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + run.errors;
        QVERIFY2(run.ran, qPrintable(all));
        QCOMPARE(run.value(QStringLiteral("kind")), sockets);
        // Nine forgeries for each of the three probes of hop 2, all sent while it waited.
        QVERIFY2(run.value(QStringLiteral("forged")).toInt() >= 27, qPrintable(all));
        const QList<HopLine> hops = run.hops();
        QVERIFY2(hops.size() == 4, qPrintable(all));
        const QStringList addresses{QStringLiteral("192.0.2.2"), QStringLiteral("-"), QStringLiteral("192.0.2.10"), QStringLiteral("198.18.0.2")};
        for (qsizetype i = 0; i < hops.size(); ++i) {
            QVERIFY2(hops.at(i).addresses == addresses.at(i), qPrintable(all));
            QCOMPARE(hops.at(i).sent, 3);
            QCOMPARE(hops.at(i).received, i == 1 ? 0 : 3);
            QCOMPARE(hops.at(i).unreachable, QStringLiteral("-"));
        }
        QCOMPARE(run.value(QStringLiteral("target")), QStringLiteral("4"));
        QCOMPARE(run.value(QStringLiteral("state")), QStringLiteral("経路テストが終わりました。"));
        // The datagram socket hands the trace every forgery that carries its identifier; the
        // trace sets each aside. The helper sets them aside itself.
        if (sockets == QLatin1String("dgram"))
            QVERIFY2(run.value(QStringLiteral("ignored")).toInt() >= 3, qPrintable(all));
    }

    // Names of hop addresses arrive in the background and are shown beside them.
    void names_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("v4") << QStringLiteral("198.18.0.2")
                            << QStringList{QStringLiteral("name 1 r1.route.test"), QStringLiteral("name 3 経路.route.test")};
        QTest::newRow("v6") << QStringLiteral("2001:db8:d::2") << QStringList{QStringLiteral("name 2 r2.route.test")};
    }
    void names()
    {
        QFETCH(QString, target);
        QFETCH(QStringList, names);
        SKIP_WITHOUT_ROUTE_CHAIN();
        const ChildRun run = runChild(QStringLiteral("sockets=dgram;target=%1;rounds=1;names=%2").arg(target).arg(names.size()));
        const QString all = run.lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + run.errors;
        QVERIFY2(run.ran, qPrintable(all));
        for (const QString &name : names)
            QVERIFY2(run.lines.contains(name), qPrintable(all));
    }

    // Typed text that names no target ends the trace at once with a sentence; nothing is
    // sent, nothing runs.
    void badInput_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("empty") << QString() << QStringLiteral("テストするアドレスが空です。");
        QTest::newRow("blanks") << QStringLiteral(" \u3000 ") << QStringLiteral("テストするアドレスが空です。");
        QTest::newRow("very long") << QString(300, QLatin1Char('a')) << QStringLiteral("宛先が長すぎます（300文字）。ホスト名は253文字までです。");
        QTest::newRow("long label") << QString(64, QLatin1Char('a')) + QStringLiteral(".jp")
                                    << QStringLiteral("宛先の1番目のラベル（点で区切られた部分）が長すぎます（64バイト）。ラベルは63バイトまでです。");
        QTest::newRow("line break") << QStringLiteral("127.0.0.1\nrm") << QStringLiteral("「127.0.0.1␊rm」はアドレスにもホスト名にも使えない文字列です。");
        QTest::newRow("shell") << QStringLiteral("$(touch /tmp/romaris-route-shell)") << QStringLiteral("「$(touch /tmp/romaris-route-shell)」はアドレスにもホスト名にも使えない文字列です。");
        QTest::newRow("semicolon") << QStringLiteral("a;touch /tmp/romaris-route-shell") << QStringLiteral("「a;touch /tmp/romaris-route-shell」はアドレスにもホスト名にも使えない文字列です。");
        QTest::newRow("invalid name") << QStringLiteral("存在しない.invalid") << QStringLiteral("ホスト名「存在しない.invalid」は存在しない名前のために予約されています。");
        QTest::newRow("zero") << QStringLiteral("0") << QStringLiteral("「0」は宛先を指さないアドレス（未指定アドレス）なので、経路を調べられません。");
        QTest::newRow("unspecified v6") << QStringLiteral("::") << QStringLiteral("「::」は宛先を指さないアドレス（未指定アドレス）なので、経路を調べられません。");
        QTest::newRow("zone id") << QStringLiteral("fe80::1%lo") << QStringLiteral("「fe80::1%lo」はゾーン ID 付きのリンクローカルアドレスです。リンクローカルの宛先には中継がないので、経路を調べられません。");
        QTest::newRow("unknown zone") << QStringLiteral("fe80::1%nosuch0") << QStringLiteral("アドレス「fe80::1%nosuch0」のゾーン「nosuch0」に当たるネットワークインターフェースがこのコンピュータにありません。");
        QTest::newRow("multicast") << QStringLiteral("224.0.0.1") << QStringLiteral("「224.0.0.1」は一つの相手を指すアドレスではないので、経路を調べられません。");
    }
    void badInput()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sentence);
        QFile::remove(QStringLiteral("/tmp/romaris-route-shell"));
        route_trace::RouteTrace trace;
        QSignalSpy finished(&trace, &route_trace::RouteTrace::finished);
        route_trace::Settings settings;
        settings.target = typed;
        QVERIFY(trace.start(settings));
        QVERIFY(finished.wait(5000));
        QCOMPARE(trace.state(), route_trace::RouteTrace::State::CannotRun);
        QCOMPARE(trace.failureReason(), sentence);
        QCOMPARE(trace.stateSentence(), QStringLiteral("経路テストを実行できません：") + sentence);
        QCOMPARE(trace.roundsSent(), 0);
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/romaris-route-shell")));
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(forgerVariable))
        return runForger();
    if (qEnvironmentVariableIsSet(childVariable))
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestRouteTrace test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_route_trace.moc"
