// The metrics: the exposition text, the address of the server and its sentences, and the
// server on real sockets of 127.0.0.1, with clients that send nothing, too much or too many
// connections.
#include "components/metrics/metrics_endpoint.h"
#include "components/metrics/metrics_registry.h"
#include "components/metrics/metrics_server.h"
#include "metrics/http_client.h"

#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace metrics;
using namespace Qt::StringLiterals;

namespace {

// "R34/64" a reply in 34 µs with TTL 64, "L" a loss; one sample per word.
QList<Sample> samples(const QString &text)
{
    QList<Sample> list;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        Sample s;
        if (word.startsWith(u'R')) {
            s.replied = true;
            s.microseconds = word.mid(1).section(u'/', 0, 0).toLongLong();
            s.ttl = word.section(u'/', 1, 1).toInt();
        }
        list << s;
    }
    return list;
}

QByteArray renderOf(const QString &target, const QString &text)
{
    MetricsRegistry registry;
    for (const Sample &s : samples(text))
        registry.record(target, s);
    return registry.render();
}

// The buckets' lines of a target "t", from the cumulative counts of the 15 buckets.
QByteArray bucketLines(const QList<int> &counts)
{
    static const char *const bounds[] = {"0.0001", "0.00025", "0.0005", "0.001", "0.0025", "0.005", "0.01", "0.025",
                                         "0.05",   "0.1",     "0.25",   "0.5",   "1",      "2.5",   "+Inf"};
    QByteArray lines;
    for (int i = 0; i < 15; ++i)
        lines += QByteArray("romaris_ping_rtt_seconds_bucket{target=\"t\",le=\"") + bounds[i] + "\"} "
            + QByteArray::number(counts[i]) + '\n';
    return lines;
}

// Opens a TCP connection to 127.0.0.1:port without waiting; -1 when the socket fails.
int openConnection(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

Endpoint loopbackAnyPort()
{
    Endpoint endpoint;
    endpoint.address = QHostAddress(QHostAddress::LocalHost);
    endpoint.port = 0;
    return endpoint;
}

} // namespace

class TestMetrics : public QObject {
    Q_OBJECT

    // A server with one target's figures, on a free port of 127.0.0.1.
    MetricsRegistry registry;
    std::unique_ptr<MetricsServer> server;

    void startServer(int idleMs)
    {
        registry.clear();
        for (const Sample &s : samples(u"R34/64 L R1500/63"_s))
            registry.record(u"127.0.0.1"_s, s);
        server = std::make_unique<MetricsServer>([this] { return registry.render(); }, idleMs);
        const QString problem = server->listen(loopbackAnyPort());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // The server answers /metrics with the registry's whole text.
    void checkServes()
    {
        const HttpResponse response = httpGet(server->port(), "/metrics");
        QCOMPARE(response.status, 200);
        QCOMPARE(response.body, registry.render());
    }

private Q_SLOTS:
    void cleanup()
    {
        server.reset();
    }

    // The whole exposition of one target, byte for byte.
    void wholeText()
    {
        const QByteArray expected =
            "# HELP probe_success Whether the latest test of the target got a reply (1) or not (0).\n"
            "# TYPE probe_success gauge\n"
            "probe_success{target=\"t\"} 1\n"
            "# HELP romaris_ping_sent_total ICMP echo requests sent to the target.\n"
            "# TYPE romaris_ping_sent_total counter\n"
            "romaris_ping_sent_total{target=\"t\"} 3\n"
            "# HELP romaris_ping_received_total ICMP echo replies received from the target.\n"
            "# TYPE romaris_ping_received_total counter\n"
            "romaris_ping_received_total{target=\"t\"} 2\n"
            "# HELP romaris_ping_rtt_seconds Response time of the target's replies in seconds.\n"
            "# TYPE romaris_ping_rtt_seconds histogram\n"
            + bucketLines({1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2})
            + "romaris_ping_rtt_seconds_sum{target=\"t\"} 0.001534\n"
              "romaris_ping_rtt_seconds_count{target=\"t\"} 2\n"
              "# HELP romaris_ping_last_ttl TTL of the target's latest reply.\n"
              "# TYPE romaris_ping_last_ttl gauge\n"
              "romaris_ping_last_ttl{target=\"t\"} 63\n";
        QCOMPARE(renderOf(u"t"_s, u"R34/64 L R1500/63"_s), expected);
    }

    // Single lines of the exposition for a target "t".
    void lines_data()
    {
        QTest::addColumn<QString>("tests");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("latest lost") << u"R34/64 L"_s << QByteArray("probe_success{target=\"t\"} 0\n");
        QTest::newRow("TTL of the latest reply") << u"R34/64 L"_s << QByteArray("romaris_ping_last_ttl{target=\"t\"} 64\n");
        QTest::newRow("on the bounds") << u"R100/1 R2500000/1 R3000000/1"_s
                                       << bucketLines({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3});
        QTest::newRow("just above a bound") << u"R101/1"_s << bucketLines({0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
        QTest::newRow("no reply: empty histogram") << u"L L"_s
                                                   << bucketLines({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
                + "romaris_ping_rtt_seconds_sum{target=\"t\"} 0\nromaris_ping_rtt_seconds_count{target=\"t\"} 0\n";
        QTest::newRow("sum of seconds") << u"R1/1 R2/1 R250000/1"_s << QByteArray("romaris_ping_rtt_seconds_sum{target=\"t\"} 0.250003\n");
    }
    void lines()
    {
        QFETCH(QString, tests);
        QFETCH(QByteArray, line);
        const QByteArray text = renderOf(u"t"_s, tests);
        QVERIFY2(text.contains(line), text.constData());
    }

    void noTTLWithoutAReply()
    {
        const QByteArray text = renderOf(u"t"_s, u"L L"_s);
        QVERIFY(text.contains("# TYPE romaris_ping_last_ttl gauge\n"));
        QVERIFY(!text.contains("romaris_ping_last_ttl{"));
        QVERIFY(text.contains("romaris_ping_sent_total{target=\"t\"} 2\n"));
        QVERIFY(text.contains("romaris_ping_received_total{target=\"t\"} 0\n"));
    }

    void numbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << u"0"_s;
        QTest::newRow("one") << 1.0 << u"1"_s;
        QTest::newRow("a bound") << 0.0001 << u"0.0001"_s;
        QTest::newRow("a sum") << 0.001534 << u"0.001534"_s;
        QTest::newRow("a microsecond") << 0.000001 << u"0.000001"_s;
        QTest::newRow("large") << 1e20 << u"1e+20"_s;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << u"+Inf"_s;
    }
    void numbers()
    {
        QFETCH(double, value);
        QTEST(numberText(value), "text");
    }

    // Label values: backslash, double quote and line feed escaped; other text as UTF-8.
    void labelEscaping_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("label");
        QTest::newRow("plain") << u"127.0.0.1"_s << QByteArray("target=\"127.0.0.1\"");
        QTest::newRow("backslash") << u"a\\b"_s << QByteArray("target=\"a\\\\b\"");
        QTest::newRow("quote") << u"a\"b"_s << QByteArray("target=\"a\\\"b\"");
        QTest::newRow("line feed") << u"a\nb"_s << QByteArray("target=\"a\\nb\"");
        QTest::newRow("all three") << u"\\\"\n"_s << QByteArray("target=\"\\\\\\\"\\n\"");
        QTest::newRow("Japanese") << u"例え.jp"_s << QString(u"target=\"例え.jp\""_s).toUtf8();
    }
    void labelEscaping()
    {
        QFETCH(QString, target);
        QFETCH(QByteArray, label);
        const QByteArray text = renderOf(target, u"R34/64"_s);
        QVERIFY2(text.contains("probe_success{" + label + "} 1\n"), text.constData());
        QVERIFY(text.contains("romaris_ping_rtt_seconds_bucket{" + label + ",le=\"+Inf\"} 1\n"));
        // Every line is a comment or one sample: nothing the target held broke a line.
        for (const QByteArray &line : text.split('\n'))
            QVERIFY2(line.isEmpty() || line.startsWith('#') || line.count('{') == 1, line.constData());
    }

    // Targets keep the order of their first test, each with its own figures.
    void severalTargets()
    {
        MetricsRegistry registry;
        registry.record(u"b"_s, samples(u"L"_s)[0]);
        registry.record(u"a"_s, samples(u"R10/5"_s)[0]);
        registry.record(u"b"_s, samples(u"R20/6"_s)[0]);
        const QByteArray text = registry.render();
        QVERIFY(text.indexOf("probe_success{target=\"b\"} 1") < text.indexOf("probe_success{target=\"a\"} 1"));
        QCOMPARE(registry.figures(u"b"_s).sent, qint64(2));
        QCOMPARE(registry.figures(u"a"_s).sent, qint64(1));
        QCOMPARE(registry.figures(u"a"_s).lastTtl, 5);
        QCOMPARE(registry.targetCount(), 2);
        QCOMPARE(registry.figures(u"none"_s).sent, qint64(0));
    }

    void endpoints_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("endpoint"); // empty: refused
        QTest::newRow("IPv4") << u"127.0.0.1:9464"_s << u"127.0.0.1:9464"_s;
        QTest::newRow("IPv6") << u"[::1]:9100"_s << u"[::1]:9100"_s;
        QTest::newRow("port alone") << u"9464"_s << u"127.0.0.1:9464"_s;
        QTest::newRow("colon and port") << u":8080"_s << u"127.0.0.1:8080"_s;
        QTest::newRow("localhost") << u"localhost:9464"_s << u"127.0.0.1:9464"_s;
        QTest::newRow("full width") << u"１２７．０．０．１：９４６４"_s << u"127.0.0.1:9464"_s;
        QTest::newRow("any address") << u"0.0.0.0:9464"_s << u"0.0.0.0:9464"_s;
        QTest::newRow("spaces around") << u" 127.0.0.1:9464 "_s << u"127.0.0.1:9464"_s;
        QTest::newRow("empty") << u""_s << QString();
        QTest::newRow("port 0") << u"127.0.0.1:0"_s << QString();
        QTest::newRow("port too big") << u"127.0.0.1:65536"_s << QString();
        QTest::newRow("port not a number") << u"127.0.0.1:http"_s << QString();
        QTest::newRow("no port") << u"127.0.0.1:"_s << QString();
        QTest::newRow("a name") << u"example.com:9464"_s << QString();
        QTest::newRow("IPv6 without brackets") << u"::1:9464"_s << QString();
        QTest::newRow("IPv6 bracket unclosed") << u"[::1:9464"_s << QString();
        QTest::newRow("IPv6 with zone") << u"[fe80::1%lo]:9464"_s << QString();
    }
    void endpoints()
    {
        QFETCH(QString, text);
        QFETCH(QString, endpoint);
        const Endpoint parsed = parseEndpoint(text);
        if (endpoint.isEmpty()) {
            QVERIFY(!parsed.isValid());
            QVERIFY2(parsed.error.contains(u"メトリクス"_s), qPrintable(parsed.error));
        } else {
            QVERIFY2(parsed.isValid(), qPrintable(parsed.error));
            QCOMPARE(parsed.text(), endpoint);
        }
    }

    void exposureWarnings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("warned");
        QTest::newRow("127.0.0.1") << u"127.0.0.1:9464"_s << false;
        QTest::newRow("127.0.0.2") << u"127.0.0.2:9464"_s << false;
        QTest::newRow("::1") << u"[::1]:9464"_s << false;
        QTest::newRow("0.0.0.0") << u"0.0.0.0:9464"_s << true;
        QTest::newRow("::") << u"[::]:9464"_s << true;
        QTest::newRow("192.0.2.1") << u"192.0.2.1:9464"_s << true;
    }
    void exposureWarnings()
    {
        QFETCH(QString, text);
        QFETCH(bool, warned);
        const QString warning = exposureWarning(parseEndpoint(text));
        QCOMPARE(!warning.isEmpty(), warned);
        if (warned)
            QVERIFY2(warning.startsWith(u"警告："_s) && warning.contains(parseEndpoint(text).text()), qPrintable(warning));
    }

    // A port in use and an address this machine does not have give a Japanese sentence.
    void bindFailures()
    {
        startServer(5000);
        MetricsServer second([] { return QByteArray(); });
        Endpoint taken = loopbackAnyPort();
        taken.port = server->port();
        QString problem = second.listen(taken);
        QCOMPARE(problem, u"メトリクスを 127.0.0.1:%1 で公開できません（このポートはほかのプログラムが使っています）。別のポートを指定してください。"_s
                              .arg(server->port()));
        QVERIFY(!second.isListening());
        problem = second.listen(parseEndpoint(u"192.0.2.1:9464"_s)); // documentation range: never on this machine
        QVERIFY2(problem.contains(u"このコンピュータにないアドレスです"_s), qPrintable(problem));
        checkServes();
    }

    // Only GET /metrics and GET / are served; anything else gets its status and the
    // connection closes after every answer.
    void pathsAndStatuses_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("GET /metrics") << QByteArray("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n") << 200
                                      << QByteArray("text/plain; version=0.0.4; charset=utf-8");
        QTest::newRow("GET /metrics?query") << QByteArray("GET /metrics?a=b HTTP/1.1\r\n\r\n") << 200
                                            << QByteArray("text/plain; version=0.0.4; charset=utf-8");
        QTest::newRow("HTTP/1.0 and LF only") << QByteArray("GET /metrics HTTP/1.0\n\n") << 200
                                              << QByteArray("text/plain; version=0.0.4; charset=utf-8");
        QTest::newRow("GET /") << QByteArray("GET / HTTP/1.1\r\n\r\n") << 200 << QByteArray("text/html; charset=utf-8");
        QTest::newRow("another path") << QByteArray("GET /metrics/x HTTP/1.1\r\n\r\n") << 404 << QByteArray();
        QTest::newRow("a file") << QByteArray("GET /etc/passwd HTTP/1.1\r\n\r\n") << 404 << QByteArray();
        QTest::newRow("POST") << QByteArray("POST /metrics HTTP/1.1\r\nContent-Length: 0\r\n\r\n") << 405 << QByteArray();
        QTest::newRow("HEAD") << QByteArray("HEAD / HTTP/1.1\r\n\r\n") << 405 << QByteArray();
        QTest::newRow("DELETE") << QByteArray("DELETE /metrics HTTP/1.1\r\n\r\n") << 405 << QByteArray();
        QTest::newRow("no HTTP") << QByteArray("hello\r\n\r\n") << 400 << QByteArray();
        QTest::newRow("no path") << QByteArray("GET HTTP/1.1\r\n\r\n") << 400 << QByteArray();
        QTest::newRow("absolute form") << QByteArray("GET http://x/metrics HTTP/1.1\r\n\r\n") << 400 << QByteArray();
    }
    void pathsAndStatuses()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        startServer(5000);
        const HttpResponse response = httpExchange(server->port(), request);
        QVERIFY(response.closed);
        QCOMPARE(response.status, status);
        QCOMPARE(response.header("Content-Length").toInt(), response.body.size());
        if (!contentType.isEmpty())
            QCOMPARE(response.header("Content-Type"), contentType);
        if (status == 405)
            QCOMPARE(response.header("Allow"), QByteArray("GET"));
        if (status == 200 && contentType.startsWith("text/plain"))
            QCOMPARE(response.body, registry.render());
        if (status == 200 && contentType.startsWith("text/html"))
            QVERIFY(QString::fromUtf8(response.body).contains(u"<a href=\"/metrics\">"_s));
        QTRY_COMPARE(server->connectionCount(), 0);
    }

    // A client that connects and sends nothing, or half a request, is cut off when its
    // time is up; the server answers others meanwhile.
    void silentClientsAreCutOff_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("half a request") << QByteArray("GET /metrics HTTP/1.1\r\nHost:");
    }
    void silentClientsAreCutOff()
    {
        QFETCH(QByteArray, sent);
        constexpr int idleMs = 400;
        startServer(idleMs);
        QTcpSocket silent;
        silent.connectToHost(u"127.0.0.1"_s, server->port());
        QVERIFY(silent.waitForConnected(5000));
        silent.write(sent);
        QElapsedTimer timer;
        timer.start();
        QTRY_COMPARE_WITH_TIMEOUT(server->connectionCount(), 1, 2000);
        checkServes(); // answered while the silent one waits
        QTRY_COMPARE_WITH_TIMEOUT(silent.state(), QAbstractSocket::UnconnectedState, 5000);
        QVERIFY2(timer.elapsed() >= idleMs - 50, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(silent.readAll(), QByteArray()); // cut off without an answer
        QTRY_COMPARE(server->connectionCount(), 0);
        checkServes();
    }

    // 1 MB of request: cut off at 8 KB with 431 (or closed), and the server goes on.
    void oversizedRequests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("1 MB of header") << "GET /metrics HTTP/1.1\r\nX-Filler: " + QByteArray(1 << 20, 'a') + "\r\n\r\n";
        QTest::newRow("1 MB without a line end") << QByteArray(1 << 20, 'G');
        QTest::newRow("just over 8 KB") << "GET /metrics HTTP/1.1\r\nX: " + QByteArray(8192, 'a') + "\r\n\r\n";
    }
    void oversizedRequests()
    {
        QFETCH(QByteArray, request);
        startServer(2000);
        const HttpResponse response = httpExchange(server->port(), request);
        QVERIFY(response.closed);
        QVERIFY2(response.status == 431 || response.status == 0, response.head.constData());
        QTRY_COMPARE(server->connectionCount(), 0);
        checkServes();
        // A request of just under the limit is still served.
        const QByteArray filler(8192 - 64, 'b');
        const HttpResponse large = httpExchange(server->port(), "GET /metrics HTTP/1.1\r\nX: " + filler + "\r\n\r\n");
        QCOMPARE(large.status, 200);
    }

    // 1,000 connections at once: never more than 16 held, the rest closed at once, and the
    // server answers /metrics correctly afterwards.
    void thousandConnections()
    {
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        if (limit.rlim_cur < 1200 && limit.rlim_max >= 1200) {
            limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        if (limit.rlim_cur < 1200)
            QSKIP("this process may not open 1,200 descriptors (RLIMIT_NOFILE)");
        constexpr int idleMs = 1000;
        startServer(idleMs);
        QList<int> sockets;
        int most = 0;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] { most = std::max(most, server->connectionCount()); });
        watch.start(1);
        for (int i = 0; i < 1000; ++i) {
            const int fd = openConnection(server->port());
            QVERIFY(fd >= 0);
            sockets << fd;
            if (i % 50 == 0)
                QCoreApplication::processEvents();
        }
        QTest::qWait(300);
        QVERIFY2(most <= MetricsServer::defaultMaximumConnections, qPrintable(QString::number(most)));
        QVERIFY(server->connectionCount() > 0);
        // Past the idle limit the held ones are cut off, and the server answers again.
        QTRY_COMPARE_WITH_TIMEOUT(server->connectionCount(), 0, 5000);
        checkServes();
        for (const int fd : std::as_const(sockets))
            ::close(fd);
        QTest::qWait(100);
        QVERIFY(most <= MetricsServer::defaultMaximumConnections);
        checkServes();
        QCOMPARE(server->connectionCount(), 0);
    }

    // A client that asks and never reads does not hold up the server: its answer waits in
    // the buffer until its time is up.
    void clientThatDoesNotRead()
    {
        for (int i = 0; i < 5000; ++i)
            registry.record(u"target-%1"_s.arg(i), samples(u"R34/64"_s)[0]);
        MetricsRegistry big = registry;
        server = std::make_unique<MetricsServer>([&big] { return big.render(); }, 1000);
        QVERIFY(server->listen(loopbackAnyPort()).isEmpty());
        QVERIFY(big.render().size() > 4 * 1024 * 1024);
        const int fd = openConnection(server->port());
        QVERIFY(fd >= 0);
        int small = 1024;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        QTest::qWait(50);
        const QByteArray request = "GET /metrics HTTP/1.1\r\n\r\n";
        QCOMPARE(::send(fd, request.constData(), std::size_t(request.size()), MSG_NOSIGNAL), ssize_t(request.size()));
        QTRY_COMPARE_WITH_TIMEOUT(server->scrapes(), qint64(1), 2000);
        const HttpResponse other = httpGet(server->port(), "/");
        QCOMPARE(other.status, 200);
        QTRY_COMPARE_WITH_TIMEOUT(server->connectionCount(), 0, 5000);
        ::close(fd);
        server.reset();
    }
};

QTEST_GUILESS_MAIN(TestMetrics)
#include "test_metrics.moc"
