// A real Prometheus (Debian's prometheus) scrapes the probe on 127.0.0.1 every second: the
// values it stores are the run's own figures. It runs from a temporary configuration and
// storage folder of the test's own, and is stopped and removed at the end.
#include "components/metrics/metrics_registry.h"
#include "components/metrics/metrics_server.h"
#include "metrics/http_client.h"
#include "support/loopback_checks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A port of 127.0.0.1 that nothing listens on now.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// Prometheus in a folder of its own, scraping 127.0.0.1:target every second.
class Prometheus {
public:
    ~Prometheus() { stop(); }

    bool start(quint16 target, QString *problem)
    {
        const QString program = QStandardPaths::findExecutable(u"prometheus"_s);
        if (program.isEmpty()) {
            *problem = u"prometheus is not installed (Debian package prometheus, installed by scripts/setup.sh)"_s;
            return false;
        }
        if (!m_folder.isValid()) {
            *problem = u"no temporary folder"_s;
            return false;
        }
        QFile config(m_folder.filePath(u"prometheus.yml"_s));
        if (!config.open(QIODevice::WriteOnly))
            return *problem = config.errorString(), false;
        config.write(QStringLiteral("global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n  evaluation_interval: 1s\n"
                                    "scrape_configs:\n  - job_name: romaris\n    static_configs:\n"
                                    "      - targets: ['127.0.0.1:%1']\n")
                         .arg(target)
                         .toUtf8());
        config.close();
        m_port = freePort();
        m_process.setProgram(program);
        m_process.setArguments({u"--config.file="_s + config.fileName(),
                                u"--storage.tsdb.path="_s + m_folder.filePath(u"data"_s),
                                u"--web.listen-address=127.0.0.1:%1"_s.arg(m_port),
                                u"--log.level=warn"_s});
        m_process.setWorkingDirectory(m_folder.path());
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return *problem = u"prometheus did not start: "_s + m_process.errorString(), false;
        // Ready once its API answers.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000) {
            if (m_process.state() != QProcess::Running)
                return *problem = u"prometheus ended: "_s + QString::fromLocal8Bit(m_process.readAll()), false;
            if (httpGet(m_port, "/-/ready").status == 200)
                return true;
            QTest::qWait(200);
        }
        *problem = u"prometheus was not ready within 60 s"_s;
        return false;
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(20000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }

    // The value of an instant query whose result is one sample; NaN when there is none.
    double query(const QString &expression)
    {
        QUrlQuery query;
        query.addQueryItem(u"query"_s, expression);
        const QByteArray path = "/api/v1/query?" + query.toString(QUrl::FullyEncoded).toUtf8();
        const HttpResponse response = httpGet(m_port, path);
        const QJsonObject answer = QJsonDocument::fromJson(response.body).object();
        const QJsonArray result = answer.value(u"data"_s).toObject().value(u"result"_s).toArray();
        if (result.size() != 1)
            return std::nan("");
        return result.at(0).toObject().value(u"value"_s).toArray().at(1).toString().toDouble();
    }

    // Waits until Prometheus has scraped the probe at least twice (and up is 1).
    bool waitForTwoScrapes(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            if (query(u"count_over_time(up{job=\"romaris\"}[5m])"_s) >= 2 && query(u"up{job=\"romaris\"}"_s) == 1)
                return true;
            QTest::qWait(250);
        }
        return false;
    }

    QString folder() const { return m_folder.path(); }
    QString output() { return QString::fromLocal8Bit(m_process.readAll()); }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    quint16 m_port = 0;
};

// Why the program cannot test 127.0.0.1 here, in its own words; empty when it can.
QString programCannotPing()
{
    if (icmpBlocked().isEmpty())
        return {};
    QProcess denied;
    denied.start(QStringLiteral(ROMARIS_EXE), {u"--ping"_s, u"127.0.0.1"_s, u"--timeout"_s, u"500"_s});
    denied.waitForFinished(20000);
    if (denied.exitCode() != 2)
        return {};
    return u"the program cannot test 127.0.0.1 here: "_s + QString::fromUtf8(denied.readAllStandardError()).trimmed();
}

// Reads the program's output until it holds `lines` lines or the program ends.
QByteArray readLines(QProcess &program, int lines, int ms)
{
    QElapsedTimer timer;
    timer.start();
    QByteArray out;
    while (out.count('\n') < lines && timer.elapsed() < ms && program.state() == QProcess::Running) {
        program.waitForReadyRead(200);
        out += program.readAllStandardOutput();
    }
    return out;
}

} // namespace

class TestPrometheus : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The probe of the program itself: romaris3 --monitor 127.0.0.1 --metrics. One test
    // is sent at once and the next an hour later, so the figures hold still while
    // Prometheus scrapes; stopped, the program prints its summary, whose figures must be the
    // ones Prometheus stored.
    void scrapesTheProgram()
    {
        const QString denied = programCannotPing();
        if (!denied.isEmpty())
            QSKIP(qPrintable(denied));
        const quint16 port = freePort();
        QProcess program;
        program.start(QStringLiteral(ROMARIS_EXE), {u"--monitor"_s, u"127.0.0.1"_s, u"--count"_s, u"2"_s, u"--interval"_s,
                                                     u"3600000"_s, u"--metrics"_s, u"127.0.0.1:%1"_s.arg(port)});
        QVERIFY(program.waitForStarted(10000));
        // The first test's line: its figures are the ones served until the next test.
        QByteArray out = readLines(program, 1, 20000);
        QVERIFY2(out.contains("応答あり"), (out + program.readAllStandardError()).constData());

        Prometheus prometheus;
        QString problem;
        if (!prometheus.start(port, &problem)) {
            program.kill();
            program.waitForFinished(5000);
            QFAIL(qPrintable(problem));
        }
        QVERIFY2(prometheus.waitForTwoScrapes(30000), qPrintable(prometheus.output()));
        const double success = prometheus.query(u"probe_success{job=\"romaris\",target=\"127.0.0.1\"}"_s);
        const double received = prometheus.query(u"romaris_ping_received_total{target=\"127.0.0.1\"}"_s);
        const double sent = prometheus.query(u"romaris_ping_sent_total{target=\"127.0.0.1\"}"_s);
        const double replies = prometheus.query(u"romaris_ping_rtt_seconds_count{target=\"127.0.0.1\"}"_s);
        const double ttl = prometheus.query(u"romaris_ping_last_ttl{target=\"127.0.0.1\"}"_s);
        prometheus.stop();

        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(20000));
        out += program.readAllStandardOutput();
        const QString text = QString::fromUtf8(out);
        QCOMPARE(program.exitCode(), 0);
        // The summary's figures and the first test's TTL.
        const QRegularExpressionMatch sentLine = QRegularExpression(u"送信：(\\d+)回"_s).match(text);
        const QRegularExpressionMatch receivedLine = QRegularExpression(u"受信：(\\d+)回"_s).match(text);
        const QRegularExpressionMatch ttlText = QRegularExpression(u"TTL=(\\d+)"_s).match(text);
        QVERIFY2(sentLine.hasMatch() && receivedLine.hasMatch() && ttlText.hasMatch(), qPrintable(text));
        QCOMPARE(success, 1.0);
        QCOMPARE(sent, sentLine.captured(1).toDouble());
        QCOMPARE(received, receivedLine.captured(1).toDouble());
        QCOMPARE(replies, received);
        QCOMPARE(ttl, ttlText.captured(1).toDouble());
    }

    // Clients that send nothing, send 1 MB, or open 1,000 connections during a run change
    // nothing in it: every test is sent and answered, and the server answers afterwards.
    void hostileClientsDuringARun()
    {
        const QString denied = programCannotPing();
        if (!denied.isEmpty())
            QSKIP(qPrintable(denied));
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        if (limit.rlim_cur < 1200 && limit.rlim_max >= 1200) {
            limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        if (limit.rlim_cur < 1200)
            QSKIP("this process may not open 1,200 descriptors (RLIMIT_NOFILE)");
        const quint16 port = freePort();
        constexpr int count = 50;
        QProcess program;
        program.start(QStringLiteral(ROMARIS_EXE), {u"--monitor"_s, u"127.0.0.1"_s, u"--count"_s, QString::number(count),
                                                     u"--interval"_s, u"200"_s, u"--metrics"_s, u"127.0.0.1:%1"_s.arg(port)});
        QVERIFY(program.waitForStarted(10000));
        QByteArray out = readLines(program, 1, 20000);
        QVERIFY2(out.contains("応答あり"), out.constData());

        // A silent client, 1 MB of request and 1,000 connections, all held open a while.
        QList<int> sockets;
        const auto open = [&] {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
            sockets << fd;
            return fd;
        };
        open();
        QTcpSocket large;
        large.connectToHost(u"127.0.0.1"_s, port);
        QVERIFY(large.waitForConnected(5000));
        large.write("GET /metrics HTTP/1.1\r\nX: " + QByteArray(1 << 20, 'x'));
        for (int i = 0; i < 1000; ++i)
            open();
        QTest::qWait(1000);
        out += program.readAllStandardOutput();
        for (const int fd : std::as_const(sockets))
            ::close(fd);
        large.abort();

        // The server answers again at once, with figures that keep up with the run.
        HttpResponse response;
        QElapsedTimer timer;
        timer.start();
        do {
            response = httpGet(port, "/metrics");
        } while (response.status != 200 && timer.elapsed() < 8000);
        QCOMPARE(response.status, 200);
        const QRegularExpressionMatch sent = QRegularExpression(u"romaris_ping_sent_total\\{target=\"127.0.0.1\"\\} (\\d+)"_s)
                                                 .match(QString::fromUtf8(response.body));
        QVERIFY2(sent.hasMatch(), response.body.constData());
        QVERIFY(sent.captured(1).toInt() >= 5);

        QVERIFY(program.waitForFinished(60000));
        out += program.readAllStandardOutput();
        QCOMPARE(program.exitCode(), 0);
        const QString text = QString::fromUtf8(out);
        QCOMPARE(text.count(u"応答あり"_s), count);
        QVERIFY2(text.contains(u"送信：%1回　受信：%1回"_s.arg(count)), qPrintable(text));
        QVERIFY(!text.contains(u"応答しません"_s));
    }

    // Any user: the server and registry in this process with figures of several targets,
    // one with every character a label value must escape; Prometheus reads them back.
    void scrapesEscapedTargets()
    {
        metrics::MetricsRegistry registry;
        const QString odd = u"a\\b\"c\nd 例"_s;
        for (int i = 0; i < 7; ++i)
            registry.record(odd, metrics::Sample{i % 3 != 0, 1500, 57});
        registry.record(u"::1"_s, metrics::Sample{true, 40, 64});
        registry.record(u"::1"_s, metrics::Sample{false, -1, -1});
        metrics::MetricsServer server([&registry] { return registry.render(); });
        metrics::Endpoint endpoint;
        endpoint.address = QHostAddress(QHostAddress::LocalHost);
        QVERIFY(server.listen(endpoint).isEmpty());

        Prometheus prometheus;
        QString problem;
        if (!prometheus.start(server.port(), &problem))
            QFAIL(qPrintable(problem));
        QVERIFY2(prometheus.waitForTwoScrapes(30000), qPrintable(prometheus.output()));
        QVERIFY(server.scrapes() >= 2);
        // PromQL strings take the same escapes as Go's.
        const QString label = u"target=\"a\\\\b\\\"c\\nd 例\""_s;
        QCOMPARE(prometheus.query(u"romaris_ping_sent_total{%1}"_s.arg(label)), 7.0);
        QCOMPARE(prometheus.query(u"romaris_ping_received_total{%1}"_s.arg(label)), 4.0);
        QCOMPARE(prometheus.query(u"probe_success{%1}"_s.arg(label)), 0.0); // the seventh was lost
        QCOMPARE(prometheus.query(u"romaris_ping_rtt_seconds_bucket{%1,le=\"0.0025\"}"_s.arg(label)), 4.0);
        QCOMPARE(prometheus.query(u"romaris_ping_rtt_seconds_bucket{%1,le=\"0.001\"}"_s.arg(label)), 0.0);
        QCOMPARE(prometheus.query(u"probe_success{target=\"::1\"}"_s), 0.0);
        QCOMPARE(prometheus.query(u"romaris_ping_received_total{target=\"::1\"}"_s), 1.0);
        QCOMPARE(prometheus.query(u"romaris_ping_last_ttl{target=\"::1\"}"_s), 64.0);
        const QString folder = prometheus.folder();
        prometheus.stop();
        QVERIFY(QDir(folder).exists());
    }
};

QTEST_GUILESS_MAIN(TestPrometheus)
#include "test_prometheus.moc"
