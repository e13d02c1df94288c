// The route trace engine over real routes: a chain of network namespaces of the test's own
// (this program run again inside `unshare -rnm`), and bad input with nothing to send to.
#include "components/route_trace/route_trace.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

constexpr const char *childVariable = "ROMARIS_ROUTE_CHILD";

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

    QString m_noNamespaces;
    bool m_checked = false;

    bool namespacesUsable()
    {
        if (!m_checked) {
            m_checked = true;
            QProcess probe;
            probe.start(QStringLiteral("unshare"), {QStringLiteral("-rnm"), QStringLiteral("true")});
            if (!probe.waitForFinished(5000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
                m_noNamespaces = QStringLiteral("this machine does not allow unprivileged user and network namespaces (unshare -rnm): ")
                    + QString::fromUtf8(probe.readAllStandardError()).trimmed();
            else if (QStandardPaths::findExecutable(QStringLiteral("ip"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")}).isEmpty()
                     || QStandardPaths::findExecutable(QStringLiteral("nft"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")}).isEmpty())
                m_noNamespaces = QStringLiteral("ip (iproute2) or nft (nftables) is not installed");
        }
        return m_noNamespaces.isEmpty();
    }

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
        if (!namespacesUsable())
            QSKIP(qPrintable(m_noNamespaces));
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
        if (!namespacesUsable())
            QSKIP(qPrintable(m_noNamespaces));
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
        if (!namespacesUsable())
            QSKIP(qPrintable(m_noNamespaces));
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
    if (qEnvironmentVariableIsSet(childVariable))
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestRouteTrace test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_route_trace.moc"
